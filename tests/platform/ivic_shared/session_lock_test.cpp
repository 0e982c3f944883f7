/*
 * Checks the session lock: one thread may take it repeatedly, other threads wait until each hold
 * is released, and disposing the session ends their wait with an error. The first test steps
 * through locks and unlocks on one thread; the others start threads with std::async and compare
 * what they report with what the main thread did. A latch shows when a thread is about to lock,
 * and waits for a result are bounded by Finishes.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <vector>

#include <gtest/gtest.h>

#include "ivic_shared/ivi_session.h"
#include "scoped_session.h"
#include "support/hang_bound.h"
#include "support/printers.h"

namespace {

using namespace std::chrono_literals;

enum class Call { kLock, kUnlock };

// The flag after the call tells whether the calling thread still holds the lock, so it stays
// VI_TRUE after an unlock that leaves an outer hold.
struct LockStep {
  Call call;
  ViStatus expected;
  ViBoolean holdsAfterwards;
};

ViStatus LockOrUnlock(Call call, ViSession session, ViBoolean* callerHasLock) {
  return call == Call::kLock ? IviSession_Lock(session, callerHasLock) : IviSession_Unlock(session, callerHasLock);
}

struct LockOutcome {
  ViStatus status;
  ViBoolean callerHasLock;
};

// Lock on another thread; started tells the test that the thread is about to call it.
LockOutcome LockOnThisThread(ViSession session, std::latch& started) {
  started.count_down();
  // The flag starts as VI_TRUE, so a refused lock passes its check only if the call itself writes
  // VI_FALSE.
  LockOutcome outcome{VI_ERROR, VI_TRUE};
  outcome.status = IviSession_Lock(session, &outcome.callerHasLock);
  return outcome;
}

// Gives up after kNoWaitHangBound, so a thread that never returns shows as a failed check.
bool Finishes(const std::future<LockOutcome>& waiter) {
  return waiter.wait_for(kNoWaitHangBound) == std::future_status::ready;
}

}  // namespace

TEST(SessionLock, IsReentrantAndTellsWhetherTheCallerStillHoldsIt) {
  // The holds go 1, 2, 1, 0; the next unlock is refused with none left, and the last two steps
  // show that this refusal did no harm to the lock.
  const LockStep kSteps[] = {
      {Call::kLock, VI_SUCCESS, VI_TRUE},
      {Call::kLock, VI_SUCCESS, VI_TRUE},
      {Call::kUnlock, VI_SUCCESS, VI_TRUE},
      {Call::kUnlock, VI_SUCCESS, VI_FALSE},
      {Call::kUnlock, IVI_SESSION_ERROR_LOCK_NOT_HELD, VI_FALSE},
      {Call::kLock, VI_SUCCESS, VI_TRUE},
      {Call::kUnlock, VI_SUCCESS, VI_FALSE},
  };
  ScopedSession session;
  for (std::size_t i = 0; i < std::size(kSteps); ++i) {
    SCOPED_TRACE(testing::Message() << "step " << i);
    // Start from the opposite of the expected value, so a flag the call leaves alone fails the
    // check.
    ViBoolean callerHasLock = kSteps[i].holdsAfterwards == VI_TRUE ? VI_FALSE : VI_TRUE;
    EXPECT_HR(kSteps[i].expected, LockOrUnlock(kSteps[i].call, session.handle(), &callerHasLock));
    EXPECT_EQ(callerHasLock, kSteps[i].holdsAfterwards);
  }
  for (const Call call : {Call::kLock, Call::kUnlock})
    EXPECT_HR(VI_SUCCESS, LockOrUnlock(call, session.handle(), nullptr)) << "the flag is optional";
}

TEST(SessionLock, OnlyTheHolderReleasesIt) {
  ScopedSession session;
  ASSERT_HR(VI_SUCCESS, IviSession_Lock(session.handle(), nullptr));
  // The async policy is needed: a deferred task would never become ready in wait_for, and would
  // run in get() on the thread that holds the lock.
  auto other = std::async(std::launch::async, [&] {
    LockOutcome outcome{VI_ERROR, VI_TRUE};
    outcome.status = IviSession_Unlock(session.handle(), &outcome.callerHasLock);
    return outcome;
  });
  ASSERT_TRUE(Finishes(other));
  const LockOutcome outcome = other.get();
  EXPECT_HR(IVI_SESSION_ERROR_LOCK_NOT_HELD, outcome.status);
  EXPECT_EQ(outcome.callerHasLock, VI_FALSE);

  ViBoolean callerHasLock = VI_FALSE;
  // Succeeds only if the other thread's refused unlock left this thread's hold in place.
  EXPECT_HR(VI_SUCCESS, IviSession_Unlock(session.handle(), &callerHasLock));
  EXPECT_EQ(callerHasLock, VI_FALSE);
}

TEST(SessionLock, AnotherThreadWaitsUntilEveryHoldIsReleased) {
  ScopedSession session;
  ASSERT_HR(VI_SUCCESS, IviSession_Lock(session.handle(), nullptr));
  ASSERT_HR(VI_SUCCESS, IviSession_Lock(session.handle(), nullptr));
  std::atomic<int> events{0};
  int releasedAt = 0;
  std::atomic<int> acquiredAt{0};
  std::latch started(1);
  auto waiter = std::async(std::launch::async, [&] {
    const LockOutcome outcome = LockOnThisThread(session.handle(), started);
    acquiredAt = ++events;
    IviSession_Unlock(session.handle(), nullptr);
    return outcome;
  });
  started.wait();
  ASSERT_HR(VI_SUCCESS, IviSession_Unlock(session.handle(), nullptr));
  // Holds even if the waiter has not reached IviSession_Lock yet, since the hold that is left
  // keeps it from finishing either way.
  EXPECT_NE(waiter.wait_for(0s), std::future_status::ready) << "one hold is left";
  // Numbered before the last unlock. Done afterwards, the waiter could get in between and take the
  // lower number; in this order releasedAt is 1 and acquiredAt is 2.
  releasedAt = ++events;
  ASSERT_HR(VI_SUCCESS, IviSession_Unlock(session.handle(), nullptr));

  ASSERT_TRUE(Finishes(waiter));
  const LockOutcome outcome = waiter.get();
  EXPECT_HR(VI_SUCCESS, outcome.status);
  EXPECT_EQ(outcome.callerHasLock, VI_TRUE);
  EXPECT_GT(acquiredAt, releasedAt);
}

TEST(SessionLock, ThreadsWaitingOnADisposedSessionGetTheInvalidHandleStatus) {
  constexpr int kWaiters = 3;
  ScopedSession session;
  ASSERT_HR(VI_SUCCESS, IviSession_Lock(session.handle(), nullptr));
  std::latch started(kWaiters);
  // Declared after session and started, which the tasks use by reference: the futures are
  // destroyed first, and that waits for their threads.
  std::vector<std::future<LockOutcome>> waiters;
  for (int i = 0; i < kWaiters; ++i)
    waiters.push_back(std::async(std::launch::async, [&] { return LockOnThisThread(session.handle(), started); }));
  started.wait();
  EXPECT_NE(waiters.front().wait_for(0s), std::future_status::ready) << "the lock is held";
  // Disposed while this thread holds the lock. A waiter that has not yet called IviSession_Lock
  // finds the handle invalid, so the expected status does not depend on timing.
  ASSERT_HR(VI_SUCCESS, IviSession_Dispose(session.handle()));

  for (auto& waiter : waiters) {
    ASSERT_TRUE(Finishes(waiter));
    const LockOutcome outcome = waiter.get();
    EXPECT_HR(IVI_ERROR_INVALID_SESSION_HANDLE, outcome.status);
    EXPECT_EQ(outcome.callerHasLock, VI_FALSE);
  }
  EXPECT_HR(IVI_ERROR_INVALID_SESSION_HANDLE, IviSession_Unlock(session.handle(), nullptr)) << "the holder too";
}
