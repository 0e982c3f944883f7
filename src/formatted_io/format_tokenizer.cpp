/*
 * Splits a format string into literal and conversion tokens by trying a table of grammar rows in
 * order at each "%". The public functions differ only in the table they hand to Tokenize, which
 * cuts out the literal runs itself and lets one CRowMatcher walk the steps of each row. A step
 * either fills its part of the directive and moves on or fails the row, and the next row starts
 * again from the same place. Tokens hold views into the format, so its storage must outlive them.
 */
#include "formatted_io/format_tokenizer.h"

#include <cstdint>
#include <span>

namespace {

// The elements of a specifier, after "%" and blanks. Every element is greedy, and no element can begin
// with a byte its successor needs, so a row matches without backtracking.
enum class Element : uint8_t {
  Blanks,               // spaces and tabs
  Flags,                // any of "-", "+", "0", space
  PrintfFlags,          // any of "-", "+", "0", "#", space
  Minus,                // optional "-"
  Radix,                // optional "@" and one of 1 2 3 H Q B, blanks
  NumberWidth,          // optional digits, or zeros then "*" (the zeros are the zero flag), blanks
  Width,                // optional digits or "*", blanks
  Precision,            // optional "." and digits or "*", blanks
  PrintSeparator,       // "," or "(" one of , ; : s t r n ")", blanks
  ScanSeparator,        // "," or "(" one or more of , ; : s t r n ")", blanks
  PrintCount,           // optional digits or "*", blanks
  ScanWidth,            // optional digits or "#", blanks
  ScanCount,            // optional digits or "#", blanks
  Suppress,             // optional "*", blanks
  ArrayMarker,          // optional "$S", blanks
  Target,               // optional "$B" or "$C", blanks
  Quote,                // optional "q" or "Q"
  ByteOrder,            // optional "!ob" or "!ol", blanks
  EnumName,             // "{" blanks name blanks "}" blanks
  Set,                  // "[" optional "^" bytes other than "]" "]"
  IntegerSize,          // optional one of l h b I
  RealSize,             // optional l or L
  BlockSize,            // optional one of h l z Z I
  RawSize,              // optional one of h l I
  IntegerLetter,        // one of d i o u x
  RealLetter,           // one of f e E g G
  PrintfIntegerSize,    // optional "I32" or "l", both 32 bits
  PrintfIntegerLetter,  // one of d i o u x X
  PrintfRealLetter,     // one of f F e E g G a A
  Letter,               // the step's letter
};

// letter is read by Element::Letter alone; the other elements carry their accepted letters in
// CRowMatcher::Take.
struct Step {
  Element element;
  char letter = 0;
};

// A row owns nothing: steps views one of the static arrays below.
struct Row {
  int32_t kind;
  std::span<const Step> steps;
};

using E = Element;

// A scalar row and its array row cannot both match, because the array's separator is required. In
// "%5,3d" this row takes width 5 and fails at the ",", then the array row reads width 5, separator
// "," and count 3.
constexpr Step kPrintInteger[] = {{E::Flags}, {E::Radix}, {E::NumberWidth}, {E::Precision}, {E::IntegerSize},
                                  {E::IntegerLetter}};
constexpr Step kPrintIntegerArray[] = {{E::Flags},          {E::Radix},      {E::NumberWidth},
                                       {E::Precision},      {E::PrintSeparator}, {E::PrintCount},
                                       {E::ArrayMarker},    {E::IntegerSize}, {E::IntegerLetter}};
constexpr Step kPrintReal[] = {{E::Flags}, {E::Radix}, {E::NumberWidth}, {E::Precision}, {E::RealSize},
                               {E::RealLetter}};
constexpr Step kPrintRealArray[] = {{E::Flags},       {E::Radix},          {E::NumberWidth},
                                    {E::Precision},   {E::PrintSeparator}, {E::PrintCount},
                                    {E::ArrayMarker}, {E::RealSize},       {E::RealLetter}};
// The number before the letter is a count here. For "%100b" the integer row reads 100 as a width
// and "b" as a size, fails for want of an integer letter, and this row then reads count 100 and
// conversion 'b'.
constexpr Step kPrintDefiniteBlock[] = {{E::PrintCount}, {E::ArrayMarker}, {E::BlockSize}, {E::Letter, 'b'}};
constexpr Step kPrintIndefiniteBlock[] = {{E::PrintCount}, {E::ArrayMarker}, {E::BlockSize}, {E::Letter, 'B'}};
// The byte order comes before the size letter, so the "l" of "!ol" is not mistaken for a size:
// "%20!olhy" gives count 20, byteOrder 'l' and size 'h'.
constexpr Step kPrintRawBinary[] = {{E::PrintCount}, {E::ByteOrder}, {E::ArrayMarker}, {E::RawSize},
                                    {E::Letter, 'y'}};
// Minus does not skip the blanks behind it and an absent width takes none, so the Blanks step is
// what lets "%- 5c" match.
constexpr Step kPrintChar[] = {{E::Minus}, {E::Blanks}, {E::Width}, {E::Precision}, {E::Letter, 'c'}};
constexpr Step kPrintString[] = {{E::Minus},  {E::Blanks}, {E::Width}, {E::Precision},
                                 {E::Target}, {E::Quote},  {E::Letter, 's'}};
constexpr Step kPrintStringArray[] = {{E::Minus},       {E::Blanks},     {E::Width},  {E::Precision},
                                      {E::PrintSeparator}, {E::PrintCount}, {E::ArrayMarker},
                                      {E::Target},      {E::Quote},      {E::Letter, 's'}};
// The name must come first, ahead of the minus sign and the width; rows without EnumName fail at
// the "{".
constexpr Step kPrintEnum[] = {{E::EnumName}, {E::Minus}, {E::Blanks}, {E::Width}, {E::Precision}, {E::Quote},
                               {E::Letter, 's'}};
constexpr Step kPrintEnumArray[] = {{E::EnumName},       {E::Minus},      {E::Blanks},      {E::Width},
                                    {E::Precision},      {E::PrintSeparator}, {E::PrintCount}, {E::ArrayMarker},
                                    {E::Quote},          {E::Letter, 's'}};

constexpr Step kScanInteger[] = {{E::Suppress}, {E::Radix}, {E::ScanWidth}, {E::IntegerSize}, {E::IntegerLetter}};
constexpr Step kScanIntegerArray[] = {{E::Suppress},      {E::Radix},     {E::ScanWidth},
                                      {E::ScanSeparator}, {E::ScanCount}, {E::ArrayMarker},
                                      {E::IntegerSize},   {E::IntegerLetter}};
constexpr Step kScanReal[] = {{E::Suppress}, {E::Radix}, {E::ScanWidth}, {E::RealSize}, {E::RealLetter}};
constexpr Step kScanRealArray[] = {{E::Suppress},      {E::Radix},     {E::ScanWidth},   {E::ScanSeparator},
                                   {E::ScanCount},     {E::ArrayMarker}, {E::RealSize}, {E::RealLetter}};
constexpr Step kScanBinaryBlock[] = {{E::Suppress}, {E::ScanCount}, {E::ArrayMarker}, {E::BlockSize},
                                     {E::Letter, 'b'}};
constexpr Step kScanRawBinary[] = {{E::Suppress},    {E::ScanCount}, {E::ByteOrder},
                                   {E::ArrayMarker}, {E::RawSize},   {E::Letter, 'y'}};
constexpr Step kScanChar[] = {{E::Suppress}, {E::ScanWidth}, {E::Letter, 'c'}};
constexpr Step kScanLine[] = {{E::Suppress}, {E::ScanWidth}, {E::Target}, {E::Letter, 'T'}};
constexpr Step kScanToEnd[] = {{E::Suppress}, {E::ScanWidth}, {E::Target}, {E::Letter, 't'}};
constexpr Step kScanWord[] = {{E::Suppress}, {E::ScanWidth}, {E::Target}, {E::Letter, 's'}};
constexpr Step kScanCharSet[] = {{E::Suppress}, {E::ScanWidth}, {E::Target}, {E::Set}};
constexpr Step kScanStringArray[] = {{E::Suppress},    {E::ScanWidth}, {E::ScanSeparator}, {E::ScanCount},
                                     {E::ArrayMarker}, {E::Target},    {E::Quote},         {E::Letter, 's'}};
constexpr Step kScanEnum[] = {{E::EnumName}, {E::Suppress}, {E::ScanWidth}, {E::Quote}, {E::Letter, 's'}};
constexpr Step kScanEnumCharSet[] = {{E::EnumName}, {E::Suppress}, {E::ScanWidth}, {E::Set}};
constexpr Step kScanEnumArray[] = {{E::EnumName},  {E::Suppress},    {E::ScanWidth}, {E::ScanSeparator},
                                   {E::ScanCount}, {E::ArrayMarker}, {E::Quote},     {E::Letter, 's'}};

// The C library's printf dialect of a caller's number format: no radix, array or argument-list forms.
constexpr Step kPrintfInteger[] = {{E::PrintfFlags}, {E::Width}, {E::Precision}, {E::PrintfIntegerSize},
                                   {E::PrintfIntegerLetter}};
constexpr Step kPrintfReal[] = {{E::PrintfFlags}, {E::Width}, {E::Precision}, {E::RealSize}, {E::PrintfRealLetter}};

// Rows and tokens store the kind as a plain int32_t, so one Row type and one Tokenize serve both
// the print and the scan enumeration.
template <class Kind>
constexpr int32_t K(Kind kind) {
  return static_cast<int32_t>(kind);
}

constexpr Row kPrintRows[] = {
    {K(PrintTokenKind::Integer), kPrintInteger},
    {K(PrintTokenKind::IntegerArray), kPrintIntegerArray},
    {K(PrintTokenKind::Real), kPrintReal},
    {K(PrintTokenKind::RealArray), kPrintRealArray},
    {K(PrintTokenKind::DefiniteBlock), kPrintDefiniteBlock},
    {K(PrintTokenKind::IndefiniteBlock), kPrintIndefiniteBlock},
    {K(PrintTokenKind::RawBinary), kPrintRawBinary},
    {K(PrintTokenKind::Char), kPrintChar},
    {K(PrintTokenKind::String), kPrintString},
    {K(PrintTokenKind::StringArray), kPrintStringArray},
    {K(PrintTokenKind::Enum), kPrintEnum},
    {K(PrintTokenKind::EnumArray), kPrintEnumArray},
};
// Compares counts only: one row for each kind except Literal, which needs none because it is a
// token's default kind 0.
static_assert(std::size(kPrintRows) + 1 == static_cast<size_t>(PrintTokenKind::Count));

constexpr Row kScanRows[] = {
    {K(ScanTokenKind::Integer), kScanInteger},
    {K(ScanTokenKind::IntegerArray), kScanIntegerArray},
    {K(ScanTokenKind::Real), kScanReal},
    {K(ScanTokenKind::RealArray), kScanRealArray},
    {K(ScanTokenKind::BinaryBlock), kScanBinaryBlock},
    {K(ScanTokenKind::RawBinary), kScanRawBinary},
    {K(ScanTokenKind::Char), kScanChar},
    {K(ScanTokenKind::Line), kScanLine},
    {K(ScanTokenKind::ToEnd), kScanToEnd},
    {K(ScanTokenKind::Word), kScanWord},
    {K(ScanTokenKind::CharSet), kScanCharSet},
    {K(ScanTokenKind::StringArray), kScanStringArray},
    {K(ScanTokenKind::Enum), kScanEnum},
    {K(ScanTokenKind::EnumCharSet), kScanEnumCharSet},
    {K(ScanTokenKind::EnumArray), kScanEnumArray},
};
static_assert(std::size(kScanRows) + 1 == static_cast<size_t>(ScanTokenKind::Count));

// An array or string specifier matches neither row, so its "%" is dropped and the rest becomes
// literal text: "%s" yields the literal "s".
constexpr Row kPrintfRows[] = {
    {K(PrintTokenKind::Integer), kPrintfInteger},
    {K(PrintTokenKind::Real), kPrintfReal},
};

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsNameChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
// NUL matches no set, since Peek returns it past the end; this keeps Optional and Required from
// stepping beyond the format.
constexpr bool IsOneOf(char c, std::string_view set) { return c != '\0' && set.find(c) != std::string_view::npos; }

// Matches rows against one format. Set lookups share one cached search for "]", so a format full of
// unclosed "[" stays linear.
class CRowMatcher {
 public:
  explicit CRowMatcher(std::string_view format) : m_format(format) {}

