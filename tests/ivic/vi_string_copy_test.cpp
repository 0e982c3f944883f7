/*
 * Runs CopyToViString over a table of texts and buffer sizes and checks the returned status, the
 * bytes written and the bytes left alone. The buffer is filled with a marker first, so a write
 * outside the expected range shows.
 */
#include "ivic/vi_string_copy.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "support/printers.h"

namespace {

using support::PrintTo;

struct CopyCase {
  const char* name;
  const char* text;
  ViInt32 bufferSize;
  bool nullBuffer;
  ViStatus expected;
  std::optional<std::string> written;  // the bytes before the terminating zero; none: nothing written
};

// A status of 6 is the size "abcde" needs, five characters and the zero; the empty text needs 1.
// Zero means that everything fitted. INT32_MIN is there because a size that is negated or reduced
// by one would overflow.
const CopyCase kCopyCases[] = {
    {"NullBufferAnySize", "abcde", 10, true, 6, std::nullopt},
    {"SizeZero", "abcde", 0, false, 6, std::nullopt},
    {"SizeOne", "abcde", 1, false, 6, ""},
    {"OneShort", "abcde", 5, false, 6, "abcd"},
    {"Exact", "abcde", 6, false, 0, "abcde"},
    {"Larger", "abcde", 9, false, 0, "abcde"},
    {"Negative", "abcde", -1, false, 0, "abcde"},
    {"MostNegative", "abcde", INT32_MIN, false, 0, "abcde"},
    {"EmptyNullBuffer", "", 4, true, 1, std::nullopt},
    {"EmptySizeZero", "", 0, false, 1, std::nullopt},
    {"EmptySizeOne", "", 1, false, 0, ""},
    {"EmptyNegative", "", -3, false, 0, ""},
};

class ViStringCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(ViStringCopy, WritesWithinTheSizeAndReturnsTheRulesStatus) {
  const CopyCase& c = GetParam();
  constexpr char kUntouched = '\x55';
  std::array<ViChar, 16> buffer;
  buffer.fill(kUntouched);
  EXPECT_HR(c.expected, CopyToViString(c.text, c.bufferSize, c.nullBuffer ? nullptr : buffer.data()));
  // Counts the terminating zero: OneShort writes "abcd" and a zero, so 5 bytes are used and the
  // check for untouched bytes starts at index 5. Without a written text it starts at 0, which also
  // covers the null buffer cases.
  const size_t used = c.written ? c.written->size() + 1 : 0;
  if (c.written) {
    EXPECT_EQ(std::string(buffer.data(), used), *c.written + '\0');
  }
  for (size_t i = used; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kUntouched) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ViStringCopy, ::testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
