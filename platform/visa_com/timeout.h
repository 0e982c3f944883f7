// Timeouts: VISA's values (milliseconds, 0 immediate, -1 infinite) become the internal form here only.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "comrt/types.h"

// How long an operation may wait; no value waits for ever.
using Timeout = std::optional<std::chrono::milliseconds>;

// The VISA value as a Timeout; false for values below visa::kTimeoutInfinite, which mean nothing.
bool TimeoutFromVisa(LONG value, Timeout* timeout);
LONG TimeoutToVisa(const Timeout& timeout);
// "2000 ms" or "infinite", for error texts.
std::string DescribeTimeout(const Timeout& timeout);

// The end of one operation's wait. It starts when the operation first looks at it, that is when it first
// has to wait: an operation that never waits reads no clock.
class Deadline {
 public:
  explicit Deadline(const Timeout& timeout) : timeout_(timeout) {}
  // What poll() takes: -1 for ever, else the milliseconds left (rounded up), 0 once passed.
  int PollMilliseconds() const;
  bool Passed() const;

 private:
  // The time left; the first call sets the end.
  std::chrono::steady_clock::duration Left() const;

  Timeout timeout_;
  mutable std::optional<std::chrono::steady_clock::time_point> end_;
};
