/*
 * Checks how session handles are numbered, when they are refused, and what data pointer a session
 * keeps. The numbering is tested on HandleCounter alone, where a start value near the top of the
 * range brings the wrap within reach. Refusal is tested through a table of calls that runs over
 * disposed, unissued and null handles, so a new function taking a session needs a row there to be
 * covered.
 */
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ivic_shared/handle_counter.h"
#include "ivic_shared/ivi_session.h"
#include "scoped_session.h"
#include "support/printers.h"

namespace {

using support::PrintTo;

// The counter starts from last, and inUse answers its question whether a candidate is taken.
struct CounterCase {
  const char* name;
  ViSession last;
  std::set<ViSession> inUse;
  ViSession expected;
};

// The last case goes through both rules: after 0xFFFFFFFE comes 0xFFFFFFFF, which is in use, then
// 0, which is passed over as the null handle, then 1 and 2, which are in use, so 3 is the result.
const CounterCase kCounterCases[] = {
    {"FirstHandleIsOne", VI_NULL, {}, 1},
    {"CountsOn", 41, {}, 42},
    {"SkipsHandlesInUse", 41, {42, 43}, 44},
    {"WrapsPastNull", 0xFFFFFFFFu, {}, 1},
    {"WrapsPastNullAndHandlesInUse", 0xFFFFFFFEu, {0xFFFFFFFFu, 1, 2}, 3},
};

class HandleCounterTest : public testing::TestWithParam<CounterCase> {};

TEST_P(HandleCounterTest, NextHandle) {
  const CounterCase& c = GetParam();
  ivic_shared::HandleCounter counter(c.last);
  EXPECT_EQ(counter.Next([&](ViSession handle) { return c.inUse.contains(handle); }), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Handles, HandleCounterTest, testing::ValuesIn(kCounterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every function that takes a session, with arguments it would accept for an open one.
struct SessionCall {
  const char* name;
  // True for the error functions, where VI_NULL selects the calling thread's slot instead of being
  // refused.
  bool nullIsTheThreadSlot;
  // A plain function pointer, so the lambdas in the table cannot capture anything; what a call
  // needs besides the session is made inside it.
  ViStatus (*call)(ViSession);
};

const SessionCall kSessionCalls[] = {
    {"Dispose", false, [](ViSession s) { return IviSession_Dispose(s); }},
    {"SetDataPtr", false, [](ViSession s) { return IviSession_SetDataPtr(s, nullptr); }},
    {"GetDataPtr", false,
     [](ViSession s) {
       ViAddr data = nullptr;
       return IviSession_GetDataPtr(s, &data);
     }},
    {"Lock", false, [](ViSession s) { return IviSession_Lock(s, nullptr); }},
    {"Unlock", false, [](ViSession s) { return IviSession_Unlock(s, nullptr); }},
    {"SetError", true, [](ViSession s) { return IviSession_SetError(s, VI_ERROR, "text"); }},
    {"GetError", true,
     [](ViSession s) {
       ViStatus code = VI_SUCCESS;
       // Room for the "text" that the SetError row stores: 5 bytes with its NUL. A longer text
       // there would make GetError return a size instead of VI_SUCCESS.
       char text[8];
       return IviSession_GetError(s, sizeof text, &code, text);
     }},
    {"ClearError", true, [](ViSession s) { return IviSession_ClearError(s); }},
};

// Gives back a number that was a valid handle a moment ago, which is a harder case than one never
// issued.
ViSession DisposedHandle() {
  ViSession handle = VI_NULL;
  EXPECT_HR(VI_SUCCESS, IviSession_New(&handle));
  EXPECT_HR(VI_SUCCESS, IviSession_Dispose(handle));
  return handle;
}

}  // namespace

TEST(Handles, EveryFunctionRefusesAHandleNeverIssuedOrDisposed) {
  const ViSession disposed = DisposedHandle();
  for (const ViSession handle : {disposed, ViSession{0xFFFFFFF0u}})
    for (const SessionCall& c : kSessionCalls) {
      SCOPED_TRACE(testing::Message() << c.name << " on " << handle);
      EXPECT_HR(IVI_ERROR_INVALID_SESSION_HANDLE, c.call(handle));
    }
}

TEST(Handles, NullIsNoSessionOutsideTheErrorFunctions) {
  IviSession_ClearError(VI_NULL);
  for (const SessionCall& c : kSessionCalls) {
    SCOPED_TRACE(c.name);
    EXPECT_HR(c.nullIsTheThreadSlot ? VI_SUCCESS : IVI_ERROR_INVALID_SESSION_HANDLE, c.call(VI_NULL));
  }
  // Leaves the thread slot empty for the tests that run later on this thread, even if a row is
  // added after ClearError.
  IviSession_ClearError(VI_NULL);
}

// Two sessions are open at once in each round and both are disposed at its end. A handle reused in
// a later round would leave fewer than 2000 in the set.
TEST(Handles, AreNonZeroAndNotReusedAfterDispose) {
  std::set<ViSession> seen;
  constexpr int kRounds = 1000;
  for (int round = 0; round < kRounds; ++round) {
    ScopedSession first;
    ScopedSession second;
    ASSERT_NE(first.handle(), VI_NULL);
    ASSERT_NE(second.handle(), VI_NULL);
    seen.insert(first.handle());
    seen.insert(second.handle());
  }
  EXPECT_EQ(seen.size(), std::size_t{2 * kRounds});
}

// A session a thread has just used is gone for it once disposed, by that thread or another.
TEST(Handles, ASessionJustUsedIsRefusedOnceDisposed) {
  for (const bool disposedByAnotherThread : {false, true}) {
    SCOPED_TRACE(disposedByAnotherThread ? "disposed by another thread" : "disposed by the user");
    ViSession handle = VI_NULL;
    ASSERT_HR(VI_SUCCESS, IviSession_New(&handle));
    ViAddr data = nullptr;
    // Uses the session on this thread right before the disposal, so that anything the library
    // remembers for the thread from this call would be put to the test below.
    ASSERT_HR(VI_SUCCESS, IviSession_GetDataPtr(handle, &data));
    if (disposedByAnotherThread) {
      // Joined at once, so the disposal is complete before this thread tries the handle again.
      std::thread([handle] { EXPECT_HR(VI_SUCCESS, IviSession_Dispose(handle)); }).join();
    } else {
      ASSERT_HR(VI_SUCCESS, IviSession_Dispose(handle));
    }
    EXPECT_HR(IVI_ERROR_INVALID_SESSION_HANDLE, IviSession_GetDataPtr(handle, &data));
    EXPECT_HR(IVI_ERROR_INVALID_SESSION_HANDLE, IviSession_Lock(handle, nullptr));
  }
}

TEST(Handles, NullOutputsAreRefused) {
  EXPECT_HR(IVI_SESSION_ERROR_NULL_POINTER, IviSession_New(nullptr));
  ScopedSession session;
  EXPECT_HR(IVI_SESSION_ERROR_NULL_POINTER, IviSession_GetDataPtr(session.handle(), nullptr));
}

TEST(DataWord, StartsNullAndKeepsWhatEachSessionWasGiven) {
  ScopedSession first;
  ScopedSession second;
  int firstData = 0;
  int secondData = 0;
  // Starts non-null, so the null found below must have been written by the call.
  ViAddr data = &firstData;
  ASSERT_HR(VI_SUCCESS, IviSession_GetDataPtr(first.handle(), &data));
  EXPECT_EQ(data, nullptr);

  // Both are set before either is read, so a word shared between sessions would show up as the
  // wrong address.
  ASSERT_HR(VI_SUCCESS, IviSession_SetDataPtr(first.handle(), &firstData));
  ASSERT_HR(VI_SUCCESS, IviSession_SetDataPtr(second.handle(), &secondData));
  ASSERT_HR(VI_SUCCESS, IviSession_GetDataPtr(first.handle(), &data));
  EXPECT_EQ(data, &firstData);
  ASSERT_HR(VI_SUCCESS, IviSession_GetDataPtr(second.handle(), &data));
  EXPECT_EQ(data, &secondData);
}
