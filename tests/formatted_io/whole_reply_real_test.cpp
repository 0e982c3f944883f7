// A real that runs to the end of a reply read whole is taken from the reply's bytes at once: the value and
// status must be those of the byte-by-byte reader, over edge texts and random doubles.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "formatted_io/formatted_io.h"
#include "formatted_io/string_reader.h"
#include "support/printers.h"

namespace {

// The same reply, offering nothing to peek at: every byte comes through a read.
class ByteByByteReader final : public CUnsupportedIoBuffer {
 public:
  explicit ByteByByteReader(std::string_view text) : m_reader(text) {}
  using CUnsupportedIoBuffer::Read;
  HRESULT Read(char* pBuf, LONG count, LONG* pActual, bool discardRest) override {
    return m_reader.Read(pBuf, count, pActual, discardRest);
  }
  HRESULT UnreadChar() override { return m_reader.UnreadChar(); }

 private:
  CStringReader m_reader;
};

struct Scanned {
  HRESULT status;
  double value;
  double next;  // a second conversion's target, to show where the first one stopped
};

template <class Reader>
Scanned Scan(std::string_view reply, std::string_view format) {
  Reader reader(reply);
  Scanned scanned{S_OK, -7, -7};
  const FormatArg targets[] = {&scanned.value, &scanned.next};
  FormatArgs args(targets);
  scanned.status = CFormattedIo::ScanV(&reader, nullptr, format, args);
  return scanned;
}

void ExpectSameAsByteReader(const std::string& reply, std::string_view format) {
  SCOPED_TRACE("reply \"" + reply + "\", format \"" + std::string(format) + "\"");
  const Scanned whole = Scan<CStringReader>(reply, format);
  const Scanned bytes = Scan<ByteByByteReader>(reply, format);
  EXPECT_HR(whole.status, bytes.status);
  EXPECT_EQ(std::bit_cast<uint64_t>(whole.value), std::bit_cast<uint64_t>(bytes.value));
  EXPECT_EQ(std::bit_cast<uint64_t>(whole.next), std::bit_cast<uint64_t>(bytes.next));
}

TEST(WholeReplyReal, EdgeTextsScanAsByteByByte) {
  const char* kReplies[] = {"3.3", "+3.30000000000000E+00", "-0", "  7", "1.", ".5", "-.5", "1e", "1e+", "1E-3",
                            "1e999", "-1e999", "1e-400", "4.9e-324", "0x10", "inf", "nan", "-", "+", ".", "",
                            "1,2", "12345678901234567890123", "1.5 ", "2.5\t"};
  for (const char* reply : kReplies) {
    ExpectSameAsByteReader(reply, "%lf");
    ExpectSameAsByteReader(reply, "%lf,%lf");
    ExpectSameAsByteReader(reply, "%3lf");
  }
}

TEST(WholeReplyReal, RandomDoublesScanAsByteByByte) {
  std::mt19937_64 random(16);
  for (int i = 0; i < 20'000; ++i) {
    const double value = std::bit_cast<double>(random());
    char text[64];
    std::snprintf(text, sizeof text, i % 2 ? "%.17g" : "%+.15E", value);
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsByteReader(text, "%lf"));
  }
}

// Replies as a meter writes them: a few significant digits in every decade around the ones a double's
// exact powers of ten reach, in the forms a reply takes.
TEST(WholeReplyReal, ShortDecimalsScanAsByteByByte) {
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> mantissa(1, 10);
  const char* kForms[] = {"%+.*E", "%.*e", "%.*f"};
  for (int i = 0; i < 20'000; ++i) {
    const double value = mantissa(random) * std::pow(10.0, static_cast<int>(random() % 60) - 30);
    char text[512];
    std::snprintf(text, sizeof text, kForms[i % 3], static_cast<int>(random() % 20), random() % 2 ? value : -value);
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsByteReader(text, "%lf"));
  }
}

}  // namespace
