// The session lock across calls: every call that reaches a session's driver holds the session's lock to its
// end, so a sequence that one thread locks with Quvelle_LockSession is never interleaved with the calls of
// other threads, a lock taken while a call is under way waits for its end, and a call still waiting when the
// session is closed comes back with an error.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "c_session.h"
#include "support/hang_bound.h"

namespace {

using namespace std::chrono_literals;
using ivic_test::LastError;
using ivic_test::MeterSession;
using quvelle::emulator::Fault;

// Direct queries whose replies tell them apart, and measurements to run beside them.
struct DirectQuery {
  std::string_view command;
  std::string_view reply;
};
constexpr DirectQuery kDirectQueries[] = {
    {"*IDN?\n", "VANTORIX,Quvelle,SN000001,1.1.0.0\n"},
    {"MEAS:VOLT:DC?\n", "+3.30000000E+00\n"},
};

struct Measurement {
  ViStatus (*measure)(ViSession vi, ViReal64* reading);
  ViReal64 reading;
};
const Measurement kMeasurements[] = {
    {[](ViSession vi, ViReal64* reading) { return Quvelle_MeasureResistance(vi, 1000.0, 0.1, reading); }, 1500.0},
    {[](ViSession vi, ViReal64* reading) { return Quvelle_MeasureVoltageDC(vi, 10.0, 0.001, reading); }, 3.3},
};

// A direct query and the read of its reply under the session lock: the reply, or what went wrong.
std::string LockedDirectQuery(ViSession vi, std::string_view command) {
  if (const ViStatus status = Quvelle_LockSession(vi, nullptr)) return "lock: " + testing::PrintToString(status);
  ViInt64 count = 0;
  ViStatus status =
      Quvelle_viWrite(vi, static_cast<ViInt64>(command.size()), reinterpret_cast<const ViByte*>(command.data()), &count);
  ViByte bytes[64] = {};
  if (status == VI_SUCCESS) status = Quvelle_viRead(vi, sizeof bytes, bytes, &count);
  const std::string result = status == VI_SUCCESS
                                 ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count))
                                 : testing::PrintToString(status) + " " + LastError(vi).text;
  const ViStatus unlocked = Quvelle_UnlockSession(vi, nullptr);
  return unlocked == VI_SUCCESS ? result : "unlock: " + testing::PrintToString(unlocked);
}

constexpr int kQueryingThreads = 4;
constexpr int kQueriesPerThread = 150;
constexpr int kMeasuringThreads = 4;

// Each locked query gets its own reply, none is lost to a measurement of another thread in between, and
// no measurement takes a reply that a locked query is owed. The first fault ends every thread.
TEST_F(MeterSession, LockedDirectQueriesKeepTheirRepliesWhileOtherThreadsMeasure) {
  std::atomic<bool> failed{false};
  std::atomic<int> queryingLeft{kQueryingThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kQueryingThreads; ++t)
    threads.emplace_back([&, query = kDirectQueries[t % std::size(kDirectQueries)]] {
      for (int i = 0; i < kQueriesPerThread && !failed; ++i) {
        const std::string reply = LockedDirectQuery(vi, query.command);
        if (reply != query.reply) {
          failed = true;
          ADD_FAILURE() << "query " << i << " " << query.command << " got " << reply;
        }
      }
      --queryingLeft;
    });
  for (int t = 0; t < kMeasuringThreads; ++t)
    threads.emplace_back([&, measurement = kMeasurements[t % std::size(kMeasurements)]] {
      while (queryingLeft > 0 && !failed) {
        ViReal64 reading = 0;
        const ViStatus status = measurement.measure(vi, &reading);
        if (status != VI_SUCCESS || reading != measurement.reading) {
          failed = true;
          ADD_FAILURE() << "measurement gave " << testing::PrintToString(status) << " " << reading << " "
                        << LastError(vi).text;
        }
      }
    });
  for (std::thread& thread : threads) thread.join();
}

// A call of the session by name, with the status it gives.
struct SessionCall {
  const char* name;
  ViStatus (*call)(ViSession vi);
  ViStatus status = VI_SUCCESS;
};

void PrintTo(const SessionCall& c, std::ostream* os) { *os << c.name; }

ViStatus MeasureDC(ViSession vi) {
  ViReal64 reading = 0;
  return Quvelle_MeasureVoltageDC(vi, 10.0, 0.001, &reading);
}

// Calls that wait for a reply of the meter: a generated function, an action, an attribute and a utility
// function.
const SessionCall kMeterCalls[] = {
    {"MeasureVoltageDC", MeasureDC},
    {"Reset", [](ViSession vi) { return Quvelle_reset(vi); }},
    {"GetAttribute",
     [](ViSession vi) {
       ViInt32 count = 0;
       return Quvelle_GetAttributeViInt32(vi, "", QUVELLE_ATTR_TRIGGER_COUNT, &count);
     }},
    {"ErrorQuery",
     [](ViSession vi) {
       ViInt32 code = 0;
       ViChar message[256];
       return Quvelle_error_query(vi, &code, message);
     }},
};

constexpr auto kLateReply = 300ms;

class CallUnderWay : public ivic_test::MeterSessionOf<testing::TestWithParam<SessionCall>> {};

