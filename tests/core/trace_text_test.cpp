// Number texts of the trace against the C library's printf, the texts they stand in for: over tables of
// values where a shortcut could go wrong, and over random values.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/trace_text.h"

namespace {

// 64 characters leave ample room: a double in %.15g or %e needs fewer than 30.
std::string Printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Numerators above 2^53 are already rounded by the cast, before the division rounds again.
double Quotient(uint64_t numerator, int exponent) {
  return static_cast<double>(numerator) / std::pow(10.0, exponent);  // 10^0 to 10^22 are exact
}

void ExpectReal(double value) {
  EXPECT_EQ(std::string_view(NumberText::Real(value)), Printed("%.15g", value)) << std::hexfloat << value;
}

// The integer and the exponent go to Scientific, but the expected text comes from the double
// nearest to their quotient. A decimal tie such as 12345675 / 10^9 must therefore round the way
// that double does.
void ExpectScientific(uint64_t numerator, int exponent) {
  EXPECT_EQ(std::string_view(NumberText::Scientific(numerator, exponent)), Printed("%e", Quotient(numerator, exponent)))
      << numerator << " / 10^" << exponent;
}

TEST(TraceNumberText, IntegersAreDecimalAsPrintfWritesThem) {
  std::mt19937_64 random(1217);
  std::vector<int64_t> values = {0, 1, -1, 9, 10, -10, 99, 100, 12345678901234, std::numeric_limits<int64_t>::min(),
                                 std::numeric_limits<int64_t>::max()};
  // The random shift spreads the values over all magnitudes; unshifted, nearly all would have 18
  // or 19 digits.
  for (int i = 0; i < 10000; ++i) values.push_back(static_cast<int64_t>(random() >> (random() % 64)) * (i % 2 ? -1 : 1));
  for (const int64_t value : values) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, value);
    EXPECT_EQ(std::string_view(NumberText::Decimal(value)), text);
    std::snprintf(text, sizeof text, "%" PRIu64, static_cast<uint64_t>(value));
    EXPECT_EQ(std::string_view(NumberText::Unsigned(static_cast<uint64_t>(value))), text);
    if (HasFailure()) return;
  }
}

TEST(TraceNumberText, RealIsPrintfsShortestGeneralForm) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // %.15g changes form at both ends of the table: 999999999999999 stays plain while 1e15 gets an
  // exponent, and 9.9999999999999991e-5 rounds up to 0.0001 and so loses its exponent.
  for (const double value : {0.0, -0.0, 1.0, 10.0, -3.3, 0.001, 0.1, 0.30000000000000004, 1e-4, 1.5e-5, 1e-5,
                             9.9999999999999991e-5, 123456789012345.0, 999999999999999.0, 1e15, 1234567890123456.0,
                             0.123456789012345, 1.0 / 3, 2.0 / 3, 1e22, 1e23, 1e-300, 5e-324,
                             std::numeric_limits<double>::max(), kInfinity, -kInfinity,
                             std::numeric_limits<double>::quiet_NaN()})
    ExpectReal(value);
}

TEST(TraceNumberText, RealMatchesPrintfOverRandomValues) {
  std::mt19937_64 random(20261217);
  for (int i = 0; i < 100000; ++i) {
    // Raw bits also reach subnormals, infinities and NaNs.
    const uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    ExpectReal(value);
    // Short decimals, the numbers a meter sends, with up to 17 digits.
    const uint64_t digits = random() % (uint64_t{1} << (random() % 57));
    ExpectReal(-Quotient(digits, static_cast<int>(random() % 23)));
    if (HasFailure()) return;
  }
}

TEST(TraceNumberText, ScientificRoundsAsPrintfRoundsTheDouble) {
  // Rounding 99999995 up carries through every digit, so the exponent has to change as well.
  const struct {
    uint64_t numerator;
    int exponent;
  } kCases[] = {{0, 9},          {1, 9},         {13375, 9},      {2955, 9},   {1234567, 0},
                {12345674, 9},   {12345675, 9},  {12345676, 9},   {99999995, 9},  // ties at the 8th digit
                {9999999500, 9}, {9999999499, 9}, {999999999999999, 3}, {1, 22}, {5, 1}};
  for (const auto& c : kCases) ExpectScientific(c.numerator, c.exponent);
}

TEST(TraceNumberText, ScientificMatchesPrintfOverRandomValues) {
  std::mt19937_64 random(17122026);
  for (int i = 0; i < 100000; ++i) {
    ExpectScientific(random() % (uint64_t{1} << (random() % 60)), static_cast<int>(random() % 23));
    // With eight digits, as in 12345675, the final 5 is exactly the digit that %e rounds away.
    ExpectScientific(random() % 100000000 * 10 + 5, 9);  // nanoseconds with ties
    if (HasFailure()) return;
  }
}

}  // namespace
