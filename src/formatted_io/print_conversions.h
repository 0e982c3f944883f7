// The print handlers of literal text and single values (integers, reals, characters, strings,
// enumerations), and the per-value functions they are built from.
//
// Number texts are glibc's printf in the "C" locale for a specifier rebuilt from the parsed fields (a
// plain "%.Pg" real is std::to_chars', the same text without a locale switch), so the Windows dialect
// never reaches the C library: the size letters choose the argument's width ("I" is
// 64 bits, "l" on integers 32, "h" 16, "b" 8; "l" and "L" on reals mean double). The radix letters choose
// the IEEE 488.2 forms: "@1" NR1 (reals rounded half up, within 32 bits), "@2" NR2, "@3" NR3, "@H" #H
// hexadecimal, "@Q" #Q octal, "@B" #B binary. Characters, strings and the #H, #Q and #B forms are padded
// to their width by one routine of the engine's own; the other numbers by printf.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "comrt/types.h"
#include "formatted_io/conversion_context.h"
#include "formatted_io/format_token.h"

class IEnumFormatter;
class IIoBuffer;

HRESULT PrintLiteral(CConversionContext& ctx, const FormatToken& token);
HRESULT PrintInteger(CConversionContext& ctx, const FormatToken& token);
HRESULT PrintReal(CConversionContext& ctx, const FormatToken& token);
HRESULT PrintChar(CConversionContext& ctx, const FormatToken& token);
HRESULT PrintString(CConversionContext& ctx, const FormatToken& token);
HRESULT PrintEnum(CConversionContext& ctx, const FormatToken& token);

// Room for any "%.Pg" text with P up to 17.
inline constexpr size_t kGeneralTextRoom = 64;
// printf's "%.Pg" of value (P = precision, 0 to 17) in the "C" locale, without printf or a locale switch:
// short decimals (most readings and settings) laid out from their digits, the rest through to_chars. The
// length of the text.
size_t PrintGeneralReal(double value, int precision, std::span<char, kGeneralTextRoom> text);

// A print specifier whose "*" width and precision were taken from the arguments. A negative width from
// "*" means left alignment; a negative precision means none.
struct PrintSpec {
  uint8_t flags = 0;  // FormatDirective::Flag bits
  int32_t width = -1;
  int32_t precision = -1;
  char radix = 0;
  char conversion = 0;
  char quote = 0;
};

HRESULT PreparePrintSpec(const FormatDirective& directive, FormatArgs& args, PrintSpec* spec);

// The text of one number, and the same written to the buffer. T: uint8_t, int16_t, int32_t, int64_t,
// float, double.
template <class T>
HRESULT FormatNumber(const PrintSpec& spec, T value, std::string* text);
template <class T>
HRESULT PrintValue(IIoBuffer* buffer, const PrintSpec& spec, T value);

// A string with the specifier's quotes, width and precision (the quotes count); text ends at a NUL.
HRESULT PrintQuoted(IIoBuffer* buffer, const PrintSpec& spec, std::string_view text, bool flush);
// The instrument word of an enumeration value, printed as a string.
HRESULT PrintEnumValue(IIoBuffer* buffer, IEnumFormatter* enums, const PrintSpec& spec, std::string_view enumName,
                       int32_t value, bool flush);
