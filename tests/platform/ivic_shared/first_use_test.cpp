/*
 * Starts eight threads together on their first library calls; each makes a session, then sets and
 * reads the error in its own thread slot. Each thread writes its own element of the results, which
 * are checked once all threads have joined.
 */
#include <barrier>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ivic_shared/ivi_session.h"
#include "support/printers.h"

namespace {

constexpr int kThreads = 8;

struct FirstUse {
  ViStatus newStatus = VI_ERROR;
  ViSession handle = VI_NULL;
  ViStatus errorCode = VI_SUCCESS;
  std::string errorText;
};

}  // namespace

// Run as a whole program, this is the first call into the library: every thread starts at once.
TEST(FirstUse, ThreadsStartingTogetherGetTheirOwnSessionsAndErrorSlots) {
  std::vector<FirstUse> results(kThreads);
  std::barrier start(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        FirstUse& result = results[i];
        // Built before the barrier, so that the library call comes straight after it and the
        // threads overlap as much as possible.
        const std::string text = "thread " + std::to_string(i);
        start.arrive_and_wait();
        result.newStatus = IviSession_New(&result.handle);
        IviSession_SetError(VI_NULL, i + 1, text.c_str());
        char buffer[32] = {};
        IviSession_GetError(VI_NULL, sizeof buffer, &result.errorCode, buffer);
        result.errorText = buffer;
      });
  }
  std::set<ViSession> handles;
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    EXPECT_HR(VI_SUCCESS, results[i].newStatus);
    EXPECT_NE(results[i].handle, VI_NULL);
    // A handle given out twice is stored once, which leaves the set with fewer than eight.
    handles.insert(results[i].handle);
    EXPECT_EQ(results[i].errorCode, i + 1);
    EXPECT_EQ(results[i].errorText, "thread " + std::to_string(i));
    EXPECT_HR(VI_SUCCESS, IviSession_Dispose(results[i].handle));
  }
  EXPECT_EQ(handles.size(), std::size_t{kThreads});
}
