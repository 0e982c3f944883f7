#include "core/trace_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The replacement of a byte that cannot stand as it is.
std::string_view Replacement(unsigned char c, char (&buffer)[12]) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    default: break;
  }
  const unsigned code = c < 0x20 ? 0x2400u + c : c;
  char* end = std::to_chars(buffer + 3, buffer + sizeof buffer - 1, code, 16).ptr;
  buffer[0] = '&';
  buffer[1] = '#';
  buffer[2] = 'x';
  for (char* digit = buffer + 3; digit < end; ++digit)
    if (*digit >= 'a') *digit = static_cast<char>(*digit - 'a' + 'A');
  *end++ = ';';
  return {buffer, static_cast<size_t>(end - buffer)};
}

// The bytes that stand as they are, looked up rather than tested one condition after another.
constexpr std::array<bool, 256> kStandsAsItIs = [] {
  std::array<bool, 256> table{};
  for (unsigned c = 0; c < 256; ++c) table[c] = c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>' && c != '"';
  return table;
}();

constexpr size_t kFirstCapacity = 4096;

// Every power of ten a double holds exactly, and the integer ones below 10^16.
constexpr double kTensAsDouble[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr auto kTens = [] {
  std::array<uint64_t, 17> tens{};
  for (size_t i = 0; i < tens.size(); ++i) tens[i] = i ? tens[i - 1] * 10 : 1;
  return tens;
}();
constexpr uint64_t kShortDecimalLimit = kTens[15];  // digits of a short decimal stay below

constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The decimal digits of value, written backwards so that they end at end, two at a time; where they begin.
char* WriteDigitsBefore(char* end, uint64_t value) {
  for (; value >= 100; value /= 100) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[value % 100 * 2], 2);
  }
  if (value >= 10) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[value * 2], 2);
  } else {
    *--end = static_cast<char>('0' + value);
  }
  return end;
}

// From the bit width, which gives the count or one less (1233 / 4096 is just over log10(2)).
int DigitCount(uint64_t value) {
  const int fewer = std::bit_width(value | 1) * 1233 >> 12;
  return fewer + ((value | 1) >= kTens[fewer] ? 1 : 0);
}

// "e-05", "e+12", "e-300": the exponent of a scientific number, at least two digits.
char* AppendExponent(char* at, int exponent) {
  *at++ = 'e';
  *at++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) *at++ = '0';
  return std::to_chars(at, at + 4, magnitude).ptr;
}

// Runs of bytes that stand as they are go in whole; a wide text goes in unit by unit.
template <class Unit>
void AppendEscapedUnits(TraceText* out, std::basic_string_view<Unit> text) {
  char buffer[12];
  size_t plain = 0;  // start of the run of bytes that stand as they are
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char byte = '?';
    if constexpr (sizeof(Unit) == 1) byte = static_cast<unsigned char>(text[i]);
    else if (text[i] <= 0xFF) byte = static_cast<unsigned char>(text[i]);
    if (kStandsAsItIs[byte]) {
      if constexpr (sizeof(Unit) > 1) out->Append(static_cast<char>(byte));
      continue;
    }
    if constexpr (sizeof(Unit) == 1) out->Append(text.substr(plain, i - plain));
    out->Append(Replacement(byte, buffer));
    plain = i + 1;
  }
  if constexpr (sizeof(Unit) == 1) out->Append(text.substr(plain));
}

}  // namespace

void TraceText::CopyLong(char* to, const char* from, size_t size) { std::memcpy(to, from, size); }

void TraceText::AppendEscaped(std::string_view text) { AppendEscapedUnits(this, text); }

void TraceText::AppendEscaped(std::u16string_view text) { AppendEscapedUnits(this, text); }

void TraceText::Consume(size_t count) {
  std::memmove(m_data.get(), m_data.get() + count, m_size - count);
  m_size -= count;
}

void TraceText::Grow(size_t more) {
  const size_t capacity = std::max({kFirstCapacity, m_capacity * 2, m_size + more});
  auto data = std::make_unique<char[]>(capacity);
  if (m_size) std::memcpy(data.get(), m_data.get(), m_size);
  m_data = std::move(data);
  m_capacity = capacity;
}

template <class Value, class... Format>
NumberText NumberText::Chars(Value value, Format... format) {
  NumberText text;
  text.m_length = static_cast<size_t>(
      std::to_chars(text.m_text, text.m_text + sizeof text.m_text, value, format...).ptr - text.m_text);
  return text;
}

NumberText NumberText::Decimal(int64_t value) {
  NumberText text = Unsigned(value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
  if (value < 0) {
    text.m_text[--text.m_begin] = '-';
    ++text.m_length;
  }
  return text;
}

NumberText NumberText::Unsigned(uint64_t value) {
  NumberText text;
  char* const end = text.m_text + sizeof text.m_text;
  text.m_begin = static_cast<size_t>(WriteDigitsBefore(end, value) - text.m_text);
  text.m_length = sizeof text.m_text - text.m_begin;
  return text;
}

NumberText NumberText::Real(double value) {
  NumberText text;
  text.m_length = PrintGeneralReal(value, 15, text.m_text);
  return text;
}

NumberText NumberText::Scientific(uint64_t numerator, int exponent) {
  NumberText text;
  if (numerator < kShortDecimalLimit && Scientific6(numerator, exponent, &text)) return text;
  return Chars(static_cast<double>(numerator) / kTensAsDouble[exponent], std::chars_format::scientific, 6);
}

bool NumberText::Scientific6(uint64_t digits, int exponent, NumberText* text) {
  constexpr int kDigits = 7;
  const int count = DigitCount(digits);
  int leading = digits ? count - 1 - exponent : 0;
  uint64_t kept = digits;  // the seven digits printed
  if (count > kDigits) {
    // Away from a tie the decimal and its double round alike: the decimal of at most 15 digits lies
    // nearer the double than to the midpoint between two seven-digit numbers.
    const uint64_t unit = kTens[count - kDigits];
    const uint64_t rest = digits % unit;
    if (rest == unit / 2) return false;
    kept = digits / unit + (rest > unit / 2 ? 1 : 0);
    if (kept == kTens[kDigits]) {
      kept = kTens[kDigits - 1];
      ++leading;
    }
  } else {
    kept = digits * kTens[kDigits - count];
  }
  char* at = text->m_text;
  char written[kDigits + 1] = "0000000";  // 0 prints as zeros; any other kept has all seven digits
  if (kept) WriteDigitsBefore(written + kDigits, kept);
  *at++ = written[0];
  *at++ = '.';
  at = std::copy(written + 1, written + kDigits, at);
  at = AppendExponent(at, leading);
  text->m_length = static_cast<size_t>(at - text->m_text);
  return true;
}

NumberText NumberText::Status(HRESULT value) {
  NumberText text;
  const auto bits = static_cast<uint32_t>(value);
  text.m_text[0] = '0';
  text.m_text[1] = 'x';
  for (int i = 0; i < 8; ++i) text.m_text[2 + i] = kHexDigits[(bits >> (28 - 4 * i)) & 0xF];
  text.m_length = 10;
  return text;
}

NumberText NumberText::Joined(std::initializer_list<int64_t> values, char separator) {
  NumberText text;
  char* at = text.m_text;
  char* const end = text.m_text + sizeof text.m_text;
  for (const int64_t value : values) {
    if (at != text.m_text && at < end) *at++ = separator;
    at = std::to_chars(at, end, value).ptr;
  }
  text.m_length = static_cast<size_t>(at - text.m_text);
  return text;
}
