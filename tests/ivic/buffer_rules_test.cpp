// The array rules: at most the caller's size is copied, whatever the array holds.
#include "ivic/buffer_rules.h"

#include <gtest/gtest.h>

#include <vector>

#include "comrt/variant.h"
#include "support/printers.h"

namespace {

// Exercises the copy of a SAFEARRAY of doubles into a caller's buffer and the passage of bytes
// into and out of a SAFEARRAY. Readings builds the source arrays, and the test that receives one
// must destroy it. Destinations start at -1, so a write beyond the allowed count shows.
SAFEARRAY* Readings(const std::vector<double>& values) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(values.size()));
  for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) SafeArrayPutElement(array, &i, &values[i]);
  return array;
}

TEST(CopyReadings, CopiesAtMostTheArraySizeAndCountsWhatItCopied) {
  const std::vector<double> values{1.5, 2.5, 3.5};
  const struct {
    ViInt32 capacity;
    ViInt32 copied;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {1000, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    SAFEARRAY* array = Readings(values);
    std::vector<double> destination(8, -1.0);
    ViInt32 count = -1;
    EXPECT_HR(VI_SUCCESS, ivic::CopyReadings(array, c.capacity, destination.data(), &count));
    EXPECT_EQ(count, c.copied);
    // With capacity 2 the first slots become 1.5 and 2.5, and slots 2 to 7 keep -1.0. Capacity
    // 1000 exceeds the eight slots but still copies three.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(destination[i], i < c.copied ? values[i] : -1.0) << i;
    SafeArrayDestroy(array);
  }
}

TEST(CopyReadings, RefusesWhatItCannotCopy) {
  SAFEARRAY* array = Readings({1.0});
  double destination = -1;
  ViInt32 count = -1;
  EXPECT_HR(VI_ERROR, ivic::CopyReadings(array, 1, nullptr, &count));
  EXPECT_EQ(count, -1) << "untouched for a null destination";
  EXPECT_HR(VI_ERROR, ivic::CopyReadings(array, -1, &destination, &count));
  // A negative size sets the count to 0, while the null destination left it alone.
  EXPECT_EQ(count, 0);
  SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 1);
  EXPECT_HR(VI_ERROR, ivic::CopyReadings(bytes, 1, &destination, &count));
  EXPECT_EQ(destination, -1);
  // A null array counts as an empty one.
  EXPECT_HR(VI_SUCCESS, ivic::CopyReadings(nullptr, 1, &destination, &count));
  EXPECT_EQ(count, 0);
  SafeArrayDestroy(bytes);
  SafeArrayDestroy(array);
}

TEST(ByteArrays, CarryTheBytesBothWays) {
  // Zero and newline must pass as data, not end the transfer.
  const ViByte bytes[] = {0, 1, 0xFF, '\n'};
  SAFEARRAY* array = ivic::MakeByteArray(bytes);
  EXPECT_EQ(ivic::BytesOf(array), std::vector<ViByte>(std::begin(bytes), std::end(bytes)));
  SafeArrayDestroy(array);
  EXPECT_TRUE(ivic::BytesOf(nullptr).empty());
}

}  // namespace
