// A meter set to several readings per trigger answers READ? and FETC? with all of them: Read and Fetch give
// the first, and the readings left over never answer a later call.
#include "meter_fixture.h"

namespace e2e {
namespace {

using support::PrintTo;  // the table cases print as their names

// One call that reads a number from the meter, as a real.
using NumberCall = HRESULT (*)(const Faces& f, double* value);

struct Call {
  const char* name;
  NumberCall call;
  double value;  // what the meter answers, with 3 triggers of 2 readings
};

const Call kTakingCalls[] = {
    {"Read", [](const Faces& f, double* value) { return f.root->Read(value); }, kDCVoltageReading},
    {"InitiateThenFetch",
     [](const Faces& f, double* value) {
       const HRESULT hr = f.root->Initiate();
       return FAILED(hr) ? hr : f.root->Fetch(value);
     },
     kDCVoltageReading},
};

// A count of IQuvelleTrigger, as a real.
template <HRESULT (IQuvelleTrigger::*get)(LONG*)>
HRESULT TriggerCount(const Faces& f, double* value) {
  LONG count = -1;
  const HRESULT hr = (f.trigger.get()->*get)(&count);
  *value = count;
  return hr;
}

// Calls unrelated to the readings, each with its own reply; the last one takes a single reading.
const Call kLaterCalls[] = {
    {"TriggerCount", TriggerCount<&IQuvelleTrigger::get_Count>, 3},
    {"ConfiguredRange",
     [](const Faces& f, double* value) {
       QuvelleFunctionEnum function = QuvelleFunctionPeriod;
       double resolution = 0;
       return f.root->GetConfiguration(&function, value, &resolution);
     },
     10.0},
    {"SampleCount", TriggerCount<&IQuvelleTrigger::get_SampleCount>, 2},
    {"MeasureResistance", [](const Faces& f, double* value) { return f.measure->ResistanceAuto(value); },
     kResistanceReading},
};

class SeveralReadings : public MeterTestOf<testing::TestWithParam<Call>> {};

TEST_P(SeveralReadings, GiveTheFirstAndNeverAnswerALaterCall) {
  ASSERT_HR(InitializeOnMeter(), S_OK) << TakeError().description;
  for (const Call& later : kLaterCalls) {
    SCOPED_TRACE(later.name);
    ASSERT_HR(faces.trigger->put_Count(3), S_OK);
    ASSERT_HR(faces.trigger->put_SampleCount(2), S_OK);
    double value = -1;
    EXPECT_HR(GetParam().call(faces, &value), S_OK) << TakeError().description;
    EXPECT_DOUBLE_EQ(value, GetParam().value);
    value = -1;
    EXPECT_HR(later.call(faces, &value), S_OK) << TakeError().description;
    EXPECT_DOUBLE_EQ(value, later.value);
  }
  EXPECT_EQ(meter.Settings().triggerCount, 1) << "the measure query takes one reading";
}

INSTANTIATE_TEST_SUITE_P(Roads, SeveralReadings, testing::ValuesIn(kTakingCalls),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