// A call holds the session until it returns: a lock taken meanwhile waits for it, so that the meter can go
// away once the lock is held and the call still has its reply.
TEST_P(CallUnderWay, HoldsTheSessionLockUntilItReturns) {
  meter.ClearReceivedCommands();
  meter.InjectFault(Fault::LateReply(kLateReply));
  auto call = std::async(std::launch::async, GetParam().call, vi);
  ASSERT_TRUE(meter.WaitForReceivedCommands(1, HangBound(1000ms))) << "the call is under way";
  ASSERT_HR(VI_SUCCESS, Quvelle_LockSession(vi, nullptr));
  meter.Stop();
  EXPECT_HR(VI_SUCCESS, Quvelle_UnlockSession(vi, nullptr));
  ASSERT_EQ(call.wait_for(HangBound(kLateReply)), std::future_status::ready);
  EXPECT_HR(GetParam().status, call.get()) << LastError(vi).text;
}

INSTANTIATE_TEST_SUITE_P(Table, CallUnderWay, testing::ValuesIn(kMeterCalls),
                         [](const auto& info) { return std::string(info.param.name); });

// One call of each kind that reaches the driver: the generated shapes, the attributes (the identity's too),
// direct I/O (refused in simulation) and the utility functions, each with its status in simulation.
const SessionCall kDriverCalls[] = {
    {"Quvelle_MeasureVoltageDC", MeasureDC},
    {"Quvelle_GetNextCoercionRecord",
     [](ViSession vi) {
       ViChar text[64];
       return Quvelle_GetNextCoercionRecord(vi, sizeof text, text);
     }},
    {"Quvelle_ReadMultiPoint",
     [](ViSession vi) {
       ViReal64 readings[4];
       ViInt32 count = 0;
       return Quvelle_ReadMultiPoint(vi, 100, 4, readings, &count);
     },
     VI_ERROR},
    {"Quvelle_SetAttributeViReal64",
     [](ViSession vi) { return Quvelle_SetAttributeViReal64(vi, "", QUVELLE_ATTR_TRIGGER_DELAY, 0.5); }},
    {"Quvelle_GetAttributeViString",
     [](ViSession vi) {
       ViChar text[256];
       return Quvelle_GetAttributeViString(vi, "", IVI_ATTR_SPECIFIC_DRIVER_VENDOR, sizeof text, text);
     }},
    {"Quvelle_viWrite",
     [](ViSession vi) {
       ViInt64 count = 0;
       return Quvelle_viWrite(vi, 1, reinterpret_cast<const ViByte*>("\n"), &count);
     },
     QUVELLE_ERROR_IO_GENERAL},
    {"Quvelle_viRead",
     [](ViSession vi) {
       ViByte bytes[8];
       ViInt64 count = 0;
       return Quvelle_viRead(vi, sizeof bytes, bytes, &count);
     },
     QUVELLE_ERROR_IO_GENERAL},
    {"Quvelle_self_test",
     [](ViSession vi) {
       ViInt16 result = 0;
       ViChar message[256];
       return Quvelle_self_test(vi, &result, message);
     }},
};

// Starts every call of kDriverCalls on a thread of its own while the caller holds the session's lock.
class LockedSession : public ivic_test::SimulatedSession {
 protected:
  void SetUp() override {
    ivic_test::SimulatedSession::SetUp();
    ASSERT_HR(VI_SUCCESS, Quvelle_LockSession(vi, nullptr));
    std::latch started(std::size(kDriverCalls));
    for (const SessionCall& call : kDriverCalls)
      waiters.push_back(std::async(std::launch::async, [&started, &call, vi = vi] {
        started.count_down();
        return call.call(vi);
      }));
    started.wait();
    // Time for a call that does not wait to return.
    std::this_thread::sleep_for(200ms);
    for (size_t i = 0; i < std::size(kDriverCalls); ++i)
      EXPECT_EQ(waiters[i].wait_for(0ms), std::future_status::timeout) << kDriverCalls[i].name << " waits";
  }
  // Closing wakes a call still waiting.
  void TearDown() override {
    ivic_test::SimulatedSession::TearDown();
    for (auto& waiter : waiters)
      if (waiter.valid()) waiter.wait();
  }

  // Each call returns within a hang bound, with the status that expected gives for it.
  void ExpectEachCallReturns(ViStatus (*expected)(const SessionCall& call)) {
    for (size_t i = 0; i < std::size(kDriverCalls); ++i) {
      SCOPED_TRACE(kDriverCalls[i].name);
      ASSERT_EQ(waiters[i].wait_for(HangBound(1s)), std::future_status::ready) << "it hangs";
      EXPECT_HR(expected(kDriverCalls[i]), waiters[i].get());
    }
  }

  std::vector<std::future<ViStatus>> waiters;
};

TEST_F(LockedSession, CallsOfOtherThreadsRunWhenItIsUnlocked) {
  ASSERT_HR(VI_SUCCESS, Quvelle_UnlockSession(vi, nullptr));
  ExpectEachCallReturns([](const SessionCall& call) { return call.status; });
}

TEST_F(LockedSession, ClosingItSendsTheWaitingCallsAwayWithTheInvalidHandleStatus) {
  ASSERT_HR(VI_SUCCESS, Quvelle_close(vi));
  const ViSession closed = std::exchange(vi, VI_NULL);
  ExpectEachCallReturns([](const SessionCall&) { return IVI_ERROR_INVALID_SESSION_HANDLE; });
  EXPECT_HR(IVI_ERROR_INVALID_SESSION_HANDLE, Quvelle_UnlockSession(closed, nullptr)) << "closed with the lock held";
}

}  // namespace
