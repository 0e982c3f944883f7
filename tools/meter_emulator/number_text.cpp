/*
 * Converts numbers to and from text with std::to_chars and std::from_chars, which ignore the
 * locale. Both parsers go through ParseWhole, which accepts a text only if the conversion consumes
 * all of it.
 */
#include "meter_emulator/number_text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace quvelle::emulator {

namespace {

// std::from_chars takes no '+' sign; a sign after it ("+-1") is not a number either.
std::optional<std::string_view> WithoutPlus(std::string_view text) {
  if (!text.starts_with('+')) return text;
  text.remove_prefix(1);
  if (text.starts_with('+') || text.starts_with('-')) return std::nullopt;
  return text;
}

template <typename T>
std::optional<T> ParseWhole(std::string_view text) {
  const auto digits = WithoutPlus(text);
  if (!digits || digits->empty()) return std::nullopt;
  T value{};
  const char* end = digits->data() + digits->size();
  const auto [stop, error] = std::from_chars(digits->data(), end, value);
  // An error includes overflow, such as "2147483648" for int32_t; stopping before the end means
  // leftover characters, as in "1.5" read as an integer.
  if (error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

}  // namespace

std::string FormatScientific(double value, int digits) {
  std::array<char, 64> text{};
  const auto result =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::scientific, digits);
  // std::to_chars writes no terminating zero, so result.ptr marks where the text ends.
  std::string formatted(text.data(), result.ptr);
  for (char& c : formatted) {
    if (c == 'e') c = 'E';
  }
  if (!formatted.starts_with('-')) formatted.insert(formatted.begin(), '+');
  return formatted;
}

std::optional<double> ParseReal(std::string_view text) {
  const auto value = ParseWhole<double>(text);
  // std::from_chars also reads "inf" and "nan" as doubles; they are refused here.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::optional<int32_t> ParseInteger(std::string_view text) { return ParseWhole<int32_t>(text); }

}  // namespace quvelle::emulator
