// The steady measurement path against the meter emulator on 127.0.0.1: once warm, a measurement makes the
// system calls a minimal client makes (one send, one receive), one non-blocking look for stale input
// before its command, and allocates nothing. The emulator runs on threads of its own, which the counts
// leave out.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "com_client/driver_fixture.h"
#include "fakes/fake_enum_formatter.h"
#include "fakes/recording_error_reporter.h"
#include "formatted_io/instr_buffer.h"
#include "io/instr_error_poller.h"
#include "io/visa_com_session.h"
#include "meter_emulator/meter_emulator.h"
#include "quvelle/quvelle.h"
#include "support/call_counting/call_counting.h"

namespace {

using quvelle::emulator::MeterEmulator;

constexpr int kWarmUp = 5;
constexpr int kMeasurements = 50;
constexpr double kDCVoltageReading = 3.3;  // the meter's reply "+3.30000000E+00"

// Runs exchange kWarmUp times, then counts what kMeasurements more runs cost; a failure ends the count
// early, which the counts show.
template <class Exchange>
CountedCalls CountWarm(Exchange&& exchange) {
  for (int i = 0; i < kWarmUp; ++i) {
    if (FAILED(exchange())) {
      ADD_FAILURE() << "the warm-up failed";
      return {};
    }
  }
  const CallCounting counting;
  int runs = 0;
  while (runs < kMeasurements && SUCCEEDED(exchange())) ++runs;
  return counting.Counted();
}

// One road to a measurement: a session on the meter, opened by the constructor, closed by the destructor.
class Road {
 public:
  virtual ~Road() = default;
  virtual HRESULT Measure(double* reading) = 0;
};

class ComRoad final : public Road {
 public:
  explicit ComRoad(const std::string& resource) {
    EXPECT_HR(S_OK, CoCreateInstance(CLSID_Quvelle, nullptr, CLSCTX_INPROC_SERVER, IQuvelle::iid,
                                     reinterpret_cast<void**>(&m_driver)));
    if (!m_driver) return;
    EXPECT_HR(S_OK, m_driver->Initialize(CComBSTR(resource), VARIANT_FALSE, VARIANT_FALSE, CComBSTR("")));
    CComPtr<IIviDriverOperation> operation;
    EXPECT_HR(S_OK, m_driver.QueryInterface(&operation));
    if (operation) {
      EXPECT_HR(S_OK, operation->put_QueryInstrumentStatus(VARIANT_FALSE));
    }
    EXPECT_HR(S_OK, m_driver.QueryInterface(&m_measure));
  }
  ~ComRoad() override {
    if (m_driver) {
      EXPECT_HR(S_OK, m_driver->Close());
    }
  }
  HRESULT Measure(double* reading) override { return m_measure ? m_measure->DC(10.0, 0.001, reading) : E_FAIL; }

 private:
  CComPtr<IQuvelle> m_driver;
  CComPtr<IQuvelleMeasureVoltage> m_measure;
};

class CRoad final : public Road {
 public:
  explicit CRoad(const std::string& resource) {
    EXPECT_HR(VI_SUCCESS, Quvelle_InitWithOptions(resource.c_str(), VI_FALSE, VI_FALSE, "", &m_vi));
    EXPECT_HR(VI_SUCCESS, Quvelle_SetAttributeViBoolean(m_vi, "", IVI_ATTR_QUERY_INSTRUMENT_STATUS, VI_FALSE));
  }
  ~CRoad() override {
    if (m_vi != VI_NULL) {
      EXPECT_HR(VI_SUCCESS, Quvelle_close(m_vi));
    }
  }
  HRESULT Measure(double* reading) override { return Quvelle_MeasureVoltageDC(m_vi, 10.0, 0.001, reading); }

 private:
  ViSession m_vi = VI_NULL;
};

struct RoadCase {
  const char* label;
  std::unique_ptr<Road> (*open)(const std::string& resource);
};

const RoadCase kRoads[] = {
    {"Com", [](const std::string& resource) -> std::unique_ptr<Road> { return std::make_unique<ComRoad>(resource); }},
    {"C", [](const std::string& resource) -> std::unique_ptr<Road> { return std::make_unique<CRoad>(resource); }},
};

void PrintTo(const RoadCase& road, std::ostream* out) { *out << road.label; }

class LeanRoad : public testing::TestWithParam<RoadCase> {
 protected:
  MeterEmulator meter;
};

// No poll before the send or the receive, the socket's receive timeout set once, when the session was
// young, and no allocation anywhere on the road: a query that waits with poll, sets the timeout each time
// or builds a temporary shows here. The receives are the look for stale input and the reply's.
TEST_P(LeanRoad, MeasurementMakesOneSendAndTwoReceivesAndAllocatesNothing) {
  const std::unique_ptr<Road> road = GetParam().open(meter.ResourceName());
  double reading = 0;
  const CountedCalls counted = CountWarm([&] { return road->Measure(&reading); });
  EXPECT_DOUBLE_EQ(reading, kDCVoltageReading);
  EXPECT_EQ(counted.sends, kMeasurements) << counted;
  EXPECT_EQ(counted.receives, 2 * kMeasurements) << counted;
  EXPECT_EQ(counted.polls, 0) << counted;
  EXPECT_EQ(counted.socketOptions, 0) << counted;
  EXPECT_EQ(counted.allocations, 0) << counted;
}

INSTANTIATE_TEST_SUITE_P(Roads, LeanRoad, testing::ValuesIn(kRoads),
                         [](const auto& info) { return std::string(info.param.label); });

class SilentPoller final : public IInstrErrorPoller {
 public:
  HRESULT PollForErrors() override { return S_OK; }
};

// The session and its instrument buffer on their own, on our VISA-COM: a query into a string that already
// has room allocates nothing, and neither do the buffer's writes and reads.
class LeanSession : public testing::Test {
 protected:
  void SetUp() override { ASSERT_HR(S_OK, session.Open(meter.ResourceName(), &poller, &reporter, &formatter)); }

  MeterEmulator meter;
  SilentPoller poller;
  RecordingErrorReporter reporter;
  FakeEnumFormatter formatter;
  CVisaComSession session;
};

TEST_F(LeanSession, QueryIntoAStringWithRoomAllocatesNothing) {
  std::string reply;
  reply.reserve(64);
  const CountedCalls counted =
      CountWarm([&] { return session.QueryStringNoPoll("MEAS:VOLT:DC? 10,0.001", &reply, kKeepTimeout); });
  EXPECT_EQ(reply, "+3.30000000E+00");
  EXPECT_EQ(counted, (CountedCalls{0, kMeasurements, 2 * kMeasurements, 0, 0})) << counted;
}

// A buffer of its own over the session's raw transfers, as the session makes its own.
TEST_F(LeanSession, BufferWritesAndReadsAllocateNothing) {
  CInstrBuffer buffer(static_cast<ILowLevelIo*>(&session), &reporter, "\n", "\n");
  char reply[64];
  LONG got = 0;
  const auto exchange = [&] {
    HRESULT hr = buffer.Write("MEAS:VOLT:DC? 10,0.001", nullptr, true);
    if (SUCCEEDED(hr)) hr = buffer.Read(reply, sizeof reply, &got, false);
    return hr;
  };
  const CountedCalls counted = CountWarm(exchange);
  EXPECT_EQ(std::string(reply, static_cast<size_t>(got)), "+3.30000000E+00");
  EXPECT_EQ(counted.allocations, 0) << counted;
}

}  // namespace