  // Matches the steps from pos (just after "%" and its blanks); the end of the match, or npos.
  size_t Match(size_t pos, std::span<const Step> steps, FormatDirective* d, bool* tooLarge) {
    // Position and overflow mark start afresh for each row, while the cached "]" search is kept
    // because it depends on the format alone.
    m_pos = pos;
    m_tooLarge = false;
    for (const Step& step : steps) {
      // A failed row leaves *d partly filled and *tooLarge unwritten, so the caller must discard
      // the directive.
      if (!Take(step, d)) return std::string_view::npos;
    }
    *tooLarge = m_tooLarge;
    return m_pos;
  }

  // Leaves m_pos alone, so Tokenize can also use it to find where a specifier's body begins.
  size_t SkipBlanks(size_t pos) const {
    while (pos < m_format.size() && (m_format[pos] == ' ' || m_format[pos] == '\t')) ++pos;
    return pos;
  }

 private:
  // Past the end this gives NUL, which is neither digit, marker nor letter, so look-ahead needs no
  // bounds check of its own.
  char Peek(size_t ahead = 0) const { return m_pos + ahead < m_format.size() ? m_format[m_pos + ahead] : '\0'; }
  void Blanks() { m_pos = SkipBlanks(m_pos); }

  bool Digits(SpecNumber* number) {
    if (!IsDigit(Peek())) return false;
    int64_t value = 0;
    while (IsDigit(Peek())) {
      value = value * 10 + (Peek() - '0');
      // Clamping at each digit keeps value at 21474836479 or less before the next check, so it
      // cannot overflow however long the number is. The digits are still consumed: the row has to
      // match for Tokenize to refuse the format.
      if (value > INT32_MAX) {
        m_tooLarge = true;
        value = INT32_MAX;
      }
      ++m_pos;
    }
    *number = {SpecNumber::Source::Format, static_cast<int32_t>(value)};
    return true;
  }

