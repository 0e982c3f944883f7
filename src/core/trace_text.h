// The pieces of trace text: attribute values escaped so that the file is well-formed XML whatever a value
// holds, and number texts made without parsing a format string on every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "comrt/types.h"

// Appends text as it may stand inside a double-quoted attribute value, in ASCII: the markup characters
// and the quote as entities; tab, line feed and carriage return as character references (a parser would
// turn them into blanks); the other control characters, which XML cannot carry, as their visible control
// pictures (U+2400 + code); bytes above 0x7F as the ISO-8859-1 characters they stand for.
void AppendAttributeText(std::string* out, std::string_view text);

// A number as the trace writes it, in a buffer of its own.
class NumberText {
 public:
  static NumberText Decimal(int64_t value);     // "%lld"
  static NumberText Unsigned(uint64_t value);   // "%llu"
  static NumberText Real(double value);         // "%.15g"
  static NumberText Scientific(double value);   // "%e"
  static NumberText Status(HRESULT value);      // "0x%08X"
  // Numbers joined by separator, each as Decimal ("12:5:0:7").
  static NumberText Joined(std::initializer_list<int64_t> values, char separator);

  operator std::string_view() const { return {m_text, m_length}; }  // NOLINT: a text wherever one is read

 private:
  // value through to_chars with the given format arguments.
  template <class Value, class... Format>
  static NumberText Chars(Value value, Format... format);

  char m_text[64];
  size_t m_length = 0;
};
