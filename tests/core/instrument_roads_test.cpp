// The driver's roads to the instrument over a scripted meter: the inherent operations, the status poll
// and the node's pending-command helpers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "comrt/error_info.h"
#include "support/config_store_file.h"
#include "test_driver.h"

namespace {

using support::PrintTo;  // the table cases print as their names

using testing::Contains;

// Returned by the status poll when the instrument itself reports an error, as opposed to an
// exchange that broke or a reply that could not be read.
constexpr HRESULT kInstrumentError = static_cast<HRESULT>(0x80047001);     // message 3
constexpr HRESULT kUnexpectedResponse = static_cast<HRESULT>(0x80047059);  // message 23
constexpr HRESULT kUnknownResource = static_cast<HRESULT>(0x80047060);     // message 29
constexpr char kInstrumentErrorText[] =
    "Quvelle: Instrument error detected.  Use ErrorQuery() to determine error(s).";
constexpr char kResource[] = "TCPIP0::127.0.0.1::5025::SOCKET";

constexpr IID kQuvelleIid = MakeGuid("47ED5186-A398-11D4-BA58-000064657374");
// The context decides how errors name the call: "IQuvelle" with "get_Function" appears as
// "IQuvelle.Function", without the get_ prefix. The same key is what FindEnumCommandConverter is
// asked for.
const CCallContext kFunctionContext(kQuvelleIid, "IQuvelle", "get_Function");
const CCallContext kDelayAutoContext(kQuvelleIid, "IQuvelleTrigger", "get_DelayAuto");

// Word tables for the methods these tests run: quoted function words and on/off words.
class RoadDriver : public TestDriver {
 public:
  // The three timeouts differ from each other and from the session's 2000, so a recorded timeout
  // tells which operation set it.
  RoadDriver() {
    m_info.m_lSelfTestTimeout = 2100;
    m_info.m_lDisableTimeout = 2200;
    m_info.m_lResetTimeout = 2300;
  }

  // The function words are tied to one method, while the on/off words serve any method with a
  // VARIANT_BOOL. A null result means that no conversion exists, and CommandToEnum then returns
  // false. The pointers refer to members, so the driver keeps ownership.
  IEnumCommandConverter* FindEnumCommandConverter(std::string_view enumName, std::string_view methodKey) override {
    if (enumName == "QuvelleFunctionEnum" && methodKey == "IQuvelle.Function") return &m_functions;
    if (enumName == "VARIANT_BOOL") return &m_switches;
    return nullptr;
  }

 private:
  // Fills the vector with push_back because unique_ptr cannot be copied out of an initializer
  // list.
  template <class T>
  static std::vector<std::unique_ptr<CEnumCommand<T>>> OneTable(const std::vector<CEnumCommandEntry<T>>& rows) {
    std::vector<std::unique_ptr<CEnumCommand<T>>> tables;
    tables.push_back(std::make_unique<CEnumCommand<T>>("", rows));
    return tables;
  }

  // The quotes are part of the words, so a reply of VOLT:AC without them does not match.
  CEnumCommandConverter<QuvelleFunctionEnum> m_functions{OneTable<QuvelleFunctionEnum>(
      {{QuvelleFunctionDCVoltage, {"\"VOLT\""}}, {QuvelleFunctionACVoltage, {"\"VOLT:AC\""}}})};
  // Both 1 and VARIANT_TRUE (-1) map to the word "1". Reading "1" back has to give VARIANT_TRUE,
  // which the on/off test checks.
  CEnumCommandConverter<short> m_switches{OneTable<short>({{1, {"1"}}, {-1, {"1"}}, {0, {"0"}}})};
};

// A driver initialized on the scripted meter, which answers the identity and an empty event status.
class InstrumentRoads : public testing::Test {
 protected:
  void SetUp() override {
    // The replies must be scripted before Init, because Initialize reads the identity during the
    // call even with the identity query choice off.
    meter.Answer("*IDN?", "VANTORIX,Quvelle,SN0001,1.0.0");
    meter.Answer("*ESR?", "+0");
    ASSERT_HR(Init(""), S_OK) << TakeError().description;
    // Drops the traffic of Initialize, so that a test sees only the messages it causes itself.
    meter.messages.clear();
  }

