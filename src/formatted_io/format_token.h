// Tokens of a format string: literal text, or one conversion specifier parsed into a directive.
#pragma once

#include <cstdint>
#include <string_view>

// The rows of the print grammar, in matching order.
enum class PrintTokenKind : int32_t {
  Literal,
  Integer,
  IntegerArray,
  Real,
  RealArray,
  DefiniteBlock,
  IndefiniteBlock,
  RawBinary,
  Char,
  String,
  StringArray,
  Enum,
  EnumArray,
  Count
};

// The rows of the scan grammar, in matching order.
enum class ScanTokenKind : int32_t {
  Literal,
  Integer,
  IntegerArray,
  Real,
  RealArray,
  BinaryBlock,
  RawBinary,
  Char,
  Line,
  ToEnd,
  Word,
  CharSet,
  StringArray,
  Enum,
  EnumCharSet,
  EnumArray,
  Count
};

// A width, precision or count: absent, written in the format, or taken from the arguments when the
// conversion runs ("*" on the print side, "#" on the scan side).
struct SpecNumber {
  enum class Source : uint8_t { None, Format, Argument };
  Source source = Source::None;
  int32_t value = 0;

  bool Given() const { return source != Source::None; }
};

// A parsed specifier. Letters are 0 when absent. Blanks inside a specifier carry no meaning.
struct FormatDirective {
  enum Flag : uint8_t { Minus = 1, Plus = 2, Zero = 4, Alternate = 8 };  // Alternate: "#", printf dialect only

  uint8_t flags = 0;
  bool suppress = false;   // scan "*": read, do not assign
  bool safeArray = false;  // "$S"
  char radix = 0;          // "@" letter: '1' '2' '3' 'H' 'Q' 'B'
  char size = 0;           // 'l' 'h' 'b' 'I' 'L' 'z' 'Z'
  char target = 0;         // "$B" or "$C": 'B' or 'C'
  char quote = 0;          // 'q' or 'Q'
  char byteOrder = 0;      // "!ob" or "!ol": 'b' or 'l'
  char conversion = 0;     // the final letter; '[' for a set
  SpecNumber width;
  SpecNumber precision;
  SpecNumber count;
  std::string_view separators;  // "," or the letters between the parentheses
  std::string_view enumName;
  std::string_view set;  // between the brackets, a leading "^" included

  bool Has(Flag flag) const { return (flags & flag) != 0; }
};

struct FormatToken {
  int32_t kind = 0;  // a PrintTokenKind or a ScanTokenKind
  std::string_view text;
  FormatDirective directive;
};