  // Digits, or the argument marker; then blanks. Always succeeds: the element is optional.
  bool Number(SpecNumber* number, char fromArgument) {
    // The value stays 0 as a placeholder; source tells the conversion to take the real number from
    // the argument list.
    if (Peek() == fromArgument) {
      *number = {SpecNumber::Source::Argument, 0};
      ++m_pos;
    } else if (!Digits(number)) {
      // An absent number consumes nothing, blanks included, and leaves the field at Source::None.
      return true;
    }
    Blanks();
    return true;
  }

  // True even without a hit: the field then keeps its 0 and the byte is left for the next step.
  bool Optional(char* field, std::string_view letters) {
    if (IsOneOf(Peek(), letters)) *field = m_format[m_pos++];
    return true;
  }

  bool Required(char* field, std::string_view letters) {
    if (!IsOneOf(Peek(), letters)) return false;
    *field = m_format[m_pos++];
    return true;
  }

  // A two- or three-byte marker such as "$S" or "!ob": its last byte when present.
  bool Marker(std::string_view lead, std::string_view lastBytes, char* field) {
    // Nothing moves unless lead and last byte both fit. In "%,$Cs" the ArrayMarker step thus sees
    // "$C", takes nothing and leaves it to the Target step.
    if (m_format.substr(m_pos, lead.size()) != lead || !IsOneOf(Peek(lead.size()), lastBytes)) return true;
    *field = Peek(lead.size());
    m_pos += lead.size() + 1;
    Blanks();
    return true;
  }