  // With an empty option string simulation stays off, so the calls really go through the scripted
  // session.
  HRESULT Init(const char* options) {
    CComBSTR resource(kResource), optionString(options);
    return driver.Initialize(resource, VARIANT_FALSE, VARIANT_FALSE, optionString);
  }
  void QueryInstrumentStatus(bool on) {
    ASSERT_HR(driver.put_QueryInstrumentStatus(on ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    // Switching the status check on sends "*CLS"; clearing the list keeps that out of the messages
    // a test compares.
    meter.messages.clear();
  }
  // A call's own timeout never replaces the session's.
  void ExpectSessionTimeoutKept() {
    LONG timeout = 0;
    EXPECT_HR(meter.GetTimeout(&timeout), S_OK);
    // 2000 is the session's own timeout. An operation that used a longer one for its exchange must
    // have put this back.
    EXPECT_EQ(timeout, 2000);
  }
  std::string Text(HRESULT (CDriver::*getter)(BSTR*)) {
    CComBSTR value;
    EXPECT_HR((driver.*getter)(&value), S_OK);
    return value.ToAnsi();
  }
  // Gathers the identity in the order of IdentityCase::fields, so that the two can be compared as
  // whole vectors.
  std::vector<std::string> Identity() {
    return {Text(&CDriver::get_InstrumentManufacturer), Text(&CDriver::get_InstrumentModel),
            driver.GetSerialNumber(), Text(&CDriver::get_InstrumentFirmwareRevision)};
  }

  // Stays the first member: meter refers to the session inside it and the guard is given its
  // address, so it has to outlive both.
  RoadDriver driver;
  ScriptedIoSession& meter = driver.session;
  CCallContextGuard context{&driver, &kFunctionContext};
};

using Messages = std::vector<std::string>;

TEST_F(InstrumentRoads, InitializeOpensTheSessionAndReadsTheIdentity) {
  EXPECT_TRUE(meter.IsOpen());
  EXPECT_EQ(Identity(), (std::vector<std::string>{"VANTORIX", "Quvelle", "SN0001", "1.0.0"}));
}

// The model read by the identity query, compared with letter case; once closed no model matches.
TEST_F(InstrumentRoads, ModelPredicatesAnswerForTheIdentifiedModel) {
  // Model and family are separate names: the model name is not a family, and the family check
  // accepts "DefaultFamily" for this model.
  EXPECT_TRUE(driver.IsInstrumentModel("Quvelle"));
  EXPECT_FALSE(driver.IsInstrumentModel("QUVELLE"));
  EXPECT_TRUE(driver.IsInstrumentInFamily("DefaultFamily"));
  EXPECT_FALSE(driver.IsInstrumentInFamily("Quvelle"));
  ASSERT_EQ(driver.Close(), S_OK);
  EXPECT_FALSE(driver.IsInstrumentModel("Quvelle"));
  EXPECT_FALSE(driver.IsInstrumentInFamily("DefaultFamily"));
}

struct IdentityCase {
  const char* name;
  const char* reply;
  std::vector<std::string> fields;  // manufacturer, model, serial number, firmware revision
};

// Runs of commas count as one separator, so ",VANTORIX,,Quvelle,,,SN7,2.1" yields four fields. A
// field holding a blank is not empty when the reply is split; it takes its place and is trimmed to
// "" afterwards.
const IdentityCase kIdentities[] = {
    {"FourTrimmedFields", " VANTORIX , Quvelle ,SN7, 2.1 ", {"VANTORIX", "Quvelle", "SN7", "2.1"}},
    {"TwoFieldsLeaveTheRestEmpty", "VANTORIX,Quvelle", {"VANTORIX", "Quvelle", "", ""}},
    {"EmptyFieldsShiftTheLaterOnes", ",VANTORIX,,Quvelle,,,SN7,2.1", {"VANTORIX", "Quvelle", "SN7", "2.1"}},
    {"BlankFieldCountsButTrimsToEmpty", "VANTORIX, ,Quvelle,SN7", {"VANTORIX", "", "Quvelle", "SN7"}},
    {"FieldsAfterTheFourthIgnored", "A,B,C,D,E", {"A", "B", "C", "D"}},
    {"EmptyReply", "", {"", "", "", ""}},
};

class IdentityReplies : public InstrumentRoads, public testing::WithParamInterface<IdentityCase> {};

// SetUp has already stored a full identity, so a short reply must also erase what it does not
// supply: after "VANTORIX,Quvelle" the old SN0001 and 1.0.0 have to be gone.
TEST_P(IdentityReplies, SplitLikeTheStringTokenizer) {
  meter.Answer("*IDN?", GetParam().reply);
  ASSERT_HR(driver.QueryInstrumentIdentity(), S_OK);
  EXPECT_EQ(Identity(), GetParam().fields);
  EXPECT_EQ(meter.messages, Messages{"*IDN?"});
}

INSTANTIATE_TEST_SUITE_P(Table, IdentityReplies, testing::ValuesIn(kIdentities),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstrumentRoads, FailedIdentityQueryKeepsTheIdentity) {
  meter.FailReply("*IDN?", ScriptedIoSession::kTimeout);
  // The driver must not clear the stored fields before a reply has arrived, or a timeout would
  // lose the identity it already had.
  EXPECT_EQ(driver.QueryInstrumentIdentity(), ScriptedIoSession::kTimeout);
  EXPECT_EQ(Identity(), (std::vector<std::string>{"VANTORIX", "Quvelle", "SN0001", "1.0.0"}));
}

struct ErrorCase {
  const char* name;
  const char* reply;
  LONG code;
  const char* message;
};

// The number before the comma is the code and the rest is the message. Blanks are removed outside
// the quotes and inside them: "  \" Data out of range \"  " ends as "Data out of range".
const ErrorCase kErrors[] = {
    {"NoErrorQuoted", "+0,\"No error\"", 0, "No error"},
    {"NegativeCode", "-113,\"Undefined header\"", -113, "Undefined header"},
    {"BlanksAroundTheQuotes", "-222,  \" Data out of range \"  ", -222, "Data out of range"},
    {"Unquoted", "-100,Command error", -100, "Command error"},
    {"OnlyQuotes", "5,\"\"", 5, ""},
};

class ErrorReplies : public InstrumentRoads, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorReplies, GiveTheCodeAndTheUnquotedMessage) {
  meter.Answer(":SYST:ERR?", GetParam().reply);
  // Starts at 99, a value no row expects, so an output that was not written is noticed.
  LONG code = 99;
  CComBSTR message;
  ASSERT_HR(driver.ErrorQuery(&code, &message), S_OK);
  EXPECT_EQ(code, GetParam().code);
  EXPECT_EQ(message.ToAnsi(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Table, ErrorReplies, testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// The status check is on, yet the query is the only message sent: ErrorQuery goes out without the
// usual "*ESR?" behind it and leaves the check on afterwards.
TEST_F(InstrumentRoads, ErrorQuerySendsNoStatusPollAndRestoresTheFlag) {
  QueryInstrumentStatus(true);
  meter.Answer(":SYST:ERR?", "+0,\"No error\"");
  LONG code = 0;
  CComBSTR message;
  ASSERT_HR(driver.ErrorQuery(&code, &message), S_OK);
  EXPECT_EQ(meter.messages, Messages{":SYST:ERR?"});
  EXPECT_TRUE(driver.IsQueryInstrumentStatusEnabled());
}

struct FailedQueryCase {
  const char* name;
  const char* reply;  // null: the exchange times out
  HRESULT status;
  const char* description;
};

// A timeout stays a timeout; a reply that does not parse is message 23 naming it. Either way no message is
// handed out and status checking is on again.
TEST_F(InstrumentRoads, FailedErrorQueryKeepsWhatFailedAndRestoresTheFlag) {
  QueryInstrumentStatus(true);
  const FailedQueryCase cases[] = {
      {"reply without a code", "garbage", kUnexpectedResponse,
       "Quvelle: Unexpected response from the instrument.\r\n"
       "Method IQuvelle.Function received unrecognized string 'garbage'."},
      {"code that is no integer", "+2.5E+00,\"x\"", kUnexpectedResponse,
       "Quvelle: Unexpected response from the instrument.\r\n"
       "Method IQuvelle.Function received unrecognized string '+2.5E+00,\"x\"'."},
      {"timeout", nullptr, ScriptedIoSession::kTimeout, ""},  // last: the session then owes the reply
  };
  // The case "+2.5E+00,\"x\"" guards against reading the leading 2 as a code: the field before the
  // comma must be an integer as a whole.
  for (const FailedQueryCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.reply) meter.Answer(":SYST:ERR?", c.reply);
    else meter.FailReply(":SYST:ERR?", ScriptedIoSession::kTimeout);
    LONG code = 0;
    CComBSTR message;
    EXPECT_EQ(driver.ErrorQuery(&code, &message), c.status);
    EXPECT_EQ(TakeError().description, c.description);
    // On failure the output string stays null, so the caller has nothing to free.
    EXPECT_EQ(message.m_str, nullptr);
    EXPECT_TRUE(driver.IsQueryInstrumentStatusEnabled());
  }
  // Checked over all the cases together: a failed error query causes no status poll either.
  EXPECT_EQ(meter.Count("*ESR?"), 0u);
}

struct EventStatusCase {
  const char* reply;
  HRESULT status;
};

// A reply without an integer is named, never read as "no error".
TEST_F(InstrumentRoads, StatusPollFailsOnTheErrorBitsAndOnAReplyWithoutAnInteger) {
  QueryInstrumentStatus(true);
  // The error bits are 4, 8, 16 and 32, together 60. The value 194 is 128 + 64 + 2 and touches
  // none of them, so it passes; -1 has all bits set, so it fails. Blanks and a carriage return
  // around the number are ignored, but "0.5" is not read as 0.
  const EventStatusCase cases[] = {
      {"+0", S_OK},           {"1", S_OK},           {"128", S_OK},           {"194", S_OK},
      {" +1\r", S_OK},        {"4", kInstrumentError}, {"32", kInstrumentError}, {"60", kInstrumentError},
      {"+8", kInstrumentError}, {"16", kInstrumentError}, {"-1", kInstrumentError}, {"x", kUnexpectedResponse},
      {"", kUnexpectedResponse}, {"0.5", kUnexpectedResponse},
  };
  for (const EventStatusCase& c : cases) {
    SCOPED_TRACE(c.reply);
    meter.Answer("*ESR?", c.reply);
    meter.messages.clear();
    EXPECT_HR(driver.PollForErrors(), c.status);
    EXPECT_EQ(meter.messages, Messages{"*ESR?"});
    // The text ends with "in reply to *ESR?" because the reply belongs to the poll and not to the
    // method named in the message.
    const std::string named = std::string("Quvelle: Unexpected response from the instrument.\r\nMethod "
                                          "IQuvelle.Function received unrecognized string '") +
                              c.reply + "' in reply to *ESR?.";
    EXPECT_EQ(TakeError().description, c.status == S_OK               ? ""
                                       : c.status == kInstrumentError ? kInstrumentErrorText
                                                                      : named);
  }
  // A reported error or an unreadable reply still completes the exchange, so no device clear
  // follows; that is kept for exchanges that break.
  EXPECT_EQ(meter.clears, 0);
}

// The framework's plain store of the flag: unlike the property, it sends no "*CLS".
TEST_F(InstrumentRoads, SetQueryInstrumentStatusOnlyStoresTheFlag) {
  driver.SetQueryInstrumentStatus(true);
  EXPECT_TRUE(driver.IsQueryInstrumentStatusEnabled());
  driver.SetQueryInstrumentStatus(false);
  EXPECT_FALSE(driver.IsQueryInstrumentStatusEnabled());
  EXPECT_TRUE(meter.messages.empty());
}

// The status check is off after SetUp, and the poll then succeeds without any traffic.
TEST_F(InstrumentRoads, StatusPollSendsNothingWhileOff) {
  EXPECT_HR(driver.PollForErrors(), S_OK);
  EXPECT_TRUE(meter.messages.empty());
}

// The instrument reported no error: the poll gives what broke its exchange, with that failure's text (here
// none), also when the device clear that follows fails too.
TEST_F(InstrumentRoads, BrokenStatusPollClearsTheDeviceAndGivesWhatBrokeIt) {
  QueryInstrumentStatus(true);
  // The second row makes the clear fail with E_FAIL and still expects the timeout, so the first
  // failure is the one reported.
  const struct {
    const char* name;
    bool writeFails;
    HRESULT clearFailure;
    HRESULT status;
  } cases[] = {
      {"read fails", false, S_OK, ScriptedIoSession::kTimeout},
      {"read and clear fail", false, E_FAIL, ScriptedIoSession::kTimeout},
      {"write fails", true, S_OK, E_FAIL},  // last: the write keeps failing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.writeFails) meter.FailWrite("*ESR?", E_FAIL);
    else meter.FailReply("*ESR?", ScriptedIoSession::kTimeout);
    meter.clearFailure = c.clearFailure;
    // The count starts again for each case, so the check below means exactly one clear per broken
    // poll.
    meter.clears = 0;
    EXPECT_HR(driver.PollForErrors(), c.status);
    EXPECT_EQ(TakeError().description, "");
    EXPECT_EQ(meter.clears, 1);
  }
}

// Any nonzero result counts as failed, negative ones included, and the number itself is passed on.
// The call still succeeds, because the self test was carried out.
TEST_F(InstrumentRoads, SelfTestReportsPassedOrFailedWithItsTimeout) {
  const struct {
    const char* reply;
    LONG result;
    const char* message;
  } cases[] = {{"0", 0, "Selftest passed"}, {"+5", 5, "Selftest failed"}, {"-1", -1, "Selftest failed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    meter.Answer("*TST?", c.reply);
    // Emptied before each call, so the 2100 found below was set by this self test.
    meter.timeouts.clear();
    LONG result = 99;
    CComBSTR message("stale");
    ASSERT_HR(driver.SelfTest(&result, &message), S_OK);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(message.ToAnsi(), c.message);
    EXPECT_THAT(meter.timeouts, Contains(2100));
    ExpectSessionTimeoutKept();
  }
  meter.FailReply("*TST?", ScriptedIoSession::kTimeout);
  LONG result = 99;
  CComBSTR message("stale");
  EXPECT_EQ(driver.SelfTest(&result, &message), ScriptedIoSession::kTimeout);
  // The incoming "stale" must not survive a failure: the caller gets a null string, not an old
  // message that looks like a result.
  EXPECT_EQ(message.m_str, nullptr);
}

// Only a whole number that a long holds is a result: no fraction is truncated, no overflow becomes an I/O
// error; the reply is named.
TEST_F(InstrumentRoads, SelfTestReplyThatIsNoIntegerIsMessage23NamingIt) {
  // "+3.0E+09" is a whole number, but 3000000000 is above 2147483647, the largest value a 32-bit
  // LONG holds.
  for (const char* reply : {"+2.5E+00", "+3.0E+09", "PASS"}) {
    SCOPED_TRACE(reply);
    meter.Answer("*TST?", reply);
    LONG result = 99;
    CComBSTR message("stale");
    EXPECT_EQ(driver.SelfTest(&result, &message), kUnexpectedResponse);
    EXPECT_EQ(TakeError().description,
              std::string("Quvelle: Unexpected response from the instrument.\r\nMethod IQuvelle.Function received "
                          "unrecognized string '") +
                  reply + "'.");
    // Unlike a successful call, this one sets the result to 0 and hands out no message.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(message.m_str, nullptr);
  }
}

TEST_F(InstrumentRoads, ResetAndDisableQueryOperationCompleteWithTheirTimeouts) {
  // Reset and completion query travel as one message. The answer "1" comes once the reset has
  // finished, so the operation's timeout has to cover the reset itself.
  meter.Answer("*RST;*OPC?", "1");
  // Both operations send the same text, so the timeout is what tells them apart here.
  const std::pair<HRESULT (CDriver::*)(), LONG> operations[] = {{&CDriver::Reset, 2300}, {&CDriver::Disable, 2200}};
  for (const auto& [operation, timeout] : operations) {
    SCOPED_TRACE(timeout);
    meter.messages.clear();
    meter.timeouts.clear();
    EXPECT_HR((driver.*operation)(), S_OK);
    EXPECT_EQ(meter.messages, Messages{"*RST;*OPC?"});
    EXPECT_THAT(meter.timeouts, Contains(timeout));
    ExpectSessionTimeoutKept();
  }
}

// A timeout does not show whether the instrument carried out the reset, so a cached 1.5 may no
// longer match its setting and has to be dropped.
TEST_F(InstrumentRoads, FailedResetStillInvalidatesTheCache) {
  // Points to the driver's own entry, not to a copy, so what Reset does to it can be seen below.
  CCacheEntry<double>* entry = driver.GetCacheEntry<double>("IQuvelleTrigger.Delay");
  entry->SetValue(1.5);
  meter.FailReply("*RST;*OPC?", ScriptedIoSession::kTimeout);
  EXPECT_EQ(driver.Reset(), ScriptedIoSession::kTimeout);
  EXPECT_FALSE(entry->IsValid());
}

// Switching on sends "*CLS" even when the check is already on, which makes two for two calls;
// switching off sends none, so the count stays at 2.
TEST_F(InstrumentRoads, QueryInstrumentStatusOnClearsTheStatusEachTime) {
  meter.messages.clear();
  ASSERT_HR(driver.put_QueryInstrumentStatus(VARIANT_TRUE), S_OK);
  ASSERT_HR(driver.put_QueryInstrumentStatus(VARIANT_TRUE), S_OK);
  EXPECT_EQ(meter.Count("*CLS"), 2u);
  ASSERT_HR(driver.put_QueryInstrumentStatus(VARIANT_FALSE), S_OK);
  EXPECT_EQ(meter.Count("*CLS"), 2u);
}

// Uses a driver of its own because the fixture has already opened a session without simulation. No
// reply is scripted, and the session must stay closed from Initialize to Close.
TEST(InstrumentRoadsInSimulation, NothingReachesTheSession) {
  RoadDriver driver;
  CCallContextGuard context{&driver, &kFunctionContext};
  CComBSTR resource(kResource), options("Simulate=true");
  ASSERT_HR(driver.Initialize(resource, VARIANT_FALSE, VARIANT_FALSE, options), S_OK);
  EXPECT_HR(driver.put_QueryInstrumentStatus(VARIANT_TRUE), S_OK);
  EXPECT_HR(driver.put_QueryInstrumentStatus(VARIANT_TRUE), S_OK);
  EXPECT_HR(driver.Reset(), S_OK);
  EXPECT_HR(driver.Close(), S_OK);
  EXPECT_TRUE(driver.session.messages.empty());
  EXPECT_FALSE(driver.session.IsOpen());
}

// The configuration store's part of the text is the store tests'.
TEST(InstrumentRoadsOpen, UnknownResourceIsMessage29NamingTheDescriptor) {
  // Created before the driver is initialized, since its path has to appear in the error text when
  // the open fails.
  const ConfigStoreFile noStore(nullptr);
  RoadDriver driver;
  CCallContextGuard context{&driver, &kFunctionContext};
  // Makes the open fail with the unknown-resource status, the one to which the driver adds the
  // descriptor and the store details.
  driver.session.openFailure = kUnknownResource;
  CComBSTR resource("GPIB9::99::INSTR"), options("");
  EXPECT_HR(driver.Initialize(resource, VARIANT_FALSE, VARIANT_FALSE, options), kUnknownResource);
  EXPECT_EQ(TakeError().description,
            "Quvelle: Unknown resource.\r\nResource descriptor = GPIB9::99::INSTR. It was not looked up as a logical "
            "name. No IVI configuration store file was found: QUVELLE_IVI_CONFIG_STORE names " +
                noStore.Path() + ", which does not exist.");
  EXPECT_FALSE(driver.IsInitialized());
}

TEST(InstrumentRoadsOpen, OtherOpenFailuresPassUnchanged) {
  RoadDriver driver;
  CCallContextGuard context{&driver, &kFunctionContext};
  driver.session.openFailure = E_ACCESSDENIED;
  CComBSTR resource(kResource), options("");
  EXPECT_HR(driver.Initialize(resource, VARIANT_FALSE, VARIANT_FALSE, options), E_ACCESSDENIED);
  // Only the unknown-resource status gets an explanation; for other failures the code passes
  // through with no text.
  EXPECT_EQ(TakeError().description, "");
}

TEST(InstrumentRoadsOpen, FailureAfterTheOpenClosesTheSession) {
  RoadDriver driver;
  CCallContextGuard context{&driver, &kFunctionContext};
  // The open succeeds and the identity read that follows times out, so Initialize has to undo the
  // open itself.
  driver.session.FailReply("*IDN?", ScriptedIoSession::kTimeout);
  CComBSTR resource(kResource), options("");
  EXPECT_EQ(driver.Initialize(resource, VARIANT_FALSE, VARIANT_FALSE, options), ScriptedIoSession::kTimeout);
  EXPECT_FALSE(driver.IsInitialized());
  EXPECT_FALSE(driver.session.IsOpen());
}

// Simulation may be switched on after a real Initialize. Close must still close the session that
// was opened, or the connection would stay open.
TEST_F(InstrumentRoads, CloseClosesTheSessionAlsoAfterSimulationWasSwitchedOn) {
  ASSERT_HR(driver.put_Simulate(VARIANT_TRUE), S_OK);
  EXPECT_HR(driver.Close(), S_OK);
  EXPECT_FALSE(meter.IsOpen());
}

// Pending commands form a stack: ABOR was pushed last, so it is written first. Writing does not
// remove a command; the caller pops it, which makes INIT the head again. Only the first write
// polls, giving ABOR, *ESR?, INIT.
TEST_F(InstrumentRoads, WriteCommandWritesThePendingHeadAndPolls) {
  QueryInstrumentStatus(true);
  driver.PushCommand("INIT");
  driver.PushCommand("ABOR");
  EXPECT_HR(driver.WriteCommand(), S_OK);
  driver.PopCommand();
  EXPECT_HR(driver.WriteCommandNoPoll(), S_OK);
  driver.PopCommand();
  EXPECT_EQ(meter.messages, (Messages{"ABOR", "*ESR?", "INIT"}));
}

// A command whose send failed goes with its failure: the next command leaves alone, not glued behind it.
TEST_F(InstrumentRoads, FailedFlushDropsItsCommand) {
  meter.FailWrite("INIT", E_FAIL);
  driver.PushCommand("INIT");
  EXPECT_HR(driver.WriteCommandNoPoll(), E_FAIL);
  driver.PopCommand();
  driver.PushCommand("ABOR");
  EXPECT_HR(driver.WriteCommandNoPoll(), S_OK);
  driver.PopCommand();
  // The failed INIT is not in the list, and ABOR arrives as a message of its own.
  EXPECT_EQ(meter.messages, (Messages{"ABOR"}));
}

TEST_F(InstrumentRoads, QueryCommandScansTheReplyAndPollsOnce) {
  QueryInstrumentStatus(true);
  for (const char* command : {"MEAS:VOLT:DC? 10,0.001", "CALC:LIM:UPP? '5%d'"}) {  // a "%" goes out as it is
    SCOPED_TRACE(command);
    // The command and the reply format are pushed separately, and the query uses the topmost of
    // both. Nothing is popped in this loop, so the second command simply lies over the first.
    driver.PushCommand(command);
    driver.PushResponseFormat("%lf");
    meter.Answer(command, "+1.2345E+00");
    meter.messages.clear();
    double reading = 0;
    EXPECT_HR(driver.QueryCommand(-2, &reading), S_OK);
    EXPECT_DOUBLE_EQ(reading, 1.2345);
    // One query, then one poll, in that order.
    EXPECT_EQ(meter.messages, (Messages{command, "*ESR?"}));
  }
}

// The formatted command is data: a "%" in it goes out as it is, never read as a conversion.
TEST_F(InstrumentRoads, QueryCommandSendsAPercentSignAsItIs) {
  // Even "%%" stays two characters, which shows that the text does not pass through a printf step.
  driver.PushCommand("DATA? \"50%d %%\"");
  driver.PushResponseFormat("%lf");
  meter.Answer("DATA? \"50%d %%\"", "+2.0E+00");
  double value = 0;
  EXPECT_HR(driver.QueryCommand(-2, &value), S_OK);
  EXPECT_DOUBLE_EQ(value, 2.0);
  EXPECT_EQ(meter.messages, (Messages{"DATA? \"50%d %%\""}));
}

TEST_F(InstrumentRoads, QueryCommandScansEnumerationsThroughA32BitValue) {
  driver.PushCommand("FUNC?");
  // The name in braces picks the converter, and [^\n] takes the reply up to the line end. The text
  // "VOLT:AC", quotes included, is then looked up in the table for IQuvelle.Function.
  driver.PushResponseFormat("%{QuvelleFunctionEnum}[^\n]");
  meter.Answer("FUNC?", "\"VOLT:AC\"");
  // Diode is not in the table, so the variable can only become ACVoltage through the conversion.
  QuvelleFunctionEnum function = QuvelleFunctionDiode;
  EXPECT_HR(driver.QueryCommand(-2, &function), S_OK);
  EXPECT_EQ(function, QuvelleFunctionACVoltage);

  meter.Answer("FUNC?", "VOLT:AC");  // the unquoted word is not the property's
  EXPECT_EQ(driver.QueryCommand(-2, &function), kUnexpectedResponse);
  // A failed conversion leaves the caller's variable as it was.
  EXPECT_EQ(function, QuvelleFunctionACVoltage);
}

// Here the pending command is a format, in contrast to QueryCommand: 10 and "MIN" turn it into
// "VOLT:RANG 10;:VOLT:RES MIN". It stays pending after a print, so one push serves all three
// calls.
TEST_F(InstrumentRoads, PrintfCommandPrintsThePendingCommandWithTheArgumentsAndPolls) {
  QueryInstrumentStatus(true);
  driver.PushCommand("VOLT:RANG %d;:VOLT:RES %s");
  EXPECT_HR(driver.PrintfCommand(10, "MIN"), S_OK);
  EXPECT_HR(driver.PrintfCommandNoPoll(100, "MAX"), S_OK);
  EXPECT_EQ(meter.messages, (Messages{"VOLT:RANG 10;:VOLT:RES MIN", "*ESR?", "VOLT:RANG 100;:VOLT:RES MAX"}));

  meter.FailWrite("VOLT:RANG 1;:VOLT:RES DEF", E_FAIL);
  EXPECT_HR(driver.PrintfCommand(1, "DEF"), E_FAIL);
  // The single poll counted here is the one from the first PrintfCommand.
  EXPECT_EQ(meter.Count("*ESR?"), 1u);  // no poll after a failed command
}

// The count is the size of a C string, its NUL included.
TEST_F(InstrumentRoads, QueryStringReadsTheFirstWordWithinTheCount) {
  meter.Answer("SYST:VERS?", "  1994.0 extra words");
  const struct {
    LONG count;
    const char* word;
  } cases[] = {{80, "1994.0"}, {5, "1994"}, {1, ""}};
  // Leading blanks are skipped and the word ends at the next blank. A count of 5 leaves room for
  // four characters, so "1994.0" is cut to "1994"; a count of 1 has room for the NUL alone and
  // gives an empty string that replaces "earlier".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    std::string word = "earlier";
    EXPECT_HR(driver.QueryString("SYST:VERS?", &word, c.count, -2), S_OK);
    EXPECT_EQ(word, c.word);
  }
}

TEST_F(InstrumentRoads, ReadStringRawWithoutTerminationKeepsTheTerminatorInTheText) {
  meter.Answer("SYST:ERR?", "+0,\"No error\"");
  std::string reply;
  ASSERT_HR(driver.WriteString("SYST:ERR?", -2), S_OK);
  EXPECT_HR(driver.ReadStringRaw(&reply, 0, -2, false), S_OK);
  // The line end that closes the reply remains in the text, and the session's own read terminator
  // is still "\n" afterwards.
  EXPECT_EQ(reply, "+0,\"No error\"\n");
  EXPECT_EQ(meter.GetReadTerminator(), "\n");
}

TEST_F(InstrumentRoads, QueryResponseReadsOnOffWords) {
  // Puts the trigger property in charge for this test, so the error text names
  // IQuvelleTrigger.DelayAuto and not the fixture's IQuvelle.Function.
  CCallContextGuard delayAuto{&driver, &kDelayAutoContext};
  driver.PushCommand("TRIG:DEL:AUTO?");
  const struct {
    const char* reply;
    HRESULT status;
    VARIANT_BOOL value;
  } cases[] = {{"1", S_OK, VARIANT_TRUE}, {" 0 ", S_OK, VARIANT_FALSE}, {"ON", kUnexpectedResponse, VARIANT_FALSE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    meter.Answer("TRIG:DEL:AUTO?", c.reply);
    // 7 is neither of the two VARIANT_BOOL values, so each case shows that the output was written.
    // The word "ON" is not in the table: the call fails and the output becomes VARIANT_FALSE,
    // whereas QueryCommand leaves its variable alone.
    VARIANT_BOOL value = 7;
    EXPECT_HR(driver.QueryResponse(EnumReply{&value}, -2), c.status);
    EXPECT_EQ(value, c.value);
  }
  EXPECT_EQ(TakeError().description,
            "Quvelle: Unexpected response from the instrument.\r\n"
            "Method IQuvelleTrigger.DelayAuto received unrecognized string 'ON'.");
  // A missing target is refused with E_POINTER, not written through.
  EXPECT_HR(driver.QueryResponse(EnumReply{nullptr}, -2), E_POINTER);
}

TEST_F(InstrumentRoads, CommandToEnumNeedsAConverterOfTheSameType) {
  QuvelleFunctionEnum function = QuvelleFunctionDiode;
  // Blanks and line ends around the word are ignored, but letter case counts, so "volt" below does
  // not match.
  EXPECT_TRUE(driver.CommandToEnum("QuvelleFunctionEnum", " \"VOLT\"\r\n", &function));
  EXPECT_EQ(function, QuvelleFunctionDCVoltage);
  EXPECT_FALSE(driver.CommandToEnum("QuvelleFunctionEnum", "\"volt\"", &function));
  EXPECT_FALSE(driver.CommandToEnum("QuvelleTriggerSourceEnum", "BUS", &function));
  short wrongWidth = 0;
  // The converter found for this name produces QuvelleFunctionEnum, so a short is refused rather
  // than filled with a value of another type.
  EXPECT_FALSE(driver.CommandToEnum("QuvelleFunctionEnum", "\"VOLT\"", &wrongWidth));
  // None of the failed conversions above has touched the value from the first one.
  EXPECT_EQ(function, QuvelleFunctionDCVoltage);
}

TEST_F(InstrumentRoads, IoErrorsCarryTheFailedCallsText) {
  CComPtr<ICreateErrorInfo> create;
  ASSERT_HR(CreateErrorInfo(&create), S_OK);
  create->SetDescription(u"connection reset by peer");
  CComPtr<IErrorInfo> info;
  ASSERT_HR(create.QueryInterface(&info), S_OK);
  // Plays the part of a failed I/O call that left its description in the error object.
  // ReportIoError picks it up and puts it on a second line.
  SetErrorInfo(0, info);
  EXPECT_HR(driver.ReportIoError(), E_QUVELLE_IO_GENERAL);
  EXPECT_EQ(TakeError().description, "Quvelle: I/O error: .\r\nconnection reset by peer");
  // TakeError has removed the earlier error, so this report has no such text to add and ends after
  // its own line.
  EXPECT_HR(driver.ReportIoTimeout(), E_QUVELLE_IO_TIMEOUT);
  EXPECT_EQ(TakeError().description, "Quvelle: I/O timeout error: .");
}

}  // namespace
