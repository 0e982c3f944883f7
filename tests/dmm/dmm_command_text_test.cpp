// The command text and reply format of every own-interface method that talks to the meter. In simulation
// nothing is sent (and a numbers-only command is not even formatted), so the text is read here as the
// command step makes it: the method's template from the command table, formatted with the method's
// arguments against the driver's enumeration formatter, under the method's call context.
#include <algorithm>
#include <cstdio>

#include "dmm_method_calls.h"

namespace {

// The status expected when a value has no word. The literal does not fit a signed 32-bit integer,
// hence the cast; its top bit is set, so FAILED holds for it.
constexpr HRESULT kInvalidValue = static_cast<HRESULT>(0x80047010);

// Sets only the two doubles, Range first and then Resolution, which come out as "10,0.001" in the
// commands below. The integer and the flag keep the defaults of Inputs.
const Inputs kRangeResolution{{10.0, 0.001}};

// One expected row: the method, its arguments, the exact text to send and the format for reading
// the answer. Empty inputs mean the defaults of Inputs, not zeros, which makes no difference to a
// method without input parameters. An empty reply marks a command that pushes no reply format.
struct CommandCase {
  const char* interfaceName;
  const char* methodName;
  Inputs inputs;
  const char* command;
  const char* reply;
};

// In the order of the method table.
const CommandCase kCommands[] = {
    {"IQuvelle", "Fetch", {}, "FETC?", "%lf"},
    {"IQuvelle", "GetConfiguration", {}, "CONF?", "%{QuvelleFunctionEnum}[^\n], %lf, %lf"},
    {"IQuvelle", "Initiate", {}, "INIT", ""},
    {"IQuvelle", "Read", {}, "READ?", "%lf"},
    {"IQuvelle", "Abort", {}, "ABOR", ""},
    {"IQuvelle", "get_Function", {}, "FUNC?", "%{QuvelleFunctionEnum}[^\n]"},
    {"IQuvelle", "put_Function", Value(QuvelleFunctionACVoltage), "FUNC \"VOLT:AC\"", ""},
    {"IQuvelle", "get_Function2", {}, "FUNC2?", "%{QuvelleFunctionEnum}[^\n]"},
    {"IQuvelle", "put_Function2", Value(QuvelleFunctionACVoltage), "FUNC2 \"VOLT:AC\"", ""},
    {"IQuvelleConfigure", "Capacitance", kRangeResolution, "CONF:CAP 10,0.001", ""},
    {"IQuvelleConfigure", "CapacitanceAuto", {}, "CONF:CAP", ""},
    {"IQuvelleConfigure", "Continuity", {}, "CONF:CONT", ""},
    {"IQuvelleConfigure", "Diode", {}, "CONF:DIOD", ""},
    {"IQuvelleConfigure", "Frequency", kRangeResolution, "CONF:FREQ 10,0.001", ""},
    {"IQuvelleConfigure", "FrequencyAuto", {}, "CONF:FREQ", ""},
    {"IQuvelleConfigure", "FResistance", kRangeResolution, "CONF:FRES 10,0.001", ""},
    {"IQuvelleConfigure", "FResistanceAuto", {}, "CONF:FRES", ""},
    {"IQuvelleConfigure", "Period", kRangeResolution, "CONF:PER 10,0.001", ""},
    {"IQuvelleConfigure", "PeriodAuto", {}, "CONF:PER", ""},
    {"IQuvelleConfigure", "Resistance", kRangeResolution, "CONF:RES 10,0.001", ""},
    {"IQuvelleConfigure", "ResistanceAuto", {}, "CONF:RES", ""},
    {"IQuvelleConfigure", "TCouple", {}, "CONF:TCO", ""},
    {"IQuvelleConfigure", "Temperture", {}, "CONF:TEMP", ""},
    {"IQuvelleConfigureCurrent", "AC", kRangeResolution, "CONF:CURR:AC 10,0.001", ""},
    {"IQuvelleConfigureCurrent", "ACAuto", {}, "CONF:CURR:AC", ""},
    {"IQuvelleConfigureCurrent", "DC", kRangeResolution, "CONF:CURR:DC 10,0.001", ""},
    {"IQuvelleConfigureCurrent", "DCAuto", {}, "CONF:CURR:DC", ""},
    {"IQuvelleConfigureVoltage", "DC", kRangeResolution, "CONF:VOLT:DC 10,0.001", ""},
    {"IQuvelleConfigureVoltage", "AC", kRangeResolution, "CONF:VOLT:AC 10,0.001", ""},
    {"IQuvelleConfigureVoltage", "DCAuto", {}, "CONF:VOLT:DC", ""},
    {"IQuvelleConfigureVoltage", "ACAuto", {}, "CONF:VOLT:AC", ""},
    {"IQuvelleConfigureVoltage", "DCRatio", kRangeResolution, "CONF:VOLT:DC:RAT 10,0.001", ""},
    {"IQuvelleConfigureVoltage", "DCRatioAuto", {}, "CONF:VOLT:DC:RAT", ""},
    {"IQuvelleTrigger", "get_Count", {}, "TRIG:COUN?", "%d"},
    {"IQuvelleTrigger", "put_Count", Value(10), "TRIG:COUN 10", ""},
    {"IQuvelleTrigger", "get_Delay", {}, "TRIG:DEL?", "%lf"},
    {"IQuvelleTrigger", "put_Delay", Value(0.5), "TRIG:DEL 0.5", ""},
    {"IQuvelleTrigger", "get_DelayAuto", {}, "TRIG:DEL:AUTO?", "%{VARIANT_BOOL}[^\n]"},
    {"IQuvelleTrigger", "put_DelayAuto", Value(VARIANT_TRUE), "TRIG:DEL:AUTO 1", ""},
    {"IQuvelleTrigger", "get_SampleCount", {}, "SAMP:COUN?", "%d"},
    {"IQuvelleTrigger", "put_SampleCount", Value(3), "SAMP:COUN 3", ""},
    {"IQuvelleTrigger", "get_Source", {}, "TRIG:SOUR?", "%{QuvelleTriggerSourceEnum}[^\n]"},
    {"IQuvelleTrigger", "put_Source", Value(QuvelleTriggerSourceExternal), "TRIG:SOUR EXT", ""},
    {"IQuvelleMeasure", "Capacitance", kRangeResolution, "MEAS:CAP? 10,0.001", "%lf"},
    {"IQuvelleMeasure", "CapacitanceAuto", {}, "MEAS:CAP?", "%lf"},
    {"IQuvelleMeasure", "Continuity", {}, "MEAS:CONT?", "%lf"},
    {"IQuvelleMeasure", "Diode", {}, "MEAS:DIOD?", "%lf"},
    {"IQuvelleMeasure", "Frequency", kRangeResolution, "MEAS:FREQ? 10,0.001", "%lf"},
    {"IQuvelleMeasure", "FrequencyAuto", {}, "MEAS:FREQ?", "%lf"},
    {"IQuvelleMeasure", "FResistance", kRangeResolution, "MEAS:FRES? 10,0.001", "%lf"},
    {"IQuvelleMeasure", "FResistanceAuto", {}, "MEAS:FRES?", "%lf"},
    {"IQuvelleMeasure", "Period", {{1, 0.0001}}, "MEAS:PER? 1,0.0001", "%lf"},
    {"IQuvelleMeasure", "PeriodAuto", {}, "MEAS:PER?", "%lf"},
    {"IQuvelleMeasure", "Resistance", {{1000, 0.1}}, "MEAS:RES? 1000,0.1", "%lf"},
    {"IQuvelleMeasure", "ResistanceAuto", {}, "MEAS:RES?", "%lf"},
    {"IQuvelleMeasure", "TCouple", {}, "MEAS:TCO?", "%lf"},
    {"IQuvelleMeasure", "Temperture", {}, "MEAS:TEMP?", "%lf"},
    {"IQuvelleMeasureCurrent", "AC", kRangeResolution, "MEAS:CURR:AC? 10,0.001", "%lf"},
    {"IQuvelleMeasureCurrent", "ACAuto", {}, "MEAS:CURR:AC?", "%lf"},
    {"IQuvelleMeasureCurrent", "DC", kRangeResolution, "MEAS:CURR:DC? 10,0.001", "%lf"},
    {"IQuvelleMeasureCurrent", "DCAuto", {}, "MEAS:CURR:DC?", "%lf"},
    {"IQuvelleMeasureVoltage", "AC", kRangeResolution, "MEAS:VOLT:AC? 10,0.001", "%lf"},
    {"IQuvelleMeasureVoltage", "ACAuto", {}, "MEAS:VOLT:AC?", "%lf"},
    {"IQuvelleMeasureVoltage", "DC", kRangeResolution, "MEAS:VOLT:DC? 10,0.001", "%lf"},
    {"IQuvelleMeasureVoltage", "DCAuto", {}, "MEAS:VOLT:DC?", "%lf"},
    {"IQuvelleMeasureVoltage", "DCRatio", kRangeResolution, "MEAS:VOLT:DC:RAT? 10,0.001", "%lf"},
    {"IQuvelleMeasureVoltage", "DCRatioAuto", {}, "MEAS:VOLT:DC:RAT?", "%lf"},
};

// Gives each test an initialized driver and a short way to format one method's command by name.
// The tests compare the text and status that come back, so none of them needs a meter to answer.
class DmmCommandText : public DriverTest {
 protected:
  // The base fixture is set up before Initialize is called. A fatal failure here makes gtest skip
  // the test body, so no test formats against a driver that did not initialize.
  void SetUp() override {
    DriverTest::SetUp();
    ASSERT_HR(Initialize(), S_OK);
  }
  // A name that is not in the method table adds a test failure and falls back to the first row, so
  // after a misspelled name the text comparisons that follow are about a different method.
  FormattedCommand Format(std::string_view interfaceName, std::string_view methodName, const Inputs& inputs) {
    return FormatCommand(driver, FindMethod(interfaceName, methodName), inputs);
  }
};

// Holds the list above and the method table together in both directions: a method that gains or
// loses a command fails here until kCommands agrees.
TEST_F(DmmCommandText, EveryOwnMethodButTheChildGettersHasOneCommand) {
  std::vector<std::string> withCommand;
  for (const MethodCase* method : MethodsOf(OwnInstrumentMethod, DirectIoMethod, DmmClassMethod)) {
    // Only hasCommand matters here. FormatCommand sets it before it formats, so a put still counts
    // as having a command even if its default argument, such as 10 for an enumeration, has no
    // word.
    const FormattedCommand formatted = FormatCommand(driver, *method, {});
    if (formatted.hasCommand) withCommand.push_back(method->Name());
    // Direct I/O and class methods are walked too, to prove that they have no command of their
    // own; among the rest, only the methods that hand out an interface may lack one.
    EXPECT_EQ(formatted.hasCommand, OwnInstrumentMethod(*method) && !method->handsOutInterface) << method->Name();
  }
  std::vector<std::string> listed;
  for (const CommandCase& command : kCommands)
    listed.push_back(std::string(command.interfaceName) + "::" + command.methodName);
  // Comparing whole vectors also checks the order, so a new row in kCommands must stand where the
  // method stands in the method table. A missing or doubled row fails as well.
  EXPECT_EQ(withCommand, listed);
}

// The reply is copied from the command table before formatting starts, so a wrong reply format is
// reported separately from a wrong text or status.
TEST_F(DmmCommandText, EachMethodFormatsItsCommandAndPushesItsReplyFormat) {
  for (const CommandCase& command : kCommands) {
    SCOPED_TRACE(std::string(command.interfaceName) + "::" + command.methodName);
    const FormattedCommand formatted = Format(command.interfaceName, command.methodName, command.inputs);
    EXPECT_HR(formatted.hr, S_OK);
    EXPECT_EQ(formatted.text, command.command);
    EXPECT_EQ(formatted.reply, command.reply);
  }
}

// Range and Resolution go out as "%.15g" does in the C library, Range first, one comma, no blank.
TEST_F(DmmCommandText, RangeAndResolutionAreWrittenWithFifteenSignificantDigits) {
  // The pairs cover rounding, signs and the change of notation. With 15 digits 0.1 + 0.2 is
  // written as 0.3, 1.0 / 3 as 0.333333333333333 and negative zero as -0. 0.000123 stays in plain
  // notation, while 1e15 already becomes 1e+15, because its exponent reaches the precision.
  const std::pair<double, double> values[] = {{10, 0.001},       {-1, 0},          {1.0 / 3, 0.1 + 0.2},
                                              {1e300, 1e-300},   {-0.0, 100},      {123456789012345678.0, 2.5e-7},
                                              {0.000123, 1e15},  {1e16, 99999.5}};
  for (const auto& [range, resolution] : values) {
    // Large enough for any pair: the prefix takes 13 characters, a finite number in this format at
    // most 22, and the comma and the end mark one each, 59 in all.
    char expected[128];
    std::snprintf(expected, sizeof expected, "CONF:VOLT:DC %.15g,%.15g", range, resolution);
    SCOPED_TRACE(expected);
    const FormattedCommand formatted = Format("IQuvelleConfigureVoltage", "DC", Inputs{{range, resolution}});
    EXPECT_HR(formatted.hr, S_OK);
    EXPECT_EQ(formatted.text, expected);
  }
  // A single double follows the same rule as a pair. Value puts 1.0 / 3 in the first double, which
  // put_Delay takes, so the expected text is TRIG:DEL 0.333333333333333.
  char delay[64];
  std::snprintf(delay, sizeof delay, "TRIG:DEL %.15g", 1.0 / 3);
  EXPECT_EQ(Format("IQuvelleTrigger", "put_Delay", Value(1.0 / 3)).text, delay);
}

TEST_F(DmmCommandText, EnumerationWordsAreQuotedOnlyForTheFunctionProperties) {
  const char* const kFunctionWords[] = {"DIOD", "VOLT", "VOLT:AC", "CURR", "CURR:AC", "RES", "CONT",
                                        "VOLT:RAT", "FRES", "FREQ", "PER", "TEMP", "TCO"};
  // The value is also the index of its word, and 13 is the number of words. Value 2, for example,
  // must give FUNC "VOLT:AC" and FUNC2 "VOLT:AC", quotes included.
  for (int value = 0; value < 13; ++value) {
    SCOPED_TRACE(value);
    const std::string quoted = std::string("\"") + kFunctionWords[value] + "\"";
    EXPECT_EQ(Format("IQuvelle", "put_Function", Value(value)).text, "FUNC " + quoted);
    EXPECT_EQ(Format("IQuvelle", "put_Function2", Value(value)).text, "FUNC2 " + quoted);
  }
  const char* const kSourceWords[] = {"BUS", "IMM", "EXT"};
  // Trigger sources go out bare: value 2 gives TRIG:SOUR EXT.
  for (int value = 0; value < 3; ++value) {
    EXPECT_EQ(Format("IQuvelleTrigger", "put_Source", Value(value)).text,
              std::string("TRIG:SOUR ") + kSourceWords[value]);
  }
  // VARIANT_TRUE is -1, yet both it and a plain 1 must be sent as 1. Value carries them through a
  // double and an integer back to VARIANT_BOOL without changing them.
  const std::pair<VARIANT_BOOL, const char*> kSwitchWords[] = {{VARIANT_TRUE, "1"}, {1, "1"}, {VARIANT_FALSE, "0"}};
  for (const auto& [value, word] : kSwitchWords)
    EXPECT_EQ(Format("IQuvelleTrigger", "put_DelayAuto", Value(value)).text, std::string("TRIG:DEL:AUTO ") + word);
}

// Outside simulation a put of a value without a word fails while formatting, before anything is sent
// (in simulation the cache stores it unchecked).
TEST_F(DmmCommandText, ValueWithoutAWordFailsWhileFormatting) {
  // The rows probe the edges of each word list: -1 lies just below the functions, 13 and 3 are the
  // first values past the functions and the sources, and 99 and 7 lie further out. For the switch,
  // being nonzero is not enough: 5 is refused, although 1 and -1 both count as on.
  const struct {
    const char* interfaceName;
    const char* methodName;
    int value;
  } kNoWord[] = {{"IQuvelle", "put_Function", 99},       {"IQuvelle", "put_Function", -1},
                 {"IQuvelle", "put_Function", 13},       {"IQuvelle", "put_Function2", 99},
                 {"IQuvelleTrigger", "put_Source", 7},   {"IQuvelleTrigger", "put_Source", 3},
                 {"IQuvelleTrigger", "put_DelayAuto", 5}};
  for (const auto& [interfaceName, methodName, value] : kNoWord) {
    SCOPED_TRACE(std::string(methodName) + " " + std::to_string(value));
    // Formatting comes first because it leaves the error object that TakeError then reads. The
    // message names the method with its put_ prefix but without the interface, so value 7 for the
    // source gives: Quvelle: Invalid value '7' for method 'put_Source', parameter 'nVal'.
    EXPECT_EQ(Format(interfaceName, methodName, Value(value)).hr, kInvalidValue);
    EXPECT_EQ(TakeError().description, "Quvelle: Invalid value '" + std::to_string(value) + "' for method '" +
                                           methodName + "', parameter 'nVal'.");
  }
}

}  // namespace
