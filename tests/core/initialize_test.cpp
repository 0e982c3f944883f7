/*
 * Checks what the driver's Initialize call accepts, refuses and leaves behind, without an
 * instrument: the calls that succeed here simulate, and the refused ones fail before a resource is
 * opened. Init turns C strings into BSTRs and calls the driver; Flag and Text then read the
 * properties back. Two tables feed that path, one pairing option strings with the resulting flags,
 * model and setup text, the other pairing them with a status and an exact error text. After a
 * failing call the text is fetched with TakeError before the next call is made.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "support/hang_bound.h"
#include "support/temp_folder.h"
#include "test_driver.h"

namespace {

using support::PrintTo;  // the table cases print as their names

constexpr IID kDriverIid = MakeGuid("47ED5184-A398-11D4-BA58-000064657374");
const CCallContext kInitializeContext(kDriverIid, "IIviDriver", "Initialize");

// Google Test builds a new fixture for each test, so a test starts with its own uninitialized
// driver and may initialize, break or close it freely.
class Initialize : public testing::Test {
 protected:
  // Both choices default to off, so a test that passes only options sees the effect of the option
  // string without an identity query or a reset getting in the way.
  HRESULT Init(const char* options, VARIANT_BOOL idQuery = VARIANT_FALSE, VARIANT_BOOL reset = VARIANT_FALSE,
               const char* resource = "TCPIP0::127.0.0.1::5025::SOCKET") {
    // These wrappers own their strings only until Init returns. Tests read the resource and the
    // setup text back afterwards, so the driver has to hold copies of its own.
    CComBSTR resourceName(resource), optionString(options);
    return driver.Initialize(resourceName, idQuery, reset, optionString);
  }
  // Takes the getter as a member pointer, so one helper serves all the flag properties. Only
  // VARIANT_TRUE (-1) gives true: a 1, or the 99 stored beforehand and left untouched, gives
  // false.
  bool Flag(HRESULT (CDriver::*getter)(VARIANT_BOOL*)) {
    VARIANT_BOOL value = 99;
    EXPECT_HR((driver.*getter)(&value), S_OK);
    return value == VARIANT_TRUE;
  }
  // The getter hands over a BSTR that the wrapper then owns and frees, so the caller has nothing
  // to release.
  std::string Text(HRESULT (CDriver::*getter)(BSTR*)) {
    CComBSTR value;
    EXPECT_HR((driver.*getter)(&value), S_OK);
    return value.ToAnsi();
  }

  TestDriver driver;
  // Declared after the driver because it is given a pointer to it: members are destroyed in
  // reverse order, so the guard goes while the driver still exists.
  CCallContextGuard context{&driver, &kInitializeContext};
};

// One option string and the state expected after it. The name becomes part of a test name, so it
// must be unique in its table and made of letters and digits.
struct OptionCase {
  const char* name;
  const char* options;
  bool cache, rangeCheck, queryStatus, recordCoercions;
  // The model named by Model= in the driver setup, or Quvelle when the setup names none.
  const char* model;
  // Everything after the equals sign of DriverSetup, kept as written: "DriverSetup \t = Model=M3"
  // gives " Model=M3" with its leading blank.
  const char* driverSetup;
};

// Every case simulates, so no instrument is needed.
const OptionCase kOptions[] = {
    {"Defaults", "Simulate=true", true, true, false, false, "Quvelle", ""},
    {"UpperCaseTrue", "SIMULATE=TRUE, cache=FALSE", false, true, false, false, "Quvelle", ""},
    {"ViWords", "simulate=vi_true,RangeCheck=VI_FALSE,QueryInstrStatus=1", true, false, true, false, "Quvelle",
     ""},
    {"KnownNamesInAnyCase", "sImUlAtE=1,RECORDCOERCIONS=true", true, true, false, true, "Quvelle", ""},
    {"DriverSetupGetsTheWholeRest", "Simulate=true, DriverSetup=Model=X7, TraceArray=true, Cache=false", true,
     true, false, false, "X7", "Model=X7, TraceArray=true, Cache=false"},
    {"DriverSetupKeywordAnyCase", "Simulate=true,driversetup=Model=M2", true, true, false, false, "M2", "Model=M2"},
    {"DriverSetupBlankBeforeEquals", "Simulate=true,DriverSetup \t = Model=M3", true, true, false, false, "M3",
     " Model=M3"},
    {"DriverSetupAfterAComma", "Simulate=true,DriverSetup=Model=X", true, true, false, false, "X", "Model=X"},
    {"ColonPairsSetNothing", "Simulate=true,DriverSetup=Model:M6", true, true, false, false, "Quvelle", "Model:M6"},
    {"OtherCaseAppliedInOrder", "Simulate=true,cache=false,Cache=true", true, true, false, false, "Quvelle", ""},
    {"BlanksAndCommasOutsidePairs", " , Simulate=true, ,\t,Cache=false, ", false, true, false, false, "Quvelle", ""},
};

class InitializeOptions : public Initialize, public testing::WithParamInterface<OptionCase> {};

// Once DriverSetup is met, the rest of the string belongs to it. In "Simulate=true,
// DriverSetup=Model=X7, TraceArray=true, Cache=false" the last pair is setup text, so the cache
// flag keeps its default of true and the model becomes X7.
TEST_P(InitializeOptions, SetsFlagsModelAndDriverSetup) {
  const OptionCase& c = GetParam();
  // Fatal on failure, because the property checks below mean nothing on a driver that did not
  // initialize; the driver's own error text is printed with it.
  ASSERT_HR(Init(c.options), S_OK) << TakeError().description;
  // Simulate and InterchangeCheck need no column: the rows all switch simulation on, and
  // InterchangeCheck=true is refused, as kRefusals shows.
  EXPECT_TRUE(Flag(&CDriver::get_Simulate));
  EXPECT_EQ(Flag(&CDriver::get_Cache), c.cache);
  EXPECT_EQ(Flag(&CDriver::get_RangeCheck), c.rangeCheck);
  EXPECT_EQ(Flag(&CDriver::get_QueryInstrumentStatus), c.queryStatus);
  EXPECT_EQ(Flag(&CDriver::get_RecordCoercions), c.recordCoercions);
  EXPECT_FALSE(Flag(&CDriver::get_InterchangeCheck));
  // The framework's own reads of the flags agree with the properties.
  EXPECT_EQ(driver.IsCacheEnabled(), c.cache);
  EXPECT_EQ(driver.IsRangeCheckEnabled(), c.rangeCheck);
  EXPECT_EQ(driver.IsQueryInstrumentStatusEnabled(), c.queryStatus);
  EXPECT_EQ(driver.IsRecordCoercionsEnabled(), c.recordCoercions);
  EXPECT_FALSE(driver.IsInterchangeCheckEnabled());
  EXPECT_EQ(Text(&CDriver::get_InstrumentModel), c.model);
  EXPECT_EQ(Text(&CDriver::get_DriverSetup), c.driverSetup);
}

// Names each instance after its row, so a failure reads as ".../Defaults" rather than as an index.
INSTANTIATE_TEST_SUITE_P(Table, InitializeOptions, testing::ValuesIn(kOptions),
                         [](const auto& info) { return std::string(info.param.name); });

// Numbers are read from the front of the value: "12kb" gives 12, "-5" gives -5, and "x", which has
// no digits, gives 0 without failing Initialize. An unknown setup name such as Custom is kept for
// lookup, whereas an unknown option name is refused.
TEST_F(Initialize, DriverSetupTraceSettingsAndItems) {
  const TempFolder folder;
  const std::string options = "Simulate=true,DRIVERSETUP=Trace=VI_TRUE,TraceName=" + (folder / "run1") +
                              ",TraceSizeMax=12kb,TraceArray=false,TraceArraySizeMax=x,TraceSaveInterval=-5,"
                              "TraceTransform=t.xsl,Custom=Value";
  ASSERT_HR(Init(options.c_str()), S_OK);
  const CTraceWriter::Settings& trace = driver.GetTraceWriter()->m_settings;
  EXPECT_TRUE(trace.trace);
  EXPECT_EQ(trace.traceName, folder / "run1");
  EXPECT_EQ(trace.traceSizeMax, 12);
  EXPECT_FALSE(trace.traceArray);
  EXPECT_EQ(trace.traceArraySizeMax, 0);
  EXPECT_EQ(trace.traceSaveInterval, -5);
  EXPECT_EQ(trace.traceTransform, "t.xsl");
  // Lookup ignores the case of the name, but the value comes back as it was written.
  EXPECT_EQ(driver.GetDriverSetupValue("CUSTOM"), "Value");
  EXPECT_EQ(driver.GetOptionValue("SIMULATE"), "true");
  // A name that was not given yields an empty string, not an error.
  EXPECT_EQ(driver.GetOptionValue("missing"), "");
}

// Both parts are read in time linear in their length. The bound only catches a hang: a quadratic reading of
// 10^5 pairs takes over 20 s in the release build and minutes under the sanitizers, while a linear one
// takes a fraction of a second (a few seconds under the sanitizers on a loaded machine).
// Option names are the six known ones: the option part repeats them, the last pair of a name winning.
TEST_F(Initialize, HundredThousandPairsInEachPartParseWithoutHanging) {
  using namespace std::chrono_literals;
  // Must stay even for the expectations below: index kPairs - 2 is then the last RangeCheck pair
  // and kPairs - 1 the last Cache pair.
  constexpr int kPairs = 100000;
  std::string options = "Simulate=true";
  std::string driverSetup;
  for (int i = 0; i < kPairs; ++i) {
    options += i % 2 ? ",Cache=" : ",RangeCheck=";
    // For i = 0, 1, 2, 3 this gives 0, 0, 1, 1, so both options alternate between 0 and 1. The
    // first pair of each name says 0 and the last says 1, which tells "last wins" from "first
    // wins".
    options += std::to_string(i % 4 / 2);
    // These names are all different, unlike the option names, so the setup part also tests storing
    // many separate items.
    driverSetup += "Setup" + std::to_string(i) + "=" + std::to_string(i) + ",";
  }
  options += ",DriverSetup=" + driverSetup;
  // The clock starts after the strings are built, so only Initialize is timed.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_HR(Init(options.c_str()), S_OK) << TakeError().description;
  EXPECT_LT(std::chrono::steady_clock::now() - start, HangBound(5s));
  // With 100000 pairs the last RangeCheck index is 99998, and 99998 % 4 / 2 is 1; for Cache, 99999
  // % 4 / 2 is 1 as well.
  EXPECT_EQ(driver.GetOptionValue("rangecheck"), std::to_string((kPairs - 2) % 4 / 2));
  EXPECT_EQ(driver.GetOptionValue("cache"), std::to_string((kPairs - 1) % 4 / 2));
  // Samples the first, a middle and the last item, since looking all of them up would add nothing
  // about parsing.
  for (const int i : {0, kPairs / 2, kPairs - 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(driver.GetDriverSetupValue("SETUP" + std::to_string(i)), std::to_string(i));
  }
  // The text is kept whole, including the comma after the last pair.
  EXPECT_EQ(Text(&CDriver::get_DriverSetup), driverSetup);
}

// One option string that must be refused. The description is a std::string because some rows build
// theirs with NoPair.
struct RefusalCase {
  const char* name;
  const char* options;
  HRESULT status;
  std::string description;
};

// The literal is too large for a signed 32-bit HRESULT, hence the cast; the result is negative,
// which is what marks a failure.
constexpr HRESULT kOptionNameMissing = static_cast<HRESULT>(0x80047049);   // message 16
constexpr HRESULT kOptionValueMissing = static_cast<HRESULT>(0x8004704A);  // message 17

// The text of message 16 or 17 for text outside every pair.
std::string NoPair(const std::string& text, const std::string& missing) {
  // The second argument is "name" or "value" and completes the first sentence: NoPair("=x",
  // "name") reports a missing option name and quotes '=x'.
  return "Quvelle: The option string is missing an option " + missing + ".\r\n'" + text +
         "' is no Name=Value pair: the option string holds Name=Value pairs separated by commas.";
}

// Descriptions are compared whole, line breaks included. In "Simulate=true=x" the pair
// Simulate=true is taken first, so the leftover is "=x", which lacks a name. In
// "MyDriverSetup=Model=M4" the keyword is recognized inside the word, so the leftover is "My",
// which lacks a value.
const RefusalCase kRefusals[] = {
    {"InterchangeCheckRefused", "Simulate=true,InterchangeCheck=true", static_cast<HRESULT>(0x8004704C),
     "Quvelle: The 'True' value in the option string is unknown.\r\n"
     "Interchange checking is not supported by the driver."},
    {"BadOptionValue", "Simulate=maybe", static_cast<HRESULT>(0x8004704C),
     "Quvelle: The 'maybe' value in the option string is unknown."},
    {"WhiteSpaceName", "Simulate=true, \t=1", static_cast<HRESULT>(0x80047010),
     "Quvelle: Invalid value '0' for method 'ProcessInitOption', parameter 'strNameIn'."},
    {"WhiteSpaceValue", "Simulate=true,Cache= ", static_cast<HRESULT>(0x80047010),
     "Quvelle: Invalid value '0' for method 'ProcessInitOption', parameter 'strValueIn'."},
    {"BadTraceValue", "Simulate=true,DriverSetup=Trace=on", static_cast<HRESULT>(0x8004704C),
     "Quvelle: The 'on' value in the option string is unknown."},
    // A misspelt option fails before anything is opened: without simulation the resource is not opened.
    {"UnknownOptionName", " Simulte = true ", static_cast<HRESULT>(0x8004704B),
     "Quvelle: The 'Simulte' name in the option string is unknown."},
    {"UnknownNameAmongKnownOnes", "Simulate=1,Frobnicate=yes,RecordCoercions=true", static_cast<HRESULT>(0x8004704B),
     "Quvelle: The 'Frobnicate' name in the option string is unknown."},
    {"DriverSetupWithColonIsAnUnknownName", "Simulate=true,DriverSetup:Model=M5", static_cast<HRESULT>(0x8004704B),
     "Quvelle: The 'DriverSetup:Model' name in the option string is unknown."},
    {"UnknownModelWithIdQuery", "Simulate=true,DriverSetup=Model=Q9", static_cast<HRESULT>(0x8004705E),
     "Quvelle: Instrument ID query failed.\r\nUnrecognized model: Q9."},
    // Text outside every pair is no option: without simulation the resource is not opened either. It is
    // missing its name when it starts with "=", else its value.
    {"NameAlone", " Simulate ", kOptionValueMissing, NoPair("Simulate", "value")},
    {"ColonForEquals", "Simulate:true", kOptionValueMissing, NoPair("Simulate:true", "value")},
    {"BlankForEquals", "Simulate true", kOptionValueMissing, NoPair("Simulate true", "value")},
    {"NothingAfterEquals", "Simulate=", kOptionValueMissing, NoPair("Simulate=", "value")},
    {"NothingBeforeEquals", "=true", kOptionNameMissing, NoPair("=true", "name")},
    {"WordAfterAPair", "Cache=false, Bogus", kOptionValueMissing, NoPair("Bogus", "value")},
    {"SecondEqualsAfterAPair", "Simulate=true=x", kOptionNameMissing, NoPair("=x", "name")},
    {"NothingAfterEqualsBeforeAPair", "Simulate=,Cache=false", kOptionValueMissing, NoPair("Simulate=", "value")},
    {"WordBeforeTheDriverSetupKeyword", "Simulate=true,MyDriverSetup=Model=M4", kOptionValueMissing,
     NoPair("My", "value")},
};

class InitializeRefusals : public Initialize, public testing::WithParamInterface<RefusalCase> {};

TEST_P(InitializeRefusals, FailWithTheirMessageAndStayUninitialized) {
  const RefusalCase& c = GetParam();
  // The identity query is on for the sake of the row with model Q9: an unknown model is refused
  // only by that query, and kOptions shows X7 being accepted without it.
  EXPECT_HR(Init(c.options, VARIANT_TRUE), c.status);
  EXPECT_EQ(TakeError().description, c.description);
  // A refused call must leave the driver as if it had not been initialized, however far the option
  // string was read.
  EXPECT_FALSE(driver.IsInitialized());
}

INSTANTIATE_TEST_SUITE_P(Table, InitializeRefusals, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Initialize, NullResourceNameIsMessage8) {
  // Calls the driver directly because Init would wrap its argument in a BSTR. The null pointer
  // shows up as '0' in the message.
  EXPECT_EQ(driver.Initialize(nullptr, VARIANT_FALSE, VARIANT_FALSE, nullptr), static_cast<HRESULT>(0x80047010));
  EXPECT_EQ(TakeError().description, "Quvelle: Invalid value '0' for method 'Initialize', parameter 'ResourceName'.");
}

TEST_F(Initialize, SecondInitializeIsMessage30AndChangesNothing) {
  ASSERT_HR(Init("Simulate=true,Cache=false"), S_OK);
  // Asks for the opposite cache setting, so the check below would notice if the refused call had
  // applied its options.
  EXPECT_EQ(Init("Simulate=true,Cache=true"), static_cast<HRESULT>(0x80047061));
  EXPECT_EQ(TakeError().description, "Quvelle: The driver is already initialized.");
  EXPECT_FALSE(Flag(&CDriver::get_Cache));
}

// The reset fails here even though the driver simulates. Initialize reports that under its own
// status and does not leave the driver half open.
TEST_F(Initialize, FailedResetIsMessage28AndLeavesTheDriverClosed) {
  EXPECT_EQ(Init("Simulate=true", VARIANT_FALSE, VARIANT_TRUE), static_cast<HRESULT>(0x8004705F));
  EXPECT_EQ(TakeError().description, "Quvelle: Instrument reset failed.");
  EXPECT_FALSE(driver.IsInitialized());
}

TEST_F(Initialize, CloseThenInitializeAgainKeepsALearntModel) {
  ASSERT_HR(Init("Simulate=true,DriverSetup=Model=Quvelle"), S_OK);
  ASSERT_HR(driver.Close(), S_OK);
  // Closing twice is an error, not a silent success, so callers must keep track of whether they
  // are connected.
  EXPECT_EQ(driver.Close(), static_cast<HRESULT>(0x8004701D));
  EXPECT_EQ(TakeError().description, "Quvelle: A connection to the instrument has not been established.");
  // This string names no model, and the identity query is on, so the call succeeds only with a
  // model the driver recognizes.
  ASSERT_HR(Init("Simulate=true", VARIANT_TRUE), S_OK);
  EXPECT_EQ(Text(&CDriver::get_InstrumentModel), "Quvelle");
  EXPECT_EQ(Text(&CDriver::get_IoResourceDescriptor), "TCPIP0::127.0.0.1::5025::SOCKET");
}

// What Initialize was asked for stays readable: the resource and the identity-query and reset choices, the
// latter also when the reset failed.
TEST_F(Initialize, RemembersTheResourceAndTheChoicesItWasGiven) {
  // Port 5099 differs from the default of Init, so the descriptor read back can only come from
  // this call.
  ASSERT_EQ(Init("Simulate=true", VARIANT_TRUE, VARIANT_FALSE, "TCPIP0::127.0.0.1::5099::SOCKET"), S_OK);
  EXPECT_EQ(driver.GetResourceDescriptor(), "TCPIP0::127.0.0.1::5099::SOCKET");
  EXPECT_TRUE(driver.GetIdQueryOnInitialize());
  EXPECT_FALSE(driver.GetResetOnInitialize());
  ASSERT_EQ(driver.Close(), S_OK);
  // Both choices are the reverse of the first call's, so values left over from it would be seen.
  EXPECT_EQ(Init("Simulate=true", VARIANT_FALSE, VARIANT_TRUE), static_cast<HRESULT>(0x8004705F));
  EXPECT_FALSE(driver.GetIdQueryOnInitialize());
  EXPECT_TRUE(driver.GetResetOnInitialize());
}

// No configuration store maps a name here: each maps to itself, and a physical name keeps only what follows
// its first "!!".
TEST_F(Initialize, UnmappedNamesMapToThemselves) {
  ASSERT_EQ(Init("Simulate=true"), S_OK);
  EXPECT_EQ(driver.GetPhysicalName("Channel1"), "Channel1");
  EXPECT_EQ(driver.GetPhysicalName("Quvelle!!Channel1"), "Channel1");
  EXPECT_EQ(driver.GetPhysicalName("a!!b!!c"), "b!!c");
  // Only the physical name loses its prefix; the virtual name comes back whole.
  EXPECT_EQ(driver.GetVirtualName("Quvelle!!Channel1"), "Quvelle!!Channel1");
  EXPECT_EQ(driver.GetModuleMappedName("Quvelle", "Channel1"), "Channel1");
}

// No Initialize here: the queue exists as soon as the driver is constructed, and taking from it
// while empty gives an empty string.
TEST_F(Initialize, FinalConstructionMakesAnEmptyCoercionRecordQueueOfTheDriversCapacity) {
  ASSERT_NE(driver.GetCoercionRecords(), nullptr);
  EXPECT_EQ(driver.GetCoercionRecords()->Capacity(), 1000);
  EXPECT_EQ(driver.GetCoercionRecords()->TakeOldest(), "");
}

TEST_F(Initialize, SimulatedIdentity) {
  ASSERT_HR(Init("Simulate=true"), S_OK);
  EXPECT_EQ(Text(&CDriver::get_InstrumentManufacturer), "VANTORIX");
  EXPECT_EQ(Text(&CDriver::get_InstrumentFirmwareRevision), "Sim1.1.0.0");
  LONG major = 0, minor = 0;
  driver.get_SpecificationMajorVersion(&major);
  driver.get_SpecificationMinorVersion(&minor);
  EXPECT_EQ(major, 4);
  EXPECT_EQ(minor, 1);
}

// Setting simulation to the value it already has is accepted; only the change to off is refused.
// InterchangeCheck behaves alike: off is accepted, on is refused as unsupported.
TEST_F(Initialize, SimulationLocksOnAfterASimulatedInitialize) {
  ASSERT_HR(Init("Simulate=true"), S_OK);
  EXPECT_EQ(driver.put_Simulate(VARIANT_FALSE), static_cast<HRESULT>(0x80047062));
  EXPECT_EQ(TakeError().description, "Quvelle: The simulation state cannot be changed.");
  EXPECT_HR(driver.put_Simulate(VARIANT_TRUE), S_OK);
  EXPECT_EQ(driver.put_InterchangeCheck(VARIANT_TRUE), static_cast<HRESULT>(0x80047013));
  EXPECT_EQ(TakeError().description,
            "Quvelle: Does not support this class-compliant feature: Enumeration value 'VARIANT_TRUE' passed as the "
            "value for parameter 'val' in method 'put_InterchangeCheck'.");
  EXPECT_HR(driver.put_InterchangeCheck(VARIANT_FALSE), S_OK);
}

TEST_F(Initialize, SimulatedSelfTestAndErrorQueryFreeTheCallersString) {
  ASSERT_HR(Init("Simulate=true"), S_OK);
  LONG result = 7;
  // The same variable goes through two calls without being freed in between: the driver must
  // release the incoming string before storing its own, and the test frees only the last one.
  BSTR message = SysAllocString(u"stale");
  ASSERT_HR(driver.SelfTest(&result, &message), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(BstrToAnsi(message), "Selftest passed");
  ASSERT_HR(driver.ErrorQuery(&result, &message), S_OK);
  EXPECT_EQ(BstrToAnsi(message), "No error.");
  SysFreeString(message);
  // A null output pointer is refused with a message that names the parameter.
  EXPECT_EQ(driver.SelfTest(&result, nullptr), static_cast<HRESULT>(0x80047058));
  EXPECT_EQ(TakeError().description, "Quvelle: Null pointer passed for method 'SelfTest', parameter 'TestMessage'.");
}

TEST_F(Initialize, RefusedInherentOperations) {
  ASSERT_HR(Init("Simulate=true"), S_OK);
  // Pairs each operation with the name its refusal must quote, so one loop covers operations that
  // share a signature.
  struct {
    HRESULT (CDriver::*operation)();
    const char* method;
  } refusals[] = {{&CDriver::LockObject, "LockObject"},
                  {&CDriver::UnlockObject, "UnlockObject"},
                  {&CDriver::ClearInterchangeWarnings, "ClearInterchangeWarnings"},
                  {&CDriver::ResetInterchangeCheck, "ResetInterchangeCheck"},
                  {&CDriver::AttachToExistingCSession, "AttachToExistingCSession"}};
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.method);
    EXPECT_EQ((driver.*refusal.operation)(), static_cast<HRESULT>(0x80047011));
    EXPECT_EQ(TakeError().description, std::string("Quvelle: Does not support this class-compliant feature: method '") +
                                          refusal.method + "'.");
  }
  LONG handle = 5;
  EXPECT_EQ(driver.get_NativeCHandle(&handle), static_cast<HRESULT>(0x80047012));
  // The output is cleared to 0 even though the call is refused, so a caller that ignores the
  // status does not keep its old 5.
  EXPECT_EQ(handle, 0);
  BSTR record = nullptr;
  // With no coercion recorded this succeeds and gives an empty string, which the caller still has
  // to free.
  EXPECT_HR(driver.GetNextCoercionRecord(&record), S_OK);
  EXPECT_EQ(BstrToAnsi(record), "");
  SysFreeString(record);
}

}  // namespace
