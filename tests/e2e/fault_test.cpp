// A meter that misbehaves: each fault gives a correct value or a clear failure in time, and the call after
// it reads its own reply, never bytes left over from the fault.
#include <gmock/gmock.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "meter_fixture.h"

namespace e2e {
namespace {

using support::PrintTo;  // the table cases print as their names

using namespace std::chrono_literals;

constexpr LONG kIoTimeoutMs = 300;
// A failing call ends at the I/O timeout; this bound only tells a hang.
constexpr std::chrono::milliseconds kInTime = HangBound(std::chrono::milliseconds(kIoTimeoutMs));
constexpr char kMarkerQuery[] = "*IDN?;*IDN?";
constexpr size_t kReadLimit = size_t{64} << 20;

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

// One call of a driver road that reads a number from the meter's reply, with that number as a real.
using NumberCall = HRESULT (*)(const Faces& f, double* value);

HRESULT MeasureDC(const Faces& f, double* value) { return f.measureVoltage->DC(10, 0.001, value); }
HRESULT MeasureResistance(const Faces& f, double* value) { return f.measure->ResistanceAuto(value); }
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
HRESULT TenTriggers(const Faces& f, double* value) {
  const HRESULT hr = f.trigger->put_Count(10);
  return FAILED(hr) ? hr : TriggerCount(f, value);
}
HRESULT ConfiguredRange(const Faces& f, double* value) {
  QuvelleFunctionEnum function = QuvelleFunctionPeriod;
  double resolution = 0;
  return f.root->GetConfiguration(&function, value, &resolution);
}
HRESULT Reset(const Faces& f, double* value) {
  *value = 0;
  return f.utility->Reset();
}
HRESULT ErrorCode(const Faces& f, double* value) {
  LONG code = -1;
  CComBSTR message;
  const HRESULT hr = f.utility->ErrorQuery(&code, &message);
  *value = code;
  return hr;
}

struct FaultCase {
  const char* name;
  std::optional<Fault> fault;
  NumberCall struck;        // the call the fault strikes
  HRESULT status;           // its status
  double value;             // its value
  const char* description;  // what its error object's text holds
  NumberCall next;          // the call after it
  double nextValue;         // the meter's own value for it
  bool owesReply;           // the next call first gets back in step with the marker exchange
  bool waitForFault = true;    // the next call is made once the meter is done misbehaving
  LONG timeoutMs = kIoTimeoutMs;
  bool countsInNr3Form = false;
  bool polledToo = true;  // also with instrument status checking on
};

// A timeout is the driver's I/O timeout message, the transport's account of it the insert.
constexpr char kTimedOut[] = "Quvelle: I/O timeout error: Read from ";

const FaultCase kFaults[] = {
    // A meter sends nothing for a query it found erroneous: the owed reply never comes.
    {"NeverAnswered", Fault::NoReply(), MeasureDC, kIoTimeout, 0, kTimedOut, MeasureResistance, kResistanceReading,
     true},
    {"ErrorQueryNeverAnswered", Fault::NoReply(), ErrorCode, kIoTimeout, 0, kTimedOut, MeasureResistance,
     kResistanceReading, true},
    // The reply comes while the next call runs: it is dropped, never taken for that call's reading.
    {"LateWithinHalfASecond", Fault::LateReply(std::chrono::milliseconds(kIoTimeoutMs + 200)), MeasureDC, kIoTimeout,
     0, kTimedOut, MeasureResistance, kResistanceReading, true, false},
    // The calls meanwhile cannot get back in step; none of them takes the late reply.
    {"LateBySeveralTimeouts", Fault::LateReply(std::chrono::milliseconds(5 * kIoTimeoutMs)), MeasureDC, kIoTimeout,
     0, kTimedOut, MeasureResistance, kResistanceReading, true, false},
    // The reply itself is right; a second line follows it, already arrived when the next call begins.
    {"StrayBytes", Fault::StrayBytes(), MeasureDC, S_OK, kDCVoltageReading, "", MeasureResistance,
     kResistanceReading, false},
    // A line nobody asked for, a moment after the reply in a segment of its own, has arrived when the next
    // call begins: it is dropped before the command, without a marker. (The status poll's command goes out
    // before it comes, and a line that arrives after a command cannot be told from its reply.)
    {"UnaskedLineAfterTheReply", Fault::UnaskedLine(), MeasureDC, S_OK, kDCVoltageReading, "",
     MeasureResistance, kResistanceReading, false, true, kIoTimeoutMs, false, false},
    // Bytes that are no text are named by escapes, and the whole message follows them: a NUL cuts nothing.
    {"Garbage", Fault::GarbageReply(), MeasureDC, kUnexpectedResponse, 0,
     "Quvelle: Unexpected response from the instrument.\r\n"
     "Method IQuvelleMeasureVoltage.DC received unrecognized string '\\xFF\\xFE\\x00garbage\\x07'.",
     MeasureResistance, kResistanceReading, false},
    {"CarriageReturnsInTheReading", Fault::GarbageReply("OVER\rLOAD\r\n"), MeasureDC, kUnexpectedResponse, 0,
     "Quvelle: Unexpected response from the instrument.\r\n"
     "Method IQuvelleMeasureVoltage.DC received unrecognized string 'OVER\\x0DLOAD\\x0D'.",
     MeasureDC, kDCVoltageReading, false},
    // The cut counts the reply's bytes, an escape as the one byte it stands for.
    {"LongReadingWithBytesThatAreNoText",
     Fault::GarbageReply(std::string(62, 'x') + "\x01\\\x02" + std::string(40, '\xFF') + "\n"), MeasureDC,
     kUnexpectedResponse, 0,
     "Quvelle: Unexpected response from the instrument.\r\n"
     "Method IQuvelleMeasureVoltage.DC received unrecognized string "
     "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\\x01\\\\...'.",
     MeasureDC, kDCVoltageReading, false},
    {"GarbageReading", Fault::GarbageReply("#@!\n"), MeasureDC, kUnexpectedResponse, 0,
     "Method IQuvelleMeasureVoltage.DC received unrecognized string '#@!'.", MeasureDC, kDCVoltageReading, false},
    // A long reply is named by its start.
    {"LongGarbageReading", Fault::GarbageReply(std::string(100, 'x') + "\n"), MeasureDC, kUnexpectedResponse, 0,
     "Method IQuvelleMeasureVoltage.DC received unrecognized string "
     "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...'.",
     MeasureDC, kDCVoltageReading, false},
    {"FailToSelfTest", Fault::GarbageReply("FAIL\n"), SelfTestResult, kUnexpectedResponse, 0,
     "Method IIviDriverUtility.SelfTest received unrecognized string 'FAIL'.", SelfTestResult, 0, false},
    {"SelfTestNotWhole", Fault::GarbageReply("+2.5E+00\n"), SelfTestResult, kUnexpectedResponse, 0,
     "Method IIviDriverUtility.SelfTest received unrecognized string '+2.5E+00'.", SelfTestResult, 0, false},
    {"SelfTestBeyondALong", Fault::GarbageReply("+3.0E+09\n"), SelfTestResult, kUnexpectedResponse, 0,
     "Method IIviDriverUtility.SelfTest received unrecognized string '+3.0E+09'.", SelfTestResult, 0, false},
    {"SelfTestInNR3Form", Fault::GarbageReply("+1.00000000E+01\n"), SelfTestResult, S_OK, 10, "", SelfTestResult, 0,
     false},
    {"GarbageErrorQueue", Fault::GarbageReply("#@!\n"), ErrorCode, kUnexpectedResponse, 0,
     "Method IIviDriverUtility.ErrorQuery received unrecognized string '#@!'.", ErrorCode, 0, false},
    {"ErrorCodeNotWhole", Fault::GarbageReply("-1.505E+02,\"Bad\"\n"), ErrorCode, kUnexpectedResponse, 0,
     "Method IIviDriverUtility.ErrorQuery received unrecognized string '-1.505E+02,\"Bad\"'.", ErrorCode, 0, false},
    {"ErrorCodeInNR3Form", Fault::GarbageReply("-1.13000000E+02,\"Undefined header\"\n"), ErrorCode, S_OK, -113,
     "", ErrorCode, 0, false},
    {"CountInNR3Form", Fault::GarbageReply("+1.00000000E+01\n"), TriggerCount, S_OK, 10, "", TriggerCount, 1, false},
    // The meter's own setting: every count in NR3 form.
    {"CountsInNR3Form", std::nullopt, TenTriggers, S_OK, 10, "", TenTriggers, 10, false, true, kIoTimeoutMs, true},
    {"CountNotWhole", Fault::GarbageReply("+2.5E+00\n"), TriggerCount, kUnexpectedResponse, 0,
     "Method IQuvelleTrigger.Count received unrecognized string '+2.5E+00'.", TriggerCount, 1, false},
    {"CountBeyondALong", Fault::GarbageReply("+3.0E+09\n"), TriggerCount, kUnexpectedResponse, 0,
     "Method IQuvelleTrigger.Count received unrecognized string '+3.0E+09'.", TriggerCount, 1, false},
    {"GarbageConfiguration", Fault::GarbageReply("#@!\n"), ConfiguredRange, kUnexpectedResponse, 0,
     "Method IQuvelle.GetConfiguration received unrecognized string '#@!'.", ConfiguredRange, 10, false},
    {"UnknownFunctionWord", Fault::GarbageReply("\"SPEC +2.5E+00,+1.0E-03\"\n"), ConfiguredRange,
     kUnexpectedResponse, 0,
     "Method IQuvelle.GetConfiguration received unrecognized string '\"SPEC +2.5E+00,+1.0E-03\"'.",
     ConfiguredRange, 10, false},
    {"ConfigurationFieldTooMany", Fault::GarbageReply("VOLT 1,2,3\n"), ConfiguredRange, kUnexpectedResponse, 0,
     "Method IQuvelle.GetConfiguration received unrecognized string 'VOLT 1,2,3'.", ConfiguredRange, 10, false},
    {"GarbageForTheResetsCompletion", Fault::GarbageReply(), Reset, kUnexpectedResponse, 0,
     "Quvelle: Unexpected response from the instrument.\r\n"
     "The reply '\\xFF\\xFE\\x00garbage\\x07' holds no number where one was asked for.",
     MeasureResistance, kResistanceReading, false},
    // The number read fails at the reply's first byte; the rest of the long reply is owed.
    {"LeftoverOfALongReply", Fault::GarbageReply(std::string(100000, 'x') + "\n"), Reset, kUnexpectedResponse, 0,
     "holds no number where one was asked for", MeasureResistance, kResistanceReading, true},
    // Memory stays bounded: the read fails at its limit, long before its (long) timeout; the next call drops
    // the rest, which the meter sends only while it is read.
    {"ReplyPastTheReadLimit", Fault::OversizeReply(kReadLimit + (8 << 20)), MeasureDC, kIoError, 0,
     "read limit of 67108864 bytes", MeasureResistance, kResistanceReading, true, false, 30000},
};

// (fault, instrument status checking on)
class MeterFault : public MeterTestOf<testing::TestWithParam<std::tuple<FaultCase, bool>>> {};

TEST_P(MeterFault, GivesACorrectValueOrAClearFailureAndTheNextCallItsOwnValue) {
  const auto& [c, checkStatus] = GetParam();
  ASSERT_HR(InitializeOnMeter(checkStatus ? "QueryInstrStatus=true" : ""), S_OK) << TakeError().description;
  SetIoTimeout(c.timeoutMs);
  meter.SetCountsInNr3Form(c.countsInNr3Form);
  const auto inTime = HangBound(std::chrono::milliseconds(c.timeoutMs));

  if (c.fault) meter.InjectFault(*c.fault);
  const Measurement struck = Measure([&](double* value) { return c.struck(faces, value); });
  EXPECT_HR(struck.hr, c.status) << struck.description;
  EXPECT_THAT(struck.description, testing::HasSubstr(c.description));
  EXPECT_EQ(struck.description.empty(), SUCCEEDED(c.status)) << struck.description;
  EXPECT_DOUBLE_EQ(struck.reading, c.value);
  EXPECT_LT(struck.elapsed, inTime);

  if (c.waitForFault) {
    ASSERT_TRUE(meter.WaitForFaultDone(HangBound(1000ms))) << "the meter is done misbehaving";
  }
  ForgetCommands();
  // Until the meter has sent what it owes, a call may fail to get back in step, or get back in step so
  // late in its one deadline that its own reply does not come in the time left (then that reply is owed);
  // it never takes a reply that is not its own.
  Measurement next;
  const auto start = std::chrono::steady_clock::now();
  do {
    next = Measure([&](double* value) { return c.next(faces, value); });
    EXPECT_LT(next.elapsed, inTime);
    if (next.hr == kIoTimeout) {
      EXPECT_THAT(next.description,
                  testing::AnyOf(testing::HasSubstr("could not get back in step"), testing::StartsWith(kTimedOut)));
    }
    EXPECT_TRUE(SUCCEEDED(next.hr) || next.hr == kIoTimeout) << next.description;
  } while (next.hr == kIoTimeout && std::chrono::steady_clock::now() - start < HangBound(3000ms));
  EXPECT_HR(next.hr, S_OK) << next.description;
  EXPECT_DOUBLE_EQ(next.reading, c.nextValue);
  const std::vector<std::string> sent = meter.ReceivedCommands();
  EXPECT_EQ(std::find(sent.begin(), sent.end(), kMarkerQuery) != sent.end(), c.owesReply);
}

std::vector<std::tuple<FaultCase, bool>> FaultRuns() {
  std::vector<std::tuple<FaultCase, bool>> runs;
  for (const FaultCase& c : kFaults) {
    runs.emplace_back(c, false);
    if (c.polledToo) runs.emplace_back(c, true);
  }
  return runs;
}

INSTANTIATE_TEST_SUITE_P(Faults, MeterFault, testing::ValuesIn(FaultRuns()),
                         [](const testing::TestParamInfo<MeterFault::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Polled" : "");
                         });

// A meter that loses replies for a while, the markers' among them, or sends them late, cut or in pieces,
// each fault injected once the one before it is done and struck by the calls made meanwhile.
struct ComebackCase {
  std::string name;
  std::vector<Fault> faults;
  LONG timeoutMs = kIoTimeoutMs;  // while the meter misbehaves
};

void PrintTo(const ComebackCase& c, std::ostream* out) { *out << c.name; }

// Its identity starts with a digit: a marker's reply taken for a reading would be a wrong number, not a
// reply without one.
constexpr char kIdentity[] = "5,Quvelle";
constexpr char kMarkerReply[] = "5,Quvelle;5,Quvelle\n";
constexpr std::chrono::milliseconds kPastTheDeadline{2 * kIoTimeoutMs};

std::vector<ComebackCase> ComebackCases() {
  std::vector<ComebackCase> cases;
  // The replies of N lines never come: the query's, then the markers' of the calls that follow.
  for (int lines = 1; lines <= 5; ++lines) cases.push_back({"Silent" + std::to_string(lines), {Fault::NoReplies(lines)}});
  // A marker's reply pauses past the call's deadline after each of its bytes, the rest coming later.
  for (size_t at = 1; at < sizeof kMarkerReply - 1; ++at) {
    cases.push_back(
        {"MarkerReplyCutAt" + std::to_string(at), {Fault::NoReply(), Fault::PausedReply(at, kPastTheDeadline)}});
  }
  cases.push_back({"MarkerReplyLateBySeveralTimeouts",
                   {Fault::NoReply(), Fault::LateReply(std::chrono::milliseconds(5 * kIoTimeoutMs))}});
  // Replies that trickle in: a short timeout cuts some of them, markers' among them, and not others.
  cases.push_back({"RepliesInPieces", {Fault::NoReply(), Fault::RepliesInPieces(30)}, 30});
  // A stale line shaped like a marker's reply, but of another identity, comes before the marker's own: the
  // exchange passes over it, and neither answers the query.
  cases.push_back({"StaleLineShapedLikeAMarkerReply",
                   {Fault::NoReply(), Fault::GarbageReply(std::string("7,7;7,7\n") + kMarkerReply)}});
  return cases;
}

class MeterComesBack : public MeterTestOf<testing::TestWithParam<ComebackCase>> {
 protected:
  // DC voltage and resistance in turn, so that a reply taken by the wrong call shows. A call may fail (a
  // timeout, or no way back in step in time); none may succeed with another's value.
  HRESULT CheckedCall(LONG timeoutMs) {
    const bool dc = m_calls++ % 2 == 0;
    const Measurement m = Measure([&](double* value) { return (dc ? MeasureDC : MeasureResistance)(faces, value); });
    SCOPED_TRACE(m_calls);
    EXPECT_LT(m.elapsed, HangBound(std::chrono::milliseconds(std::max(timeoutMs, kIoTimeoutMs))));
    if (SUCCEEDED(m.hr)) {
      EXPECT_DOUBLE_EQ(m.reading, dc ? kDCVoltageReading : kResistanceReading);
    } else {
      EXPECT_HR(m.hr, kIoTimeout) << m.description;
    }
    return m.hr;
  }

