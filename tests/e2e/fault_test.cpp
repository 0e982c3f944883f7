// A meter that misbehaves: each fault gives its status within the I/O timeout, and the call after it reads
// its own reply, never bytes left over from the fault.
#include <gmock/gmock.h>

#include <thread>
#include <tuple>

#include "meter_fixture.h"

namespace e2e {
namespace {

using support::PrintTo;  // the table cases print as their names

using namespace std::chrono_literals;

constexpr LONG kIoTimeoutMs = 300;
// A failing call ends at the I/O timeout; this bound only tells a hang.
constexpr std::chrono::milliseconds kInTime = HangBound(std::chrono::milliseconds(kIoTimeoutMs));

struct Measurement {
  HRESULT hr = S_OK;
  double reading = -1;
  std::chrono::milliseconds elapsed{};
  std::string description;  // of the error object the call left
};

template <class Call>
Measurement Measure(Call&& call) {
  Measurement m;
  m.elapsed = Timed([&] { m.hr = call(&m.reading); });
  m.description = TakeError().description;
  return m;
}

Measurement MeasureDCVolts(const Faces& f) {
  return Measure([&](double* reading) { return f.measureVoltage->DC(10, 0.001, reading); });
}
Measurement MeasureResistance(const Faces& f) {
  return Measure([&](double* reading) { return f.measure->ResistanceAuto(reading); });
}

struct FaultCase {
  const char* name;
  Fault fault;
  HRESULT status;                    // of the measurement the fault strikes
  const char* description;           // how its error object's text begins
  bool owesReply;                    // the next call first gets back in step with the marker exchange
};

constexpr char kUnrecognizedReading[] =
    "Quvelle: Unexpected response from the instrument.\r\n"
    "Method IQuvelleMeasureVoltage.DC received unrecognized string '";

const FaultCase kFaults[] = {
    {"NoReply", Fault::NoReply(), kVisaTimeout, "Read from ", true},
    // Its reply arrives once the call has given up; the next call is made after that.
    {"LateReply", Fault::LateReply(600ms), kVisaTimeout, "Read from ", true},
    {"Garbage", Fault::GarbageReply(), kUnexpectedResponse, kUnrecognizedReading, false},
    // The reply itself is right; a second line follows it.
    {"StrayBytes", Fault::StrayBytes(), S_OK, "", false},
};

// (fault, instrument status checking on)
class MeterFault : public MeterTestOf<testing::TestWithParam<std::tuple<FaultCase, bool>>> {};

TEST_P(MeterFault, GivesItsStatusInTimeAndTheNextCallWorks) {
  const auto& [c, checkStatus] = GetParam();
  ASSERT_HR(InitializeOnMeter(checkStatus ? "QueryInstrStatus=true" : ""), S_OK) << TakeError().description;
  SetIoTimeout(kIoTimeoutMs);

  meter.InjectFault(c.fault);
  const Measurement struck = MeasureDCVolts(faces);
  EXPECT_HR(struck.hr, c.status);
  EXPECT_TRUE(struck.description.starts_with(c.description)) << struck.description;
  EXPECT_DOUBLE_EQ(struck.reading, c.status == S_OK ? kDCVoltageReading : 0.0);
  EXPECT_LT(struck.elapsed, kInTime);

  ASSERT_TRUE(meter.WaitForFaultDone(HangBound(1000ms))) << "the meter is done misbehaving";
  ForgetCommands();
  const Measurement next = MeasureResistance(faces);
  EXPECT_HR(next.hr, S_OK) << next.description;
  EXPECT_DOUBLE_EQ(next.reading, kResistanceReading);
  std::vector<std::string> expected{"MEAS:RES?"};
  if (c.owesReply) expected.insert(expected.begin(), "*IDN?;*IDN?");
  if (checkStatus) expected.push_back("*ESR?");
  ExpectCommands(expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, MeterFault, testing::Combine(testing::ValuesIn(kFaults), testing::Bool()),
                         [](const testing::TestParamInfo<MeterFault::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Polled" : "");
                         });

// One call of a driver road that reads a number from the meter's reply, with that number as a real.
using NumberCall = HRESULT (*)(const Faces& f, double* value);

HRESULT MeasureDC(const Faces& f, double* value) { return f.measureVoltage->DC(10, 0.001, value); }
HRESULT SelfTestResult(const Faces& f, double* value) {
  LONG result = -1;
  CComBSTR message;
  const HRESULT hr = f.utility->SelfTest(&result, &message);
  *value = result;
  return hr;
}
HRESULT TriggerCount(const Faces& f, double* value) {
  LONG count = -1;
  const HRESULT hr = f.trigger->get_Count(&count);
  *value = count;
  return hr;
}
HRESULT ConfiguredRange(const Faces& f, double* value) {
  QuvelleFunctionEnum function = QuvelleFunctionPeriod;
  double resolution = 0;
  return f.root->GetConfiguration(&function, value, &resolution);
}

struct ReplyFaultCase {
  const char* name;
  Fault fault;
  NumberCall call;
  HRESULT status;
  double value;             // of the faulted call when it succeeds
  const char* description;  // after the message text
  double next;              // the same call's value once the meter answers right again
};

constexpr char kUnexpected[] = "Quvelle: Unexpected response from the instrument.\r\n";

const ReplyFaultCase kReplyFaults[] = {
    {"GarbageReading", Fault::GarbageReply("#@!\n"), MeasureDC, kUnexpectedResponse, 0,
     "Method IQuvelleMeasureVoltage.DC received unrecognized string '#@!'.", kDCVoltageReading},
    // A long reply is named by its start.
    {"LongGarbageReading", Fault::GarbageReply(std::string(100, 'x') + "\n"), MeasureDC, kUnexpectedResponse, 0,
     "Method IQuvelleMeasureVoltage.DC received unrecognized string "
     "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...'.",
     kDCVoltageReading},
    {"FailToSelfTest", Fault::GarbageReply("FAIL\n"), SelfTestResult, kUnexpectedResponse, 0,
     "Method IIviDriverUtility.SelfTest received unrecognized string 'FAIL'.", 0},
    {"CountInNR3Form", Fault::GarbageReply("+1.00000000E+01\n"), TriggerCount, S_OK, 10, "", 1},
    {"CountNotWhole", Fault::GarbageReply("+2.5E+00\n"), TriggerCount, kUnexpectedResponse, 0,
     "Method IQuvelleTrigger.Count received unrecognized string '+2.5E+00'.", 1},
    {"CountBeyondALong", Fault::GarbageReply("+3.0E+09\n"), TriggerCount, kUnexpectedResponse, 0,
     "Method IQuvelleTrigger.Count received unrecognized string '+3.0E+09'.", 1},
    {"GarbageConfiguration", Fault::GarbageReply("#@!\n"), ConfiguredRange, kUnexpectedResponse, 0,
     "Method IQuvelle.GetConfiguration received unrecognized string '#@!'.", 10},
    {"UnknownFunctionWord", Fault::GarbageReply("\"SPEC +2.5E+00,+1.0E-03\"\n"), ConfiguredRange,
     kUnexpectedResponse, 0,
     "Method IQuvelle.GetConfiguration received unrecognized string '\"SPEC +2.5E+00,+1.0E-03\"'.",
     10},
};

class ReplyFault : public MeterTestOf<testing::TestWithParam<ReplyFaultCase>> {};

// A reply that is not the number asked for is message 23 naming the reply, never a wrong value; the same
// call then reads the meter's own value.
TEST_P(ReplyFault, IsAnUnexpectedResponseOrItsWholeValue) {
  const ReplyFaultCase& c = GetParam();
  ASSERT_HR(InitializeOnMeter(), S_OK) << TakeError().description;
  SetIoTimeout(kIoTimeoutMs);

  meter.InjectFault(c.fault);
  const Measurement struck = Measure([&](double* value) { return c.call(faces, value); });
  EXPECT_HR(struck.hr, c.status);
  EXPECT_EQ(struck.description, FAILED(c.status) ? std::string(kUnexpected) + c.description : "");
  EXPECT_DOUBLE_EQ(struck.reading, c.value);
  EXPECT_LT(struck.elapsed, kInTime);

  ASSERT_TRUE(meter.WaitForFaultDone(HangBound(1000ms))) << "the meter is done misbehaving";
  const Measurement next = Measure([&](double* value) { return c.call(faces, value); });
  EXPECT_HR(next.hr, S_OK) << next.description;
  EXPECT_DOUBLE_EQ(next.reading, c.next);
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyFault, testing::ValuesIn(kReplyFaults),
                         [](const auto& info) { return std::string(info.param.name); });

using EndlessReply = MeterTest;

// Digits that keep coming as fast as they can be read: the call still ends at the I/O timeout, as a timeout
// or as a reply that is no number. The call after it ends in time too and never takes the digits for its
// reading.
TEST_F(EndlessReply, EndsAtTheTimeout) {
  ASSERT_HR(InitializeOnMeter(), S_OK) << TakeError().description;
  SetIoTimeout(kIoTimeoutMs);
  meter.InjectFault(Fault::OversizeReply(size_t{64} << 20));
  const Measurement struck = MeasureDCVolts(faces);
  EXPECT_THAT(struck.hr, testing::AnyOf(kVisaTimeout, E_UNEXPECTED));
  EXPECT_DOUBLE_EQ(struck.reading, 0.0);
  EXPECT_LT(struck.elapsed, kInTime);

  const Measurement next = MeasureResistance(faces);
  if (SUCCEEDED(next.hr)) {
    EXPECT_DOUBLE_EQ(next.reading, kResistanceReading);
  }
  EXPECT_LT(next.elapsed, kInTime);
}

using CutConnection = MeterTest;

// A lost connection stays lost until the next Initialize; every call in between says so at once, with
// the peer in the text.
TEST_F(CutConnection, IsAnIoErrorUntilTheDriverConnectsAgain) {
  ASSERT_HR(InitializeOnMeter(), S_OK) << TakeError().description;
  SetIoTimeout(kIoTimeoutMs);
  meter.InjectFault(Fault::CutConnection());
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    const Measurement m = MeasureDCVolts(faces);
    EXPECT_HR(m.hr, kVisaConnectionLost);
    EXPECT_TRUE(m.description.starts_with("Connection to 127.0.0.1:")) << m.description;
    EXPECT_DOUBLE_EQ(m.reading, 0.0);
    EXPECT_LT(m.elapsed, kInTime);
  }
  EXPECT_HR(faces.root->Close(), S_OK);
  ASSERT_HR(InitializeOnMeter(), S_OK) << TakeError().description;
  const Measurement m = MeasureDCVolts(faces);
  EXPECT_HR(m.hr, S_OK) << m.description;
  EXPECT_DOUBLE_EQ(m.reading, kDCVoltageReading);
}

}  // namespace
}  // namespace e2e
