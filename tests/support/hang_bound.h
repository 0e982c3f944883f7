// Upper bounds on durations catch hangs only: a loaded two-core machine takes several times the expected
// time, so a bound is ten times that time. What should not wait at all gets kNoWaitHangBound.
#pragma once

#include <chrono>

template <class Duration>
constexpr Duration HangBound(Duration expected) {
  return 10 * expected;
}

inline constexpr std::chrono::milliseconds kNoWaitHangBound{1000};
