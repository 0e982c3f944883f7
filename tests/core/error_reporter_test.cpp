/*
 * Checks what an error reporter returns and what it leaves behind as the thread's COM error
 * object. The fixture registers a class so that the error source can be looked up, and a fake
 * context provider plays the running method, which gives the reporter an interface ID and a method
 * name. A test calls the reporter and then takes the error object before the next report, because
 * one slot per thread holds it and a later report would replace it. One table holds the expected
 * text, status and help of the messages; further tables go through the named operations and the
 * number formats.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "comrt/bstr.h"
#include "comrt/class_table.h"
#include "comrt/error_info.h"
#include "comrt/exception.h"
#include "dmm/quvelle_error_reporter.h"
#include "quvelle/quvelle_enums.h"
#include "resources/message_table.h"
#include "support/decimal_comma_locale.h"
#include "support/printers.h"
#include "support/taken_error.h"

namespace {

using support::PrintTo;  // the table cases print as their names

// The source "Quvelle.Quvelle.1" is found through this ID, so the class entry made in SetUp and
// the reporter must use the same one.
constexpr CLSID kReporterClsid = MakeGuid("3F6A2B71-9C4D-4E08-A1B5-72D90C3E6F14");
constexpr IID kConfigureIid = MakeGuid("5B1E7C20-4A3F-49D6-8E27-1C9F0A6D3B58");
// The method that counts as running unless a test changes it. Table messages carry its interface
// ID in their error objects, and the short forms of the named operations put "get_Range" where no
// method name was passed.
const CCallContext kGetRange(kConfigureIid, "IQuvelleConfigure", "get_Range");

// Hands the reporter a context that a test can take away. With a null context it throws, as a call
// made outside a running method would, so the reporter's handling of that exception can be tested.
class FakeCallContextProvider : public ICallContextProvider {
 public:
  const CCallContext* GetCallContext() override {
    // AtlThrow raises a CAtlException holding E_FAIL. The reports catch it and return that same
    // code, while GetCurrentMethodName lets it through.
    if (!running) AtlThrow(E_FAIL);
    return running;
  }
  // Public and writable so that a test can set it to null. The fixture builds a new provider for
  // each test, so the change does not reach the next one.
  const CCallContext* running = &kGetRange;
};

// Leaves an error object on the thread the way a failed I/O call does, for ReportIoError and
// ReportIoTimeout to pick up. The ASSERT macros return from this helper alone, so after a failure
// here the calling test still runs on and its own expectations fail too.
void InstallThreadError(const char16_t* description) {
  CComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(description);
  CComPtr<IErrorInfo> info;
  ASSERT_EQ(create.QueryInterface(&info), S_OK);
  // The thread's slot takes its own reference, so the object outlives the smart pointers released
  // at the end of this function. An error object already in the slot is replaced.
  SetErrorInfo(0, info);
}

// Literals such as 0x8004701D lie above the largest signed 32-bit value, so the tables keep them
// unsigned and convert here. As an HRESULT that one is -2147192803, and the negative sign is what
// marks a failure.
HRESULT Status(uint32_t code) { return static_cast<HRESULT>(code); }

// Gives each test an empty error slot, a registered class and a reporter wired to the fake
// provider.
class ErrorReporterTest : public testing::Test {
 protected:
  void SetUp() override {
    // An error object left over from earlier code on this thread would spoil the checks that
    // nothing was installed, and would be taken for the cause of an I/O error.
    SetErrorInfo(0, nullptr);
    // The first name carries the version and is the one expected as error source; the second,
    // without it, does not appear in the expectations.
    CoAddClassEntry({kReporterClsid, u"Quvelle.Quvelle.1", u"Quvelle.Quvelle", nullptr});
  }
  void TearDown() override {
    CoRemoveClassEntry(kReporterClsid);
    // The slot belongs to the thread and not to the fixture, so it has to be emptied by hand for
    // whatever runs next.
    SetErrorInfo(0, nullptr);
  }

  // Declared before the reporter, which is given its address: members are built in this order and
  // destroyed in reverse, so the provider exists for the reporter's whole life.
  FakeCallContextProvider provider;
  CQuvelleErrorReporter reporter{kReporterClsid, &provider};
};

// Every message with the inserts "<1>", "<2>", "<3>".
struct MessageCase {
  int32_t id;
  // Spelled exactly like the constant. It is compared with the name stored in the message table
  // and also serves as the name of the test case.
  const char* name;
  // Zero is a special case: the report then has to return DISP_E_EXCEPTION instead. Other codes,
  // warnings with a clear top bit included, come back unchanged.
  uint32_t status;
  // Zero means no help at all, so the help file must be empty too; a nonzero value goes with
  // "Quvelle.chm".
  DWORD helpContext;
  // The text as reported, without the CR LF that ends the stored one.
  const char* text;
};
// Stringizing with # uses the argument as written, so the name cannot drift from the constant
// beside it.
#define MESSAGE(id, status, helpContext, text) MessageCase{id, #id, status, helpContext, text}
constexpr MessageCase kMessages[] = {
    MESSAGE(MSG_SUCCESS, 0x00000000, 0, "Quvelle: Success."),
    MESSAGE(MSG_UNRECOVERABLE_FAILURE, 0x80047000, 0, "Quvelle: Unrecoverable failure."),
    MESSAGE(MSG_INSTRUMENT_ERROR_DETECTED, 0x80047001, 0,
            "Quvelle: Instrument error detected.  Use ErrorQuery() to determine error(s)."),
    MESSAGE(MSG_CANNOT_OPEN_FILE, 0x80047002, 0, "Quvelle: Cannot open file."),
    MESSAGE(MSG_ERROR_READING_FILE, 0x80047003, 0, "Quvelle: Error reading file."),
    MESSAGE(MSG_ERROR_WRITING_FILE, 0x80047004, 0, "Quvelle: Error writing file."),
    MESSAGE(MSG_INVALID_PATH_NAME, 0x8004700B, 0, "Quvelle: The path name is invalid."),
    MESSAGE(MSG_INVALID_VALUE, 0x80047010, 0, "Quvelle: Invalid value '<1>' for method '<2>', parameter '<3>'."),
    MESSAGE(MSG_METHOD_NOT_SUPPORTED, 0x80047011, 0,
            "Quvelle: Does not support this class-compliant feature: method '<1>'."),
    MESSAGE(MSG_PROPERTY_NOT_SUPPORTED, 0x80047012, 0,
            "Quvelle: Does not support this class-compliant feature: property '<1>'."),
    MESSAGE(MSG_ENUM_VALUE_NOT_SUPPORTED, 0x80047013, 0,
            "Quvelle: Does not support this class-compliant feature: Enumeration value '<1>' passed as the value "
            "for parameter '<2>' in method '<3>'."),
    MESSAGE(MSG_NOT_CONNECTED, 0x8004701D, 0, "Quvelle: A connection to the instrument has not been established."),
    MESSAGE(MSG_UNKNOWN_CHANNEL_NAME, 0x80047020, 0, "Quvelle: Unknown channel name."),
    MESSAGE(MSG_TOO_MANY_FILES_OPEN, 0x80047023, 0, "Quvelle: Too many files are opened."),
    MESSAGE(MSG_CHANNEL_NAME_REQUIRED, 0x80047044, 0, "Quvelle: A channel name is required."),
    MESSAGE(MSG_OPTION_NAME_MISSING, 0x80047049, 0, "Quvelle: The option string is missing an option name."),
    MESSAGE(MSG_OPTION_VALUE_MISSING, 0x8004704A, 0, "Quvelle: The option string is missing an option value."),
    MESSAGE(MSG_OPTION_NAME_UNKNOWN, 0x8004704B, 0, "Quvelle: The '<1>' name in the option string is unknown."),
    MESSAGE(MSG_OPTION_VALUE_UNKNOWN, 0x8004704C, 0, "Quvelle: The '<1>' value in the option string is unknown."),
    MESSAGE(MSG_OUT_OF_MEMORY, 0x80047056, 0, "Quvelle: Could not allocate necessary memory."),
    MESSAGE(MSG_OPERATION_IN_PROGRESS, 0x80047057, 0, "Quvelle: Operation in progress."),
    MESSAGE(MSG_NULL_POINTER, 0x80047058, 0, "Quvelle: Null pointer passed for method '<1>', parameter '<2>'."),
    MESSAGE(MSG_UNEXPECTED_RESPONSE, 0x80047059, 0, "Quvelle: Unexpected response from the instrument."),
    MESSAGE(MSG_FILE_NOT_FOUND, 0x8004705B, 0, "Quvelle: File not found."),
    MESSAGE(MSG_INVALID_FILE_FORMAT, 0x8004705C, 0, "Quvelle: Invalid file format."),
    MESSAGE(MSG_STATUS_NOT_AVAILABLE, 0x8004705D, 0, "Quvelle: The instrument status is not available."),
    MESSAGE(MSG_ID_QUERY_FAILED, 0x8004705E, 0, "Quvelle: Instrument ID query failed."),
    MESSAGE(MSG_RESET_FAILED, 0x8004705F, 0, "Quvelle: Instrument reset failed."),
    MESSAGE(MSG_UNKNOWN_RESOURCE, 0x80047060, 0, "Quvelle: Unknown resource."),
    MESSAGE(MSG_ALREADY_INITIALIZED, 0x80047061, 0, "Quvelle: The driver is already initialized."),
    MESSAGE(MSG_SIMULATION_STATE_CANNOT_CHANGE, 0x80047062, 0, "Quvelle: The simulation state cannot be changed."),
    MESSAGE(MSG_SELECTOR_LEVELS_INVALID, 0x80047063, 0,
            "Quvelle: The number of levels in the selector is not valid for the '<1>' repeated capability."),
    MESSAGE(MSG_SELECTOR_RANGE_INVALID, 0x80047064, 0,
            "Quvelle: The range '<1>' is not valid for the repeated capability '<2>'."),
    MESSAGE(MSG_SELECTOR_NAME_UNKNOWN, 0x80047065, 0, "Quvelle: Unknown name in selector."),
    MESSAGE(MSG_SELECTOR_BADLY_FORMED, 0x80047066, 0, "Quvelle: The repeated capability selector is badly-formed."),
    MESSAGE(MSG_SELECTOR_PHYSICAL_UNKNOWN, 0x80047067, 0, "Quvelle: Unknown physical repeated capability selector."),
    MESSAGE(MSG_ID_QUERY_NOT_SUPPORTED, 0x00047065, 0, "Quvelle: ID Query is not supported by this instrument."),
    MESSAGE(MSG_RESET_NOT_SUPPORTED, 0x00047066, 0, "Quvelle: Reset is not supported by this instrument."),
    MESSAGE(MSG_SELF_TEST_NOT_SUPPORTED, 0x00047067, 0, "Quvelle: Self test is not supported by this instrument."),
    MESSAGE(MSG_ERROR_QUERY_NOT_SUPPORTED, 0x00047068, 0,
            "Quvelle: Error query is not supported by this instrument."),
    MESSAGE(MSG_FIRMWARE_QUERY_NOT_SUPPORTED, 0x00047069, 0,
            "Quvelle: Firmware revision query is not supported by this instrument."),
    MESSAGE(MSG_IO_ERROR, 0x80044214, 3, "Quvelle: I/O error: <1>."),
    MESSAGE(MSG_IO_TIMEOUT, 0x80044215, 3, "Quvelle: I/O timeout error: <1>."),
    MESSAGE(MSG_MODEL_NOT_SUPPORTED, 0x80044216, 3, "Quvelle: Instrument model does not support this feature: <1>."),
    MESSAGE(MSG_TRIGGER_NOT_SOFTWARE, 0x80041001, 3, "Quvelle: The trigger source is not set to software trigger."),
    MESSAGE(MSG_MAX_TIME_EXCEEDED, 0x80042003, 3, "Quvelle: Max Time Exceeded"),
    MESSAGE(MSG_OVER_RANGE, 0x00042001, 3, "Quvelle: Over Range"),
};
#undef MESSAGE
// A message added to the program without a row here stops the build. The check compares counts
// only; a row entered twice in place of another would show up as a duplicate test name, which
// GoogleTest rejects.
static_assert(std::size(kMessages) == kMessageCount);

// TEST_P needs both bases: the fixture supplies reporter and provider, the interface supplies
// GetParam.
class MessageTableTest : public ErrorReporterTest, public testing::WithParamInterface<MessageCase> {};

// Runs one row through the stored table entry, the plain report and the report with a description,
// so text, status and help are checked end to end.
TEST_P(MessageTableTest, ReportInstallsTextStatusAndHelp) {
  const MessageCase& c = GetParam();
  const MessageTableEntry* stored = FindMessage(c.id);
  // Fatal, since the next lines go through the pointer.
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->name, c.name);
  // The stored text keeps its line end while the expected one has none, so the description check
  // below also proves that the reporter trims it.
  EXPECT_TRUE(stored->text.ends_with("\r\n"));

  // Reporting the success message must not hand S_OK to a caller who passes the result on. Status
  // 0x00047065 is also a success code but not zero, so it is expected as it is.
  const HRESULT expected = c.status == 0 ? DISP_E_EXCEPTION : Status(c.status);
  // Three inserts are passed whatever the message uses. MSG_OPTION_NAME_UNKNOWN places "<1>" and
  // must ignore the other two, while the numbered markers reveal inserts put in the wrong place.
  EXPECT_EQ(reporter.ReportError(c.id, {"<1>", "<2>", "<3>"}), expected);
  const TakenError error = TakeError();
  ASSERT_TRUE(error.present);
  EXPECT_EQ(error.description, c.text);
  EXPECT_EQ(error.helpContext, c.helpContext);
  // The help file depends on the context alone: context 3 names the file, context 0 leaves it
  // empty.
  EXPECT_EQ(error.helpFile, c.helpContext ? "Quvelle.chm" : "");
  EXPECT_EQ(error.iid, kConfigureIid);
  EXPECT_EQ(error.source, "Quvelle.Quvelle.1");

  // The first error object has already been taken, so the description checked next can come only
  // from this second report.
  EXPECT_EQ(reporter.ReportErrorWithDescription(c.id, "detail", {"<1>", "<2>", "<3>"}), expected);
  // The CR LF here is put between the trimmed message and the detail; without the trimming a blank
  // line would separate them.
  EXPECT_EQ(TakeError().description, std::string(c.text) + "\r\ndetail");
}

// The message constants contain just letters, digits and underscores, which a test name generator
// must produce, and being distinct they give distinct tests.
INSTANTIATE_TEST_SUITE_P(AllMessages, MessageTableTest, testing::ValuesIn(kMessages),
                         [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

TEST_F(ErrorReporterTest, FormattingTrimsAndLeavesInsertsUnscanned) {
  std::string text;
  EXPECT_EQ(reporter.FormatMessageText(MSG_NOT_CONNECTED, {}, &text), S_OK);
  EXPECT_EQ(text, "Quvelle: A connection to the instrument has not been established.");
  // Formatting that succeeds leaves the thread's slot alone; it is the failing case, tested
  // further down, that installs an error.
  EXPECT_FALSE(TakeError().present);

  // Missing inserts read as "", and an insert that looks like one is not replaced again.
  EXPECT_EQ(reporter.FormatMessageText(MSG_INVALID_VALUE, {"%2 %3"}, &text), S_OK);
  // Replacing in repeated passes would first give '%2 %3' and then blank both out, because inserts
  // two and three are missing. One pass over the message keeps the caller's text as it came.
  EXPECT_EQ(text, "Quvelle: Invalid value '%2 %3' for method '', parameter ''.");

  // The trimming applies to the whole result: a trailing insert loses its blanks and line end.
  EXPECT_EQ(reporter.FormatMessageText(MSG_OVER_RANGE, {}, &text), S_OK);
  EXPECT_EQ(text, "Quvelle: Over Range");

  // An empty description appends nothing.
  EXPECT_EQ(reporter.ReportErrorWithDescription(MSG_OVER_RANGE, "", {}), Status(0x00042001));
  // Had the separator been added regardless, the text would end in CR LF.
  EXPECT_EQ(TakeError().description, "Quvelle: Over Range");
}

TEST_F(ErrorReporterTest, NumbersOutsideTheTableGiveTheInternalErrorText) {
  // Messages are numbered from 1 to 47, so 0 and 48 are the nearest numbers outside. The two
  // extremes are there for index arithmetic: subtracting one from INT32_MIN, for example, would
  // overflow.
  for (int32_t id : {0, -1, 48, INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(id);
    // Old content shows the difference between an output that is cleared on failure and one that
    // is merely left untouched.
    std::string text = "stale";
    EXPECT_EQ(reporter.FormatMessageText(id, {"a"}, &text), DISP_E_EXCEPTION);
    EXPECT_EQ(text, "");
    // Searching backwards from position 0 can match at the start only, so a result of 0 means
    // "starts with". The text after the opening quote of the reason is left open.
    EXPECT_EQ(TakeError().description.rfind(
                  "Internal Error: Unable to retrieve and format error message from message table.\nResource ID = " +
                      std::to_string(id) + "\nLanguage ID = 0\nReason = '",
                  0),
              0u);

    EXPECT_EQ(reporter.ReportErrorWithDescription(id, "detail", {}), DISP_E_EXCEPTION);
    const TakenError error = TakeError();
    ASSERT_TRUE(error.present);
    // The internal error belongs to no interface even though a method is running; table messages
    // carry kConfigureIid in the same situation.
    EXPECT_EQ(error.iid, GUID_NULL);
    EXPECT_EQ(error.source, "Quvelle.Quvelle.1");
    EXPECT_EQ(error.helpContext, 0u);
    EXPECT_EQ(error.helpFile, "");
    // The caller's detail is dropped, since there is no message it could follow.
    EXPECT_EQ(error.description.find("detail"), std::string::npos);
  }
  // Installing for an unknown number directly: E_UNEXPECTED without help.
  EXPECT_EQ(reporter.SetErrorInfoForMessage(48, "text"), E_UNEXPECTED);
  const TakenError error = TakeError();
  EXPECT_EQ(error.description, "text");
  EXPECT_EQ(error.helpContext, 0u);
  EXPECT_EQ(error.helpFile, "");
}

TEST_F(ErrorReporterTest, ErrorObjectHasNoSourceWhenTheClassIsNotRegistered) {
  // TearDown removes the same entry again, so removal has to accept a class that is already gone.
  CoRemoveClassEntry(kReporterClsid);
  // A missing registration costs the source name and nothing else: status, interface ID and text
  // stay as they are for a registered class.
  EXPECT_EQ(reporter.ReportNotConnected(""), Status(0x8004701D));
  TakenError error = TakeError();
  ASSERT_TRUE(error.present);
  EXPECT_EQ(error.source, "");
  EXPECT_EQ(error.iid, kConfigureIid);
  EXPECT_EQ(error.description, "Quvelle: A connection to the instrument has not been established.");

  // Free text takes the other route into the error object, with a null interface ID, and must get
  // by without a source just the same.
  EXPECT_EQ(reporter.ReportErrorText(E_FAIL, "plain text"), E_FAIL);
  error = TakeError();
  EXPECT_EQ(error.source, "");
  EXPECT_EQ(error.iid, GUID_NULL);
  EXPECT_EQ(error.description, "plain text");
  EXPECT_EQ(error.helpFile, "");
}

TEST_F(ErrorReporterTest, ReportErrorTextReturnsItsStatusAndNeverSuccess) {
  EXPECT_EQ(reporter.ReportErrorText(E_INVALIDARG, "bad"), E_INVALIDARG);
  TakenError error = TakeError();
  EXPECT_EQ(error.source, "Quvelle.Quvelle.1");
  EXPECT_EQ(error.iid, GUID_NULL);
  // S_OK is turned into DISP_E_EXCEPTION so that the caller's return value still signals an error,
  // and the text is installed all the same.
  EXPECT_EQ(reporter.ReportErrorText(S_OK, "ok?"), DISP_E_EXCEPTION);
  EXPECT_EQ(TakeError().description, "ok?");
}

// Each named operation: its message, the order of its inserts and, for the short forms, the running method.
TEST_F(ErrorReporterTest, NamedOperationsFillTheirInserts) {
  struct Case {
    const char* name;
    // A lambda rather than a member pointer, because the operations differ in their parameters and
    // several are overloaded. Taking the interface makes the call go through IErrorReporter, as a
    // user of the reporter would make it.
    std::function<HRESULT(IErrorReporter&)> report;
    uint32_t status;
    // The whole description, so it also fixes whether a detail follows: "d" adds CR LF and "d",
    // while "" adds nothing.
    const char* text;
  };
  // Argument order and insert order can differ: ReportInvalidValue takes method, parameter, value,
  // but its message wants value, method, parameter. The literal "text" also guards the overload
  // choice, since a pointer converts to bool and would then read 'True'. In the wide string case
  // U+00E9 becomes the single byte E9, U+03A9 has no such byte and becomes "?", and a null string
  // reads as empty.
  const Case cases[] = {
      {"ModelNotSupported", [](IErrorReporter& r) { return r.ReportModelNotSupported("DCV", "d"); }, 0x80044216,
       "Quvelle: Instrument model does not support this feature: DCV.\r\nd"},
      {"MethodNotSupported", [](IErrorReporter& r) { return r.ReportMethodNotSupported("Fetch", ""); }, 0x80047011,
       "Quvelle: Does not support this class-compliant feature: method 'Fetch'."},
      {"MethodNotSupportedRunning", [](IErrorReporter& r) { return r.ReportMethodNotSupported(""); }, 0x80047011,
       "Quvelle: Does not support this class-compliant feature: method 'get_Range'."},
      {"PropertyNotSupported", [](IErrorReporter& r) { return r.ReportPropertyNotSupported("Range", ""); },
       0x80047012, "Quvelle: Does not support this class-compliant feature: property 'Range'."},
      {"PropertyNotSupportedRunning", [](IErrorReporter& r) { return r.ReportPropertyNotSupported(""); },
       0x80047012, "Quvelle: Does not support this class-compliant feature: property 'get_Range'."},
      {"InvalidValueText", [](IErrorReporter& r) { return r.ReportInvalidValue("m", "p", "text", ""); },
       0x80047010, "Quvelle: Invalid value 'text' for method 'm', parameter 'p'."},
      {"InvalidValueTextRunning", [](IErrorReporter& r) { return r.ReportInvalidValue("p", "text", ""); },
       0x80047010, "Quvelle: Invalid value 'text' for method 'get_Range', parameter 'p'."},
      {"InvalidValueBool", [](IErrorReporter& r) { return r.ReportInvalidValue("m", "p", false, ""); }, 0x80047010,
       "Quvelle: Invalid value 'False' for method 'm', parameter 'p'."},
      {"InvalidValueBoolRunning", [](IErrorReporter& r) { return r.ReportInvalidValue("p", true, ""); },
       0x80047010, "Quvelle: Invalid value 'True' for method 'get_Range', parameter 'p'."},
      {"InvalidValueInt", [](IErrorReporter& r) { return r.ReportInvalidValue("m", "p", int32_t{-7}, "%d", ""); },
       0x80047010, "Quvelle: Invalid value '-7' for method 'm', parameter 'p'."},
      {"InvalidValueIntRunning", [](IErrorReporter& r) { return r.ReportInvalidValue("p", int32_t{7}, "%d", ""); },
       0x80047010, "Quvelle: Invalid value '7' for method 'get_Range', parameter 'p'."},
      {"InvalidValueDouble", [](IErrorReporter& r) { return r.ReportInvalidValue("m", "p", 0.1, "%.15g", ""); },
       0x80047010, "Quvelle: Invalid value '0.1' for method 'm', parameter 'p'."},
      {"InvalidValueDoubleRunning", [](IErrorReporter& r) { return r.ReportInvalidValue("p", 2.5, "%.15g", ""); },
       0x80047010, "Quvelle: Invalid value '2.5' for method 'get_Range', parameter 'p'."},
      {"InvalidValueBstr", [](IErrorReporter& r) { return r.ReportInvalidValue("m", "p", u"A\u00e9\u03a9", ""); },
       0x80047010, "Quvelle: Invalid value 'A\xe9?' for method 'm', parameter 'p'."},
      {"InvalidValueNullBstrRunning",
       [](IErrorReporter& r) { return r.ReportInvalidValue("p", static_cast<const OLECHAR*>(nullptr), ""); },
       0x80047010, "Quvelle: Invalid value '' for method 'get_Range', parameter 'p'."},
      {"OptionNameUnknown", [](IErrorReporter& r) { return r.ReportOptionNameUnknown("Fast", ""); }, 0x8004704B,
       "Quvelle: The 'Fast' name in the option string is unknown."},
      {"OptionValueUnknown", [](IErrorReporter& r) { return r.ReportOptionValueUnknown("maybe", ""); }, 0x8004704C,
       "Quvelle: The 'maybe' value in the option string is unknown."},
      {"SelectorLevelsInvalid", [](IErrorReporter& r) { return r.ReportSelectorLevelsInvalid("Channel", ""); },
       0x80047063, "Quvelle: The number of levels in the selector is not valid for the 'Channel' repeated capability."},
      {"SelectorRangeInvalid", [](IErrorReporter& r) { return r.ReportSelectorRangeInvalid("1-9", "Channel", ""); },
       0x80047064, "Quvelle: The range '1-9' is not valid for the repeated capability 'Channel'."},
      {"NullPointer", [](IErrorReporter& r) { return r.ReportNullPointer("Fetch", "pVal", ""); }, 0x80047058,
       "Quvelle: Null pointer passed for method 'Fetch', parameter 'pVal'."},
      {"NullPointerRunning", [](IErrorReporter& r) { return r.ReportNullPointer("val", ""); }, 0x80047058,
       "Quvelle: Null pointer passed for method 'get_Range', parameter 'val'."},
      {"EnumValueNotSupported",
       [](IErrorReporter& r) { return r.ReportEnumValueNotSupported("VARIANT_TRUE", "val", "put_X", ""); },
       0x80047013,
       "Quvelle: Does not support this class-compliant feature: Enumeration value 'VARIANT_TRUE' passed as the value "
       "for parameter 'val' in method 'put_X'."},
      {"EnumValueNotSupportedRunning",
       [](IErrorReporter& r) { return r.ReportEnumValueNotSupported("5", "val", ""); }, 0x80047013,
       "Quvelle: Does not support this class-compliant feature: Enumeration value '5' passed as the value "
       "for parameter 'val' in method 'get_Range'."},
      {"NotConnected", [](IErrorReporter& r) { return r.ReportNotConnected("why"); }, 0x8004701D,
       "Quvelle: A connection to the instrument has not been established.\r\nwhy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.report(reporter), Status(c.status));
    // Taking the object in each round empties the slot, so a report that installs nothing cannot
    // pass on the text of the row before.
    EXPECT_EQ(TakeError().description, c.text);
  }
}

TEST_F(ErrorReporterTest, WithoutARunningMethodNothingIsInstalled) {
  // From here on the provider throws whenever the reporter asks for the running method.
  provider.running = nullptr;
  EXPECT_EQ(reporter.ReportNullPointer("val", ""), E_FAIL);
  // This message has no insert for a method name, yet it fails as well: the error object needs the
  // running method's interface ID.
  EXPECT_EQ(reporter.ReportNotConnected(""), E_FAIL);
  // The report returns the provider's E_FAIL and not the status of the invalid value message, so
  // the caller still sees a failure.
  EXPECT_EQ(reporter.ReportInvalidValue("p", int32_t{1}, "%d", ""), E_FAIL);
  EXPECT_FALSE(TakeError().present);
  // Asking for the name directly has no HRESULT to return, so the exception reaches the caller.
  EXPECT_THROW(reporter.GetCurrentMethodName(), CAtlException);
}

TEST_F(ErrorReporterTest, IoErrorsCarryTheFailedCallsText) {
  // The reporter reads this description from the slot, uses it as the insert of its own message
  // and then puts its own error object in the slot.
  InstallThreadError(u"Connection refused by 127.0.0.1:5025");
  EXPECT_EQ(reporter.ReportIoError("while writing"), E_QUVELLE_IO_GENERAL);
  TakenError error = TakeError();
  EXPECT_EQ(error.description, "Quvelle: I/O error: Connection refused by 127.0.0.1:5025.\r\nwhile writing");
  EXPECT_EQ(error.helpContext, 3u);
  EXPECT_EQ(error.helpFile, "Quvelle.chm");

  InstallThreadError(u"Timeout expired");
  EXPECT_EQ(reporter.ReportIoTimeout(""), E_QUVELLE_IO_TIMEOUT);
  // The cause has no period of its own here, so the one from the message must stay.
  EXPECT_EQ(TakeError().description, "Quvelle: I/O timeout error: Timeout expired.");

  // A failure that is a sentence of its own does not end the message with two periods.
  InstallThreadError(u"Cannot connect to 127.0.0.1:1: Connection refused.");
  EXPECT_EQ(reporter.ReportIoError(""), E_QUVELLE_IO_GENERAL);
  EXPECT_EQ(TakeError().description, "Quvelle: I/O error: Cannot connect to 127.0.0.1:1: Connection refused.");

  // The previous TakeError emptied the slot, so there is no cause to quote. The insert becomes
  // empty, the message keeps its period, and status and help do not change.
  EXPECT_EQ(reporter.ReportIoError(""), E_QUVELLE_IO_GENERAL);
  error = TakeError();
  EXPECT_EQ(error.description, "Quvelle: I/O error: .");
  EXPECT_EQ(error.helpContext, 3u);
  EXPECT_EQ(error.helpFile, "Quvelle.chm");
}

// Each operation that takes only a description raises its own message, the description after CR LF; the
// warnings among them return success codes and still install an error object.
TEST_F(ErrorReporterTest, DescriptionOnlyOperationsRaiseTheirMessage) {
  struct Case {
    // One signature fits these operations, so a member pointer is enough; calling through it still
    // dispatches to the reporter's override.
    HRESULT (IErrorReporter::*report)(std::string_view);
    // Written as a plain number, following the order of the message table, so that a renumbered
    // message is noticed here.
    int32_t number;
    uint32_t status;
  };
  // Numbers 8 to 11, 18, 19, 22, 32, 33 and 42 to 44 are left out because their messages have
  // inserts, and 1 because it is the success message.
  const Case cases[] = {
      {&IErrorReporter::ReportUnrecoverableFailure, 2, 0x80047000},
      {&IErrorReporter::ReportInstrumentErrorDetected, 3, 0x80047001},
      {&IErrorReporter::ReportCannotOpenFile, 4, 0x80047002},
      {&IErrorReporter::ReportErrorReadingFile, 5, 0x80047003},
      {&IErrorReporter::ReportErrorWritingFile, 6, 0x80047004},
      {&IErrorReporter::ReportInvalidPathName, 7, 0x8004700B},
      {&IErrorReporter::ReportNotConnected, 12, 0x8004701D},
      {&IErrorReporter::ReportUnknownChannelName, 13, 0x80047020},
      {&IErrorReporter::ReportTooManyFilesOpen, 14, 0x80047023},
      {&IErrorReporter::ReportChannelNameRequired, 15, 0x80047044},
      {&IErrorReporter::ReportOptionNameMissing, 16, 0x80047049},
      {&IErrorReporter::ReportOptionValueMissing, 17, 0x8004704A},
      {&IErrorReporter::ReportOutOfMemory, 20, 0x80047056},
      {&IErrorReporter::ReportOperationInProgress, 21, 0x80047057},
      {&IErrorReporter::ReportUnexpectedResponse, 23, 0x80047059},
      {&IErrorReporter::ReportFileNotFound, 24, 0x8004705B},
      {&IErrorReporter::ReportInvalidFileFormat, 25, 0x8004705C},
      {&IErrorReporter::ReportStatusNotAvailable, 26, 0x8004705D},
      {&IErrorReporter::ReportIdQueryFailed, 27, 0x8004705E},
      {&IErrorReporter::ReportResetFailed, 28, 0x8004705F},
      {&IErrorReporter::ReportUnknownResource, 29, 0x80047060},
      {&IErrorReporter::ReportAlreadyInitialized, 30, 0x80047061},
      {&IErrorReporter::ReportSimulationStateCannotChange, 31, 0x80047062},
      {&IErrorReporter::ReportSelectorNameUnknown, 34, 0x80047065},
      {&IErrorReporter::ReportSelectorBadlyFormed, 35, 0x80047066},
      {&IErrorReporter::ReportSelectorPhysicalUnknown, 36, 0x80047067},
      {&IErrorReporter::ReportIdQueryNotSupported, 37, 0x00047065},
      {&IErrorReporter::ReportResetNotSupported, 38, 0x00047066},
      {&IErrorReporter::ReportSelfTestNotSupported, 39, 0x00047067},
      {&IErrorReporter::ReportErrorQueryNotSupported, 40, 0x00047068},
      {&IErrorReporter::ReportFirmwareRevisionQueryNotSupported, 41, 0x00047069},
      {&IErrorReporter::ReportTriggerSourceNotSoftware, 45, 0x80041001},
      {&IErrorReporter::ReportMaxTimeExceeded, 46, 0x80042003},
      {&IErrorReporter::ReportOverRange, 47, 0x00042001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const HRESULT hr = (reporter.*c.report)("why");
    EXPECT_EQ(hr, Status(c.status));
    // The top bit decides between failure and success. 0x80047065 and 0x00047065 differ in nothing
    // else, and the first is an unknown selector name while the second is a mere warning.
    EXPECT_EQ(SUCCEEDED(hr), c.status < 0x80000000u);
    const TakenError error = TakeError();
    ASSERT_TRUE(error.present);
    const MessageTableEntry* message = FindMessage(c.number);
    ASSERT_NE(message, nullptr);
    // Cutting two characters relies on the stored line end, which the message table test checks
    // for each entry.
    const std::string_view trimmed = message->text.substr(0, message->text.size() - 2);  // the stored CR LF
    EXPECT_EQ(error.description, std::string(trimmed) + "\r\nwhy");
  }
}

// Integer and real forms apply the caller's format in the "C" locale; a format that does not fit the
// value's type falls back to "%d" or "%.15g".
TEST_F(ErrorReporterTest, InvalidValueNumbersFollowTheCallersFormat) {
  // The value's type is kept by auto, so an int32_t reaches the integer form and a double the real
  // one. Only the part between the first two quotes is returned.
  const auto valueText = [&](auto value, const char* format) {
    reporter.ReportInvalidValue("m", "p", value, format, "");
    const std::string description = TakeError().description;
    // Without a quote, npos + 1 wraps to 0 and the entire description comes back, so the
    // comparison fails instead of substr throwing.
    const size_t start = description.find('\'') + 1;
    return description.substr(start, description.find('\'', start) - start);
  };
  // As 32 unsigned bits -255 is 4294967296 - 255 = 4294967041, or ffffff01 in hexadecimal. Formats
  // fall back when printf would misread the argument: "%s" expects a pointer, "%*d" a second
  // argument, "%lld" 64 bits, and "%n" would write to memory. "%100d" shows that the width is
  // limited too, and "%%d" contains no conversion at all.
  const std::pair<const char*, const char*> integers[] = {
      {"%d", "-255"},      {"%5d", " -255"},     {"%-6i|", "-255  |"},  {"%ld", "-255"},
      {"%I32d", "-255"},   {"%x", "ffffff01"},   {"0x%08X", "0xFFFFFF01"}, {"%u", "4294967041"},
      {"100%% %+d", "100% -255"},
      // Not one integer conversion: the default.
      {"%f", "-255"},      {"%s", "-255"},       {"%d %d", "-255"},     {"%n", "-255"},
      {"%*d", "-255"},     {"%I64d", "-255"},    {"%lld", "-255"},      {"%100d", "-255"},
      {"%%d", "-255"},     {"text", "-255"},     {"%", "-255"},         {"", "-255"},
      {"%#d", "-255"},     {"%#x", "0xffffff01"},
  };
  for (const auto& [format, expected] : integers) {
    SCOPED_TRACE(format);
    EXPECT_EQ(valueText(int32_t{-255}, format), expected);
  }
  // Text around the single conversion is kept, as in "+0.10 V". The "L" of "%Lf" is accepted
  // although the value is a double, so it must not reach printf as a long double. Two conversions
  // or a precision of 100 lead to the default, whose 15 digits print 0.1 without its binary
  // rounding error.
  const std::pair<const char*, const char*> reals[] = {
      {"%.15g", "0.1"},   {"%0.15lg", "0.1"},  {"%Lf", "0.100000"}, {"%.3e", "1.000e-01"},
      {"%+.2f V", "+0.10 V"},
      {"%d", "0.1"},      {"%s", "0.1"},       {"%.3f%.3f", "0.1"}, {"%.100f", "0.1"},
  };
  for (const auto& [format, expected] : reals) {
    SCOPED_TRACE(format);
    EXPECT_EQ(valueText(0.1, format), expected);
  }
}

TEST_F(ErrorReporterTest, InvalidValueNumbersIgnoreTheHostLocale) {
  // Must be in place while the report is formatted: printf takes its decimal sign from the current
  // locale and would write "2,5".
  DecimalCommaLocale locale;
  // A host need not have such a locale installed, and without one there is nothing to test.
  if (!locale) GTEST_SKIP() << DecimalCommaLocale::kMissing;
  reporter.ReportInvalidValue("m", "p", 2.5, "%.15g", "");
  EXPECT_EQ(TakeError().description, "Quvelle: Invalid value '2.5' for method 'm', parameter 'p'.");
}

}  // namespace
