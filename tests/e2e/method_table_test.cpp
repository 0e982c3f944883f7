// Every own-interface method that talks to the meter, on the wire: the line(s) the meter receives and the
// value the method makes of the meter's reply. Each row runs on a freshly reset meter, once without and once
// with instrument status checking, which adds exactly one "*ESR?" after the method's own exchange.
#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "meter_fixture.h"

namespace e2e {
namespace {

using support::PrintTo;  // the table cases print as their names

using Outputs = std::array<double, 3>;

// One row of the table below, tied to no session: call gets the interfaces as an argument, so the
// same row can run against the fresh driver object and meter that each test builds. To cover
// another method, add a row; the test body needs no change as long as the method gives at most
// three outputs.
struct MethodCase {
  // Becomes part of the test's name, so it has to be unique in the table and hold only letters,
  // digits and underscores, as googletest requires.
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything: arguments such
  // as range and resolution are written into each lambda, and the matching text into commands. A
  // setting or configuring row leaves out untouched.
  HRESULT (*call)(const Faces& f, Outputs* out);
  // The exact text of each line, without its line end and in the order sent. Numbers stand as the
  // driver formats them, so an argument of 1e-6 is expected as "1e-06" and 1e6 as "1000000". The
  // "*ESR?" of status checking does not belong here, because the test appends it.
  std::vector<std::string> commands;
  // Empty for a method that reads nothing back, which makes the test skip the comparison of
  // outputs. It must not hold more entries than Outputs has slots, since the test uses its indexes
  // on both.
  std::vector<double> values;  // the outputs a query gives, in declaration order
};

// A getter of an integer, enumeration or VARIANT_BOOL property, its value widened.
template <class I, class T>
HRESULT Get(I* face, HRESULT (I::*getter)(T*), Outputs* out) {
  // T is deduced from the getter's signature, so one helper serves LONG, enumeration and
  // VARIANT_BOOL properties. The zero start gives the conversion below a defined value even when a
  // failing getter writes nothing.
  T value{};
  // The caller names the getter as a member pointer, and the virtual call still goes through the
  // interface. A VARIANT_BOOL widens with its sign: VARIANT_TRUE is -1, so get_DelayAuto leaves
  // -1.0 in the first slot, and the table's VARIANT_TRUE converts to the same -1.0.
  const HRESULT hr = (face->*getter)(&value);
  (*out)[0] = static_cast<double>(value);
  return hr;
}

// A function of its own because the method mixes types: the enumeration needs a local variable
// before it can be widened into slot 0, while range and resolution are doubles already and go
// straight into slots 1 and 2. On a reset meter the slots end as DC volts, 10 and 3e-6.
HRESULT GetConfiguration(const Faces& f, Outputs* out) {
  // Starts at a function the row does not expect, so a call that reports success without writing
  // its output fails the comparison.
  QuvelleFunctionEnum function = QuvelleFunctionDiode;
  const HRESULT hr = f.root->GetConfiguration(&function, &(*out)[1], &(*out)[2]);
  (*out)[0] = function;
  return hr;
}

// The values a reset meter answers with: DC volts, range 10 and resolution 3e-6, one trigger and one sample,
// immediate trigger, automatic delay; each function has its own reading.
const MethodCase kMethods[] = {
    {"Fetch", [](const Faces& f, Outputs* o) { return f.root->Fetch(&(*o)[0]); }, {"FETC?"}, {3.3}},
    {"Read", [](const Faces& f, Outputs* o) { return f.root->Read(&(*o)[0]); }, {"READ?"}, {3.3}},
    {"Initiate", [](const Faces& f, Outputs*) { return f.root->Initiate(); }, {"INIT"}, {}},
    {"Abort", [](const Faces& f, Outputs*) { return f.root->Abort(); }, {"ABOR"}, {}},
    {"GetConfiguration", GetConfiguration, {"CONF?"}, {QuvelleFunctionDCVoltage, 10, 3e-6}},
    {"get_Function", [](const Faces& f, Outputs* o) { return Get(f.root.get(), &IQuvelle::get_Function, o); },
     {"FUNC?"}, {QuvelleFunctionDCVoltage}},
    {"put_Function", [](const Faces& f, Outputs*) { return f.root->put_Function(QuvelleFunctionACVoltage); },
     {"FUNC \"VOLT:AC\""}, {}},
    {"get_Function2", [](const Faces& f, Outputs* o) { return Get(f.root.get(), &IQuvelle::get_Function2, o); },
     {"FUNC2?"}, {QuvelleFunctionDCVoltage}},
    {"put_Function2", [](const Faces& f, Outputs*) { return f.root->put_Function2(QuvelleFunctionFResistance); },
     {"FUNC2 \"FRES\""}, {}},

    {"Configure_Capacitance", [](const Faces& f, Outputs*) { return f.configure->Capacitance(1e-6, 1e-9); },
     {"CONF:CAP 1e-06,1e-09"}, {}},
    {"Configure_CapacitanceAuto", [](const Faces& f, Outputs*) { return f.configure->CapacitanceAuto(); },
     {"CONF:CAP"}, {}},
    {"Configure_Continuity", [](const Faces& f, Outputs*) { return f.configure->Continuity(); }, {"CONF:CONT"}, {}},
    {"Configure_Diode", [](const Faces& f, Outputs*) { return f.configure->Diode(); }, {"CONF:DIOD"}, {}},
    {"Configure_Frequency", [](const Faces& f, Outputs*) { return f.configure->Frequency(1000, 0.01); },
     {"CONF:FREQ 1000,0.01"}, {}},
    {"Configure_FrequencyAuto", [](const Faces& f, Outputs*) { return f.configure->FrequencyAuto(); },
     {"CONF:FREQ"}, {}},
    {"Configure_FResistance", [](const Faces& f, Outputs*) { return f.configure->FResistance(1000, 0.1); },
     {"CONF:FRES 1000,0.1"}, {}},
    {"Configure_FResistanceAuto", [](const Faces& f, Outputs*) { return f.configure->FResistanceAuto(); },
     {"CONF:FRES"}, {}},
    {"Configure_Period", [](const Faces& f, Outputs*) { return f.configure->Period(1, 0.0001); },
     {"CONF:PER 1,0.0001"}, {}},
    {"Configure_PeriodAuto", [](const Faces& f, Outputs*) { return f.configure->PeriodAuto(); }, {"CONF:PER"}, {}},
    {"Configure_Resistance", [](const Faces& f, Outputs*) { return f.configure->Resistance(1e6, 0.5); },
     {"CONF:RES 1000000,0.5"}, {}},
    {"Configure_ResistanceAuto", [](const Faces& f, Outputs*) { return f.configure->ResistanceAuto(); },
     {"CONF:RES"}, {}},
    {"Configure_TCouple", [](const Faces& f, Outputs*) { return f.configure->TCouple(); }, {"CONF:TCO"}, {}},
    {"Configure_Temperture", [](const Faces& f, Outputs*) { return f.configure->Temperture(); }, {"CONF:TEMP"}, {}},
    {"ConfigureCurrent_AC", [](const Faces& f, Outputs*) { return f.configureCurrent->AC(1, 1e-5); },
     {"CONF:CURR:AC 1,1e-05"}, {}},
    {"ConfigureCurrent_ACAuto", [](const Faces& f, Outputs*) { return f.configureCurrent->ACAuto(); },
     {"CONF:CURR:AC"}, {}},
    {"ConfigureCurrent_DC", [](const Faces& f, Outputs*) { return f.configureCurrent->DC(3, 1e-6); },
     {"CONF:CURR:DC 3,1e-06"}, {}},
    {"ConfigureCurrent_DCAuto", [](const Faces& f, Outputs*) { return f.configureCurrent->DCAuto(); },
     {"CONF:CURR:DC"}, {}},
    {"ConfigureVoltage_DC", [](const Faces& f, Outputs*) { return f.configureVoltage->DC(10, 0.001); },
     {"CONF:VOLT:DC 10,0.001"}, {}},
    {"ConfigureVoltage_AC", [](const Faces& f, Outputs*) { return f.configureVoltage->AC(100, 1e-5); },
     {"CONF:VOLT:AC 100,1e-05"}, {}},
    {"ConfigureVoltage_DCAuto", [](const Faces& f, Outputs*) { return f.configureVoltage->DCAuto(); },
     {"CONF:VOLT:DC"}, {}},
    {"ConfigureVoltage_ACAuto", [](const Faces& f, Outputs*) { return f.configureVoltage->ACAuto(); },
     {"CONF:VOLT:AC"}, {}},
    {"ConfigureVoltage_DCRatio", [](const Faces& f, Outputs*) { return f.configureVoltage->DCRatio(1, 0.25); },
     {"CONF:VOLT:DC:RAT 1,0.25"}, {}},
    {"ConfigureVoltage_DCRatioAuto", [](const Faces& f, Outputs*) { return f.configureVoltage->DCRatioAuto(); },
     {"CONF:VOLT:DC:RAT"}, {}},

    {"Trigger_get_Count", [](const Faces& f, Outputs* o) { return Get(f.trigger.get(), &IQuvelleTrigger::get_Count, o); },
     {"TRIG:COUN?"}, {1}},
    {"Trigger_put_Count", [](const Faces& f, Outputs*) { return f.trigger->put_Count(10); }, {"TRIG:COUN 10"}, {}},
    {"Trigger_get_Delay", [](const Faces& f, Outputs* o) { return f.trigger->get_Delay(&(*o)[0]); }, {"TRIG:DEL?"},
     {0}},
    {"Trigger_put_Delay", [](const Faces& f, Outputs*) { return f.trigger->put_Delay(0.5); }, {"TRIG:DEL 0.5"}, {}},
    {"Trigger_get_DelayAuto",
     [](const Faces& f, Outputs* o) { return Get(f.trigger.get(), &IQuvelleTrigger::get_DelayAuto, o); },
     {"TRIG:DEL:AUTO?"}, {VARIANT_TRUE}},
    {"Trigger_put_DelayAuto", [](const Faces& f, Outputs*) { return f.trigger->put_DelayAuto(VARIANT_FALSE); },
     {"TRIG:DEL:AUTO 0"}, {}},
    {"Trigger_get_SampleCount",
     [](const Faces& f, Outputs* o) { return Get(f.trigger.get(), &IQuvelleTrigger::get_SampleCount, o); },
     {"SAMP:COUN?"}, {1}},
    {"Trigger_put_SampleCount", [](const Faces& f, Outputs*) { return f.trigger->put_SampleCount(3); },
     {"SAMP:COUN 3"}, {}},
    {"Trigger_get_Source",
     [](const Faces& f, Outputs* o) { return Get(f.trigger.get(), &IQuvelleTrigger::get_Source, o); },
     {"TRIG:SOUR?"}, {QuvelleTriggerSourceImmediate}},
    {"Trigger_put_Source",
     [](const Faces& f, Outputs*) { return f.trigger->put_Source(QuvelleTriggerSourceExternal); },
     {"TRIG:SOUR EXT"}, {}},

    {"Measure_Capacitance", [](const Faces& f, Outputs* o) { return f.measure->Capacitance(1e-6, 1e-9, &(*o)[0]); },
     {"MEAS:CAP? 1e-06,1e-09"}, {4.7e-7}},
    {"Measure_CapacitanceAuto", [](const Faces& f, Outputs* o) { return f.measure->CapacitanceAuto(&(*o)[0]); },
     {"MEAS:CAP?"}, {4.7e-7}},
    {"Measure_Continuity", [](const Faces& f, Outputs* o) { return f.measure->Continuity(&(*o)[0]); },
     {"MEAS:CONT?"}, {0.2}},
    {"Measure_Diode", [](const Faces& f, Outputs* o) { return f.measure->Diode(&(*o)[0]); }, {"MEAS:DIOD?"}, {0.62}},
    {"Measure_Frequency", [](const Faces& f, Outputs* o) { return f.measure->Frequency(1000, 0.01, &(*o)[0]); },
     {"MEAS:FREQ? 1000,0.01"}, {50}},
    {"Measure_FrequencyAuto", [](const Faces& f, Outputs* o) { return f.measure->FrequencyAuto(&(*o)[0]); },
     {"MEAS:FREQ?"}, {50}},
    {"Measure_FResistance", [](const Faces& f, Outputs* o) { return f.measure->FResistance(1000, 0.1, &(*o)[0]); },
     {"MEAS:FRES? 1000,0.1"}, {99.95}},
    {"Measure_FResistanceAuto", [](const Faces& f, Outputs* o) { return f.measure->FResistanceAuto(&(*o)[0]); },
     {"MEAS:FRES?"}, {99.95}},
    {"Measure_Period", [](const Faces& f, Outputs* o) { return f.measure->Period(1, 0.0001, &(*o)[0]); },
     {"MEAS:PER? 1,0.0001"}, {0.02}},
    {"Measure_PeriodAuto", [](const Faces& f, Outputs* o) { return f.measure->PeriodAuto(&(*o)[0]); },
     {"MEAS:PER?"}, {0.02}},
    {"Measure_Resistance", [](const Faces& f, Outputs* o) { return f.measure->Resistance(1000, 0.1, &(*o)[0]); },
     {"MEAS:RES? 1000,0.1"}, {1500}},
    {"Measure_ResistanceAuto", [](const Faces& f, Outputs* o) { return f.measure->ResistanceAuto(&(*o)[0]); },
     {"MEAS:RES?"}, {1500}},
    {"Measure_TCouple", [](const Faces& f, Outputs* o) { return f.measure->TCouple(&(*o)[0]); }, {"MEAS:TCO?"},
     {23.5}},
    {"Measure_Temperture", [](const Faces& f, Outputs* o) { return f.measure->Temperture(&(*o)[0]); },
     {"MEAS:TEMP?"}, {24}},
    {"MeasureCurrent_AC", [](const Faces& f, Outputs* o) { return f.measureCurrent->AC(1, 1e-5, &(*o)[0]); },
     {"MEAS:CURR:AC? 1,1e-05"}, {0.025}},
    {"MeasureCurrent_ACAuto", [](const Faces& f, Outputs* o) { return f.measureCurrent->ACAuto(&(*o)[0]); },
     {"MEAS:CURR:AC?"}, {0.025}},
    {"MeasureCurrent_DC", [](const Faces& f, Outputs* o) { return f.measureCurrent->DC(3, 1e-6, &(*o)[0]); },
     {"MEAS:CURR:DC? 3,1e-06"}, {0.015}},
    {"MeasureCurrent_DCAuto", [](const Faces& f, Outputs* o) { return f.measureCurrent->DCAuto(&(*o)[0]); },
     {"MEAS:CURR:DC?"}, {0.015}},
    {"MeasureVoltage_AC", [](const Faces& f, Outputs* o) { return f.measureVoltage->AC(100, 1e-5, &(*o)[0]); },
     {"MEAS:VOLT:AC? 100,1e-05"}, {230}},
    {"MeasureVoltage_ACAuto", [](const Faces& f, Outputs* o) { return f.measureVoltage->ACAuto(&(*o)[0]); },
     {"MEAS:VOLT:AC?"}, {230}},
    {"MeasureVoltage_DC", [](const Faces& f, Outputs* o) { return f.measureVoltage->DC(10, 0.001, &(*o)[0]); },
     {"MEAS:VOLT:DC? 10,0.001"}, {kDCVoltageReading}},
    {"MeasureVoltage_DCAuto", [](const Faces& f, Outputs* o) { return f.measureVoltage->DCAuto(&(*o)[0]); },
     {"MEAS:VOLT:DC?"}, {kDCVoltageReading}},
    {"MeasureVoltage_DCRatio", [](const Faces& f, Outputs* o) { return f.measureVoltage->DCRatio(1, 0.25, &(*o)[0]); },
     {"MEAS:VOLT:DC:RAT? 1,0.25"}, {0.5}},
    {"MeasureVoltage_DCRatioAuto", [](const Faces& f, Outputs* o) { return f.measureVoltage->DCRatioAuto(&(*o)[0]); },
     {"MEAS:VOLT:DC:RAT?"}, {0.5}},
};

// (row, instrument status checking on)
class MethodOnTheWire : public MeterTestOf<testing::TestWithParam<std::tuple<MethodCase, bool>>> {};

// The fixture builds a new emulator and a new driver object for every run, so a row that changes a
// setting, such as put_Count(10), cannot alter what a getter's row reads, and the rows may run in
// any order.
TEST_P(MethodOnTheWire, SendsItsCommandAndReadsItsReply) {
  // The names refer into the stored parameter, which outlives the test body, so the row is not
  // copied.
  const auto& [method, checkStatus] = GetParam();
  // Initialize is asked for a reset here, and the expected values of the table rest on that state.
  // An ASSERT, since nothing below means anything without a session.
  ASSERT_HR(InitializeOnMeter(checkStatus ? "QueryInstrStatus=true" : ""), S_OK);
  // Initialization sends lines of its own; they are dropped so that the comparison sees only what
  // the method sends.
  ForgetCommands();

  // Zeroed, so slots the method does not fill hold a defined value; they are not compared.
  Outputs outputs{};
  // An EXPECT, so that after a failed call the lines the meter received are still checked, which
  // tells a command that went out wrong from a reply that was read wrong.
  EXPECT_HR(method.call(faces, &outputs), S_OK) << TakeError().description;

  // A copy, because the row is const and the status query may have to be added.
  std::vector<std::string> expected = method.commands;
  // Last in the list, since the check follows the method's own exchange: Read expects "READ?"
  // alone without checking, and "READ?" then "*ESR?" with it.
  if (checkStatus) expected.push_back("*ESR?");
  // Waits for the expected number of lines first, because a command such as "INIT" has no reply
  // and its call can return before the meter has read the line. The whole list is compared, so a
  // missing, changed or reordered line fails.
  ExpectCommands(expected);
  // Bounded by the row's values, not by the three slots. The comparison allows a few units in the
  // last place, enough for rounding when the reply's decimal text is parsed.
  for (size_t i = 0; i < method.values.size(); ++i) EXPECT_DOUBLE_EQ(outputs[i], method.values[i]) << "output " << i;
}

// Combine pairs each row with false and with true, so one row makes two tests.
INSTANTIATE_TEST_SUITE_P(OwnInterfaces, MethodOnTheWire, testing::Combine(testing::ValuesIn(kMethods), testing::Bool()),
                         [](const testing::TestParamInfo<MethodOnTheWire::ParamType>& info) {
                           // The row Fetch gives the names "Fetch" and "Fetch_Polled"; the suffix
                           // keeps the two runs of a row apart, as names within a suite must
                           // differ. The first part is made a std::string because two character
                           // pointers cannot be added.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Polled" : "");
                         });

// The secondary function is read back from the meter as it was set, apart from the main one.
TEST_F(MeterTest, Function2ReadsBackWhatWasSetAndLeavesFunctionAlone) {
  // With the cache off, the getters have to ask the meter. A value remembered from the put would
  // satisfy the comparison without showing that the meter took the setting.
  ASSERT_HR(InitializeOnMeter("Cache=false"), S_OK);
  ForgetCommands();
  // Four-wire resistance differs from the DC volts that both functions have after a reset, so
  // reading it back can only come from this call.
  ASSERT_HR(faces.root->put_Function2(QuvelleFunctionFResistance), S_OK);
  // Both start at a value that neither check expects, so a getter that writes nothing is caught.
  QuvelleFunctionEnum function2 = QuvelleFunctionDiode, function = QuvelleFunctionDiode;
  EXPECT_HR(faces.root->get_Function2(&function2), S_OK) << TakeError().description;
  EXPECT_HR(faces.root->get_Function(&function), S_OK) << TakeError().description;
  EXPECT_EQ(function2, QuvelleFunctionFResistance);
  // Had the put reached the main function instead, this would read four-wire resistance.
  EXPECT_EQ(function, QuvelleFunctionDCVoltage);
  // Both queries must appear on the wire, each with its own header, which shows that neither
  // getter answered from memory or asked for the other function. No "*ESR?" is expected, as the
  // options do not turn status checking on.
  ExpectCommands({"FUNC2 \"FRES\"", "FUNC2?", "FUNC?"});
}

}  // namespace
}  // namespace e2e