  bool Separator(FormatDirective* d, bool several) {
    if (Peek() == ',') {
      d->separators = m_format.substr(m_pos++, 1);
    } else if (Peek() == '(') {
      const size_t first = m_pos + 1;
      size_t end = first;
      while (end < m_format.size() && IsOneOf(m_format[end], ",;:strn")) ++end;
      const size_t letters = end - first;
      // Fails the row for "()", an unclosed list, a byte outside the set, or several letters where
      // one is allowed: "(;n)" gives ";n" on the scan side and no match on the print side. The
      // letters are stored as written, without the parentheses.
      if (letters == 0 || (!several && letters != 1) || end >= m_format.size() || m_format[end] != ')') return false;
      d->separators = m_format.substr(first, letters);
      m_pos = end + 1;
    } else {
      return false;
    }
    Blanks();
    return true;
  }

  bool EnumName(FormatDirective* d) {
    if (Peek() != '{') return false;
    m_pos = SkipBlanks(m_pos + 1);
    const size_t first = m_pos;
    while (IsNameChar(Peek())) ++m_pos;
    // An empty name fails the row, as does anything but blanks between the name and the "}".
    if (m_pos == first) return false;
    d->enumName = m_format.substr(first, m_pos - first);
    Blanks();
    if (Peek() != '}') return false;
    ++m_pos;
    Blanks();
    return true;
  }