 private:
  int m_calls = 0;
};

TEST_P(MeterComesBack, NoCallTakesAnotherCallsReplyAndTheSessionIsBackInStepWithinTwoCalls) {
  const ComebackCase& c = GetParam();
  meter.SetIdentity(kIdentity);
  ASSERT_HR(InitializeOnMeter(), S_OK) << TakeError().description;
  SetIoTimeout(c.timeoutMs);
  constexpr int kMostCallsPerFault = 100;
  for (const Fault& fault : c.faults) {
    meter.InjectFault(fault);
    for (int calls = 0; !meter.WaitForFaultDone(0ms); ++calls) {
      ASSERT_LT(calls, kMostCallsPerFault) << "the fault never ended";
      CheckedCall(c.timeoutMs);
    }
  }
  // The meter answers again: the first call may still meet what it sent late; the second is in step. A
  // loaded machine is given time to answer: what counts here is calls.
  constexpr LONG kAnsweringTimeoutMs = 1000;
  SetIoTimeout(kAnsweringTimeoutMs);
  CheckedCall(kAnsweringTimeoutMs);
  EXPECT_HR(CheckedCall(kAnsweringTimeoutMs), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Faults, MeterComesBack, testing::ValuesIn(ComebackCases()),
                         [](const testing::TestParamInfo<ComebackCase>& info) { return info.param.name; });

using SlowMeter = MeterTest;

// A meter whose every reply takes 0.65 x the I/O timeout, one of them read with half the timeout: getting
// back in step and the command each take most of a timeout, and each has one of its own. The meter answers
// the marker after the late reply, and still in time, so the first call after the late one is right, and so
// is every call after it; none takes another's reply. A call takes at most two timeouts: the bound tells two
// from three, and a timeout of 2 s leaves room for a loaded machine's scheduling.
TEST_F(SlowMeter, GetsBackInStepAtTheFirstCallAfterOneLateReply) {
  ASSERT_HR(InitializeOnMeter(), S_OK) << TakeError().description;
  constexpr LONG kTimeoutMs = 2000;
  constexpr auto kReplyDelay = std::chrono::milliseconds(kTimeoutMs * 65 / 100);
  constexpr auto kTwoTimeoutsAtMost = std::chrono::milliseconds(kTimeoutMs * 5 / 2);
  meter.InjectFault(Fault{Fault::Kind::LateReply, kReplyDelay, {}, 0, 1000});
  SetIoTimeout(kTimeoutMs / 2);
  const Measurement late = Measure([&](double* value) { return MeasureDC(faces, value); });
  EXPECT_HR(late.hr, kIoTimeout) << late.description;
  SetIoTimeout(kTimeoutMs);
  for (int call = 1; call <= 4; ++call) {
    SCOPED_TRACE(call);
    const bool dc = call % 2 == 0;
    const Measurement m = Measure([&](double* value) { return (dc ? MeasureDC : MeasureResistance)(faces, value); });
    EXPECT_LT(m.elapsed, kTwoTimeoutsAtMost);
    EXPECT_HR(m.hr, S_OK) << m.description;
    EXPECT_DOUBLE_EQ(m.reading, dc ? kDCVoltageReading : kResistanceReading);
  }
}

using EndlessReply = MeterTest;

// Digits that never end: the call ends at the I/O timeout or at the read limit, and every call after it
// fails in time to get back in step, since the meter answers the marker only after the digits; none takes
// the digits for its reading. The digits end only with their connection: a new session is in step.
TEST_F(EndlessReply, EndsInTimeAndNoLaterCallTakesItUntilANewSession) {
  ASSERT_HR(InitializeOnMeter(), S_OK) << TakeError().description;
  SetIoTimeout(kIoTimeoutMs);
  meter.InjectFault(Fault::EndlessReply());
  const Measurement struck = Measure([&](double* value) { return MeasureDC(faces, value); });
  EXPECT_THAT(struck.hr, testing::AnyOf(kIoTimeout, kIoError));
  EXPECT_DOUBLE_EQ(struck.reading, 0.0);
  EXPECT_LT(struck.elapsed, kInTime);
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    const Measurement next = Measure([&](double* value) { return MeasureResistance(faces, value); });
    EXPECT_HR(next.hr, kIoTimeout);
    EXPECT_THAT(next.description, testing::HasSubstr("Replies came within"));  // digits, all the time
    EXPECT_DOUBLE_EQ(next.reading, 0.0);
    EXPECT_LT(next.elapsed, kInTime);
  }
  EXPECT_HR(faces.root->Close(), S_OK);
  ASSERT_HR(InitializeOnMeter(), S_OK) << TakeError().description;
  const Measurement reopened = Measure([&](double* value) { return MeasureResistance(faces, value); });
  EXPECT_HR(reopened.hr, S_OK) << reopened.description;
  EXPECT_DOUBLE_EQ(reopened.reading, kResistanceReading);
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
    const Measurement m = Measure([&](double* value) { return MeasureDC(faces, value); });
    EXPECT_HR(m.hr, kVisaConnectionLost);
    EXPECT_TRUE(m.description.starts_with("Connection to 127.0.0.1:")) << m.description;
    EXPECT_DOUBLE_EQ(m.reading, 0.0);
    EXPECT_LT(m.elapsed, kInTime);
  }
  EXPECT_HR(faces.root->Close(), S_OK);
  ASSERT_HR(InitializeOnMeter(), S_OK) << TakeError().description;
  const Measurement m = Measure([&](double* value) { return MeasureDC(faces, value); });
  EXPECT_HR(m.hr, S_OK) << m.description;
  EXPECT_DOUBLE_EQ(m.reading, kDCVoltageReading);
}

}  // namespace
}  // namespace e2e
