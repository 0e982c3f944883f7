#include "core/trace_text.h"

#include <array>
#include <charconv>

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

}  // namespace

void AppendAttributeText(std::string* out, std::string_view text) {
  char buffer[12];
  size_t plain = 0;  // start of the run of bytes that stand as they are
  for (size_t i = 0; i < text.size(); ++i) {
    if (kStandsAsItIs[static_cast<unsigned char>(text[i])]) continue;
    const std::string_view replacement = Replacement(static_cast<unsigned char>(text[i]), buffer);
    out->append(text.data() + plain, i - plain);
    out->append(replacement);
    plain = i + 1;
  }
  out->append(text.data() + plain, text.size() - plain);
}

template <class Value, class... Format>
NumberText NumberText::Chars(Value value, Format... format) {
  NumberText text;
  text.m_length = static_cast<size_t>(
      std::to_chars(text.m_text, text.m_text + sizeof text.m_text, value, format...).ptr - text.m_text);
  return text;
}

NumberText NumberText::Decimal(int64_t value) { return Chars(value); }

NumberText NumberText::Unsigned(uint64_t value) { return Chars(value); }

// to_chars with a format and precision writes what printf writes in the "C" locale.
NumberText NumberText::Real(double value) { return Chars(value, std::chars_format::general, 15); }

NumberText NumberText::Scientific(double value) { return Chars(value, std::chars_format::scientific, 6); }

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
