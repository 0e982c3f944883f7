// Helpers shared by the formatted I/O tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "comrt/types.h"

// The cast lets a negative HRESULT print as eight hex digits: E_FAIL gives "0x80004005", ten
// characters and a NUL, which fits the 16 bytes.
inline std::string StatusText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// GoogleTest's predicate-format macros pass the source text of both arguments first, then their
// values, so this parameter order is fixed.
inline ::testing::AssertionResult StatusEquals(const char* expectedText, const char* actualText, HRESULT expected,
                                               HRESULT actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actualText << " is " << StatusText(actual) << ", expected " << expectedText
                                       << " (" << StatusText(expected) << ")";
}

// The EXPECT form lets the test go on; the ASSERT form returns, so it needs a void function.
#define EXPECT_HR(expected, actual) EXPECT_PRED_FORMAT2(StatusEquals, expected, actual)
#define ASSERT_HR(expected, actual) ASSERT_PRED_FORMAT2(StatusEquals, expected, actual)

// The statuses of the error reporter's messages, as the recording reporter gives them.
inline constexpr HRESULT kInvalidValueStatus = MakeHResult(0x80047010u);
inline constexpr HRESULT kOutOfMemoryStatus = MakeHResult(0x80047056u);
inline constexpr HRESULT kNullPointerStatus = MakeHResult(0x80047058u);
inline constexpr HRESULT kIoErrorStatus = MakeHResult(0x80044214u);