  bool Set(FormatDirective* d) {
    if (Peek() != '[') return false;
    // The first "]" closes the set, so a "]" cannot be a member, not even right after the "[" or
    // "^". "[^,]" gives "^," and "[]" an empty set.
    const size_t close = NextClose(m_pos + 1);
    if (close == std::string_view::npos) return false;
    d->set = m_format.substr(m_pos + 1, close - m_pos - 1);
    // Rows with a set have no Letter step, so the conversion is filled in here.
    d->conversion = '[';
    m_pos = close + 1;
    return true;
  }

  size_t NextClose(size_t from) {
    // The cached answer holds for positions from where the search began up to the "]" it found.
    // After a search from 5 that found 20, positions 5 to 20 reuse it, while 3 or 21 search again.
    // If nothing was found from 5, nothing lies further on either, so later positions get npos at
    // no cost.
    if (from < m_closeSearchedFrom || (m_close != std::string_view::npos && m_close < from)) {
      m_close = m_format.find(']', from);
      m_closeSearchedFrom = from;
    }
    return m_close;
  }

  bool Take(const Step& step, FormatDirective* d) {
    switch (step.element) {
      case E::Blanks:
        Blanks();
        return true;
      case E::Flags:
      case E::PrintfFlags:
        // Flags may come in any order and repeat. Zeros are taken here too, so "%08d" sets Zero
        // and leaves 8 for the width.
        for (;; ++m_pos) {
          const char c = Peek();
          if (c == '-') {
            d->flags |= FormatDirective::Minus;
          } else if (c == '+') {
            d->flags |= FormatDirective::Plus;
          } else if (c == '0') {
            d->flags |= FormatDirective::Zero;
          } else if (c == '#' && step.element == E::PrintfFlags) {
            d->flags |= FormatDirective::Alternate;
          } else if (c != ' ') {  // a blank is no flag here: blanks inside a specifier are dropped
            return true;
          }
        }
      case E::Minus:
        if (Peek() == '-') {
          d->flags |= FormatDirective::Minus;
          ++m_pos;
        }
        return true;
      case E::Radix:
        if (Peek() == '@' && IsOneOf(Peek(1), "123HQB")) {
          d->radix = Peek(1);
          m_pos += 2;
          Blanks();
        }
        return true;
      case E::NumberWidth: {
        // Zeros can still stand here only after a radix, since Flags took any before it. In
        // "%@H0*d" the zero becomes the flag and the width an argument; in "%@H08d" no "*"
        // follows, so Number reads 08 as width 8 and Zero stays unset.
        size_t zeros = 0;
        while (Peek(zeros) == '0') ++zeros;
        if (Peek(zeros) == '*') {
          if (zeros > 0) d->flags |= FormatDirective::Zero;
          m_pos += zeros;
        }
        return Number(&d->width, '*');
      }
      case E::Width:
      case E::PrintCount:
        return Number(step.element == E::Width ? &d->width : &d->count, '*');
      case E::ScanWidth:
        return Number(&d->width, '#');
      case E::ScanCount:
        return Number(&d->count, '#');
      case E::Precision:
        // A "." without a digit or "*" right behind it is left in place, where no later step
        // accepts it: "%5.d" matches no row.
        if (Peek() == '.' && (IsDigit(Peek(1)) || Peek(1) == '*')) {
          ++m_pos;
          Number(&d->precision, '*');
        }
        return true;
      case E::PrintSeparator:
        return Separator(d, false);
      case E::ScanSeparator:
        return Separator(d, true);
      case E::Suppress:
        if (Peek() == '*') {
          d->suppress = true;
          ++m_pos;
          Blanks();
        }
        return true;
      case E::ArrayMarker: {
        // Marker stores a letter, while the directive keeps a bool for this one, hence the local.
        char marker = 0;
        Marker("$", "S", &marker);
        d->safeArray = marker != 0;
        return true;
      }
      case E::Target:
        return Marker("$", "BC", &d->target);
      case E::Quote:
        return Optional(&d->quote, "qQ");
      case E::ByteOrder:
        return Marker("!o", "bl", &d->byteOrder);
      case E::EnumName:
        return EnumName(d);
      case E::Set:
        return Set(d);
      case E::IntegerSize:
        return Optional(&d->size, "lhbI");
      case E::RealSize:
        return Optional(&d->size, "lL");
      case E::BlockSize:
        return Optional(&d->size, "hlzZI");
      case E::RawSize:
        return Optional(&d->size, "hlI");
      case E::IntegerLetter:
        return Required(&d->conversion, "dioux");
      case E::RealLetter:
        return Required(&d->conversion, "feEgG");
      case E::PrintfIntegerSize:
        // Tested as a whole, so an "I" with anything else behind it stays and fails at the letter.
        // Both spellings end up as size 'l'.
        if (m_format.substr(m_pos, 3) == "I32") {
          d->size = 'l';
          m_pos += 3;
          return true;
        }
        return Optional(&d->size, "l");
      case E::PrintfIntegerLetter:
        return Required(&d->conversion, "diouxX");
      case E::PrintfRealLetter:
        return Required(&d->conversion, "fFeEgGaA");
      case E::Letter:
        return Required(&d->conversion, std::string_view(&step.letter, 1));
    }
    return false;
  }

