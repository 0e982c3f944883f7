// The pieces of trace text: the growing text itself, attribute values escaped so that the file is
// well-formed XML whatever a value holds, and number texts made without parsing a format string on every
// call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "comrt/types.h"
#include "formatted_io/print_conversions.h"

// Text that only grows at its end and is taken from its front. Appending is inline, without a call into
// the string library per piece: a trace record is made of some thirty short pieces.
class TraceText {
 public:
  TraceText() = default;
  TraceText(const TraceText&) = delete;
  TraceText& operator=(const TraceText&) = delete;

  void Append(std::string_view text) {
    if (m_capacity - m_size < text.size()) Grow(text.size());
    Copy(m_data.get() + m_size, text.data(), text.size());
    m_size += text.size();
  }
  void Append(char c) {
    if (m_capacity == m_size) Grow(1);
    m_data[m_size++] = c;
  }
  // text as it may stand inside a double-quoted attribute value, in ASCII: the markup characters and the
  // quote as entities; tab, line feed and carriage return as character references (a parser would turn
  // them into blanks); the other control characters, which XML cannot carry, as their visible control
  // pictures (U+2400 + code); bytes above 0x7F as the ISO-8859-1 characters they stand for.
  void AppendEscaped(std::string_view text);
  // A string of the COM side, in the ANSI code page (a code unit above 0xFF as '?'), escaped.
  void AppendEscaped(std::u16string_view text);
  // Drops the first count bytes.
  void Consume(size_t count);
  void Clear() { m_size = 0; }

  size_t Size() const { return m_size; }
  operator std::string_view() const { return {m_data.get(), m_size}; }  // NOLINT: the text wherever one is read

 private:
  // Most pieces are a few bytes long: they are copied in place, in two overlapping words, rather than
  // through a call.
  static void Copy(char* to, const char* from, size_t size) {
    if (size >= 8 && size <= 16) {
      CopyWords<uint64_t>(to, from, size);
    } else if (size >= 4 && size < 8) {
      CopyWords<uint32_t>(to, from, size);
    } else if (size > 0 && size < 4) {
      to[0] = from[0];
      to[size / 2] = from[size / 2];
      to[size - 1] = from[size - 1];
    } else if (size > 16) {
      CopyLong(to, from, size);
    }
  }
  // Out of line: inlined into a caller that copies from a small buffer, the optimiser warns of an overrun
  // on this branch, which such a caller never takes.
  [[gnu::noinline]] static void CopyLong(char* to, const char* from, size_t size);
  template <class Word>
  static void CopyWords(char* to, const char* from, size_t size) {
    Word first, last;
    std::memcpy(&first, from, sizeof first);
    std::memcpy(&last, from + size - sizeof last, sizeof last);
    std::memcpy(to, &first, sizeof first);
    std::memcpy(to + size - sizeof last, &last, sizeof last);
  }
  void Grow(size_t more);

  std::unique_ptr<char[]> m_data;
  size_t m_size = 0;
  size_t m_capacity = 0;
};

// A number as the trace writes it, in a buffer of its own.
class NumberText {
 public:
  static NumberText Decimal(int64_t value);     // "%lld"
  static NumberText Unsigned(uint64_t value);   // "%llu"
  static NumberText Real(double value);         // "%.15g"
  // "%e" of the double numerator / 10^exponent, computed as such (seconds from nanoseconds, for one);
  // exponent 0 to 22, where 10^exponent is a double exactly.
  static NumberText Scientific(uint64_t numerator, int exponent);
  static NumberText Status(HRESULT value);      // "0x%08X"
  // Numbers joined by separator, each as Decimal ("12:5:0:7").
  static NumberText Joined(std::initializer_list<int64_t> values, char separator);

  operator std::string_view() const { return {m_text + m_begin, m_length}; }  // NOLINT: a text wherever one is read

 private:
  // False, and nothing made, when the seventh digit would be rounded from a tie: then the double decides.
  static bool Scientific6(uint64_t digits, int exponent, NumberText* text);
  // value through to_chars with the given format arguments.
  template <class Value, class... Format>
  static NumberText Chars(Value value, Format... format);

  char m_text[kGeneralTextRoom];
  size_t m_begin = 0;  // integers are written backwards, from the end of m_text
  size_t m_length = 0;
};
