/*
 * Converts between VISA's millisecond values and Timeout, and counts a Deadline down on the steady
 * clock, which changes of the system time do not move.
 */
#include "visa_com/timeout.h"

#include <algorithm>
#include <climits>

#include "visa_com/visa_com.h"

bool TimeoutFromVisa(LONG value, Timeout* timeout) {
  if (value < visa::kTimeoutInfinite) return false;
  *timeout = value == visa::kTimeoutInfinite ? Timeout{} : Timeout{std::chrono::milliseconds(value)};
  return true;
}

LONG TimeoutToVisa(const Timeout& timeout) {
  return timeout ? static_cast<LONG>(timeout->count()) : visa::kTimeoutInfinite;
}

std::string DescribeTimeout(const Timeout& timeout) {
  return timeout ? std::to_string(timeout->count()) + " ms" : "infinite";
}

std::chrono::steady_clock::duration Deadline::Left() const {
  const auto now = std::chrono::steady_clock::now();
  // Reads *timeout_ unchecked: both callers rule out an infinite timeout first.
  if (!end_) end_ = now + *timeout_;
  return *end_ - now;
}

int Deadline::PollMilliseconds() const {
  if (!timeout_) return -1;
  const auto left = Left();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  // Rounding up turns 0.3 ms left into 1; a 0 would tell callers the deadline had passed.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  // Longer waits are cut to INT_MAX, so a poll may end before the deadline.
  return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
}

bool Deadline::Passed() const { return timeout_ && Left() <= std::chrono::steady_clock::duration::zero(); }
