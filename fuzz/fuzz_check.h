// A property a fuzz target checks beyond the absence of crashes: a violation prints what was expected
// and aborts, which libFuzzer reports as a finding with the input.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void FuzzCheck(bool holds, const char* expected) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", expected);
  std::abort();
}