  std::string_view m_format;
  // Never exceeds the format's size, which the substr calls rely on: substr throws for a start
  // beyond the end.
  size_t m_pos = 0;
  bool m_tooLarge = false;
  size_t m_close = std::string_view::npos;
  // The initial npos lies above every position, so the first lookup always searches.
  size_t m_closeSearchedFrom = std::string_view::npos;
};

// Each pass consumes at least one byte or returns, so the loop ends. On an error, tokens keeps
// those found before it, and the caller must go by the status.
HRESULT Tokenize(std::string_view format, std::span<const Row> rows, std::vector<FormatToken>* tokens) {
  tokens->clear();
  CRowMatcher matcher(format);
  size_t pos = 0;
  while (pos < format.size()) {
    FormatToken token;
    size_t end = std::string_view::npos;
    if (format[pos] != '%') {
      // Without a further "%" find gives npos, which min turns into the end of the format.
      end = std::min(format.find('%', pos), format.size());
    } else if (pos + 1 < format.size() && format[pos + 1] == '%') {
      // "%%" stays a Literal token whose text holds both signs, so whoever handles the literal
      // must reduce them to one.
      end = pos + 2;
    } else {
      const size_t body = matcher.SkipBlanks(pos + 1);
      for (const Row& row : rows) {
        // A new directive per row keeps fields set by a failed row, such as a count read as a
        // width, out of the match.
        FormatDirective directive;
        bool tooLarge = false;
        end = matcher.Match(body, row.steps, &directive, &tooLarge);
        if (end == std::string_view::npos) continue;
        // The first matching row decides: a number above INT32_MAX refuses the whole format
        // instead of passing it to later rows.
        if (tooLarge) return E_INVALIDARG;
        token.kind = row.kind;
        token.directive = directive;
        break;
      }
      if (end == std::string_view::npos) {
        if (pos + 1 == format.size()) return E_UNEXPECTED;  // a lone "%" ends the format
        // The bytes behind it are then read as ordinary text: "10%k" yields the literals "10" and
        // "k".
        ++pos;  // a "%" that begins no specifier is dropped
        continue;
      }
    }
    // For a specifier the text runs from the "%" to its last letter, blanks included.
    token.text = format.substr(pos, end - pos);
    tokens->push_back(token);
    pos = end;
  }
  return S_OK;
}

}  // namespace

HRESULT TokenizePrintFormat(std::string_view format, std::vector<FormatToken>* tokens) {
  return Tokenize(format, kPrintRows, tokens);
}

HRESULT TokenizeScanFormat(std::string_view format, std::vector<FormatToken>* tokens) {
  return Tokenize(format, kScanRows, tokens);
}

// The number of specifiers is not checked: "%d%d" gives two Integer tokens and plain text gives
// none, so a caller that needs exactly one must count.
HRESULT TokenizePrintfNumberFormat(std::string_view format, std::vector<FormatToken>* tokens) {
  return Tokenize(format, kPrintfRows, tokens);
}
