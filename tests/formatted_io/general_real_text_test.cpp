// "%.Pg" reals (the command templates' "%0.15lg") are printed without printf: the text must be glibc's
// printf's, over a table of the values that matter and over random bit patterns, which reach subnormals,
// negatives, both zeros, the largest and smallest exponents, infinities and NaNs.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "formatted_io/print_conversions.h"

namespace {

using Limits = std::numeric_limits<double>;

std::string Printf(const char* format, int precision, double value) {
  char text[128];
  std::snprintf(text, sizeof text, format, precision, value);
  return text;
}

void ExpectPrintfText(const PrintSpec& spec, const char* format, double value) {
  std::string text;
  ASSERT_EQ(FormatNumber(spec, value, &text), S_OK);
  ASSERT_EQ(text, Printf(format, spec.precision, value)) << std::hexfloat << value << " precision " << spec.precision;
}

PrintSpec General(int precision, uint8_t flags = FormatDirective::Zero, int width = -1) {
  PrintSpec spec;
  spec.flags = flags;
  spec.width = width;
  spec.precision = precision;
  spec.conversion = 'g';
  return spec;
}

TEST(GeneralRealText, TableOfValuesAtEveryPrecision) {
  const double kValues[] = {0.0,
                            -0.0,
                            1,
                            -1,
                            0.1,
                            0.001,
                            3.3,
                            10,
                            0.5,
                            0.30000000000000004,
                            9.9999999999999995,
                            999999999999999.9,
                            1e15,
                            1e16,
                            123456789012345678.0,
                            1e21,
                            1e-4,
                            1e-5,
                            0.00012345678901234567,
                            1e300,
                            -1e-300,
                            Limits::max(),
                            -Limits::max(),
                            Limits::min(),
                            Limits::denorm_min(),
                            -Limits::denorm_min(),
                            std::bit_cast<double>(uint64_t{0x000FFFFFFFFFFFFF}),  // the largest subnormal
                            Limits::infinity(),
                            -Limits::infinity(),
                            Limits::quiet_NaN(),
                            -Limits::quiet_NaN()};
  for (int precision = 0; precision <= 17; ++precision)
    for (double value : kValues) ExpectPrintfText(General(precision), "%0.*g", value);
}

TEST(GeneralRealText, RandomBitPatterns) {
  std::mt19937_64 random(16);
  for (int i = 0; i < 200'000; ++i) {
    const double value = std::bit_cast<double>(random());
    ASSERT_NO_FATAL_FAILURE(ExpectPrintfText(General(15), "%0.*g", value));
    ASSERT_NO_FATAL_FAILURE(ExpectPrintfText(General(static_cast<int>(random() % 18)), "%0.*g", value));
  }
}

// Values with few significant digits (what a meter's ranges and resolutions are) at every precision, from
// every decade, where printf's trailing zeros are dropped and its choice of notation shows.
TEST(GeneralRealText, ShortDecimalsAtEveryPrecision) {
  std::mt19937_64 random(17);
  for (int i = 0; i < 50'000; ++i) {
    const double wide = std::bit_cast<double>(random());
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", static_cast<int>(1 + random() % 16), wide);
    const double value = std::strtod(text, nullptr);
    ASSERT_NO_FATAL_FAILURE(ExpectPrintfText(General(static_cast<int>(random() % 18)), "%0.*g", value)) << text;
  }
}

// Short decimals from the decades a meter's values live in (and a little past where a double holds the
// power of ten exactly), both signs, every count of digits up to what a double carries.
TEST(GeneralRealText, ShortDecimalsOfMeterDecadesAtEveryPrecision) {
  std::mt19937_64 random(18);
  std::uniform_real_distribution<double> mantissa(1, 10);
  for (int i = 0; i < 100'000; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%.*fe%d", random() % 2 ? "-" : "", static_cast<int>(random() % 17),
                  mantissa(random), static_cast<int>(random() % 46) - 27);
    const double value = std::strtod(text, nullptr);
    ASSERT_NO_FATAL_FAILURE(ExpectPrintfText(General(static_cast<int>(random() % 18)), "%0.*g", value)) << text;
  }
}

// Other specifiers get printf's text too: a width that pads (or not), a flag that shows, a precision
// past what a double carries.
TEST(GeneralRealText, OtherSpecifiersKeepPrintfsText) {
  const struct {
    PrintSpec spec;
    const char* format;
  } kCases[] = {{General(15, FormatDirective::Zero, 30), "%030.*g"},
                {General(15, FormatDirective::Zero, 3), "%03.*g"},
                {General(15, 0, 30), "%30.*g"},
                {General(6, FormatDirective::Minus, 12), "%-12.*g"},
                {General(6, FormatDirective::Plus), "%+.*g"},
                {General(6, FormatDirective::Alternate), "%#.*g"},
                {General(40), "%.*g"}};
  for (const auto& [spec, format] : kCases)
    for (double value : {0.1, -2.5e-310, 12345.678, -0.0}) {
      SCOPED_TRACE(format);
      ExpectPrintfText(spec, format, value);
    }
}

}  // namespace
