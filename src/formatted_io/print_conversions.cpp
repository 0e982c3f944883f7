#include "formatted_io/print_conversions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <type_traits>

#include "comrt/bstr.h"
#include "formatted_io/enum_formatter.h"
#include "base/c_locale.h"
#include "formatted_io/io_buffer.h"

namespace {

using Flag = FormatDirective::Flag;

bool HasFlag(const PrintSpec& spec, Flag flag) { return (spec.flags & flag) != 0; }

// "%" flags width precision length conversion, from parsed fields only.
std::string BuildSpec(const PrintSpec& spec, std::string_view length, char conversion) {
  std::string text = "%";
  if (HasFlag(spec, Flag::Minus)) text += '-';
  if (HasFlag(spec, Flag::Plus)) text += '+';
  if (HasFlag(spec, Flag::Zero)) text += '0';
  if (HasFlag(spec, Flag::Alternate)) text += '#';
  if (spec.width >= 0) text += std::to_string(spec.width);
  if (spec.precision >= 0) text += '.' + std::to_string(spec.precision);
  text += length;
  text += conversion;
  return text;
}

// Writes the whole text, or fails: a buffer that takes fewer bytes (a NUL inside) gives E_UNEXPECTED.
HRESULT WriteText(IIoBuffer* buffer, const std::string& text, bool flush) {
  LONG written = 0;
  const HRESULT hr = buffer->Write(text.c_str(), &written, flush);
  if (FAILED(hr)) return hr;
  return static_cast<size_t>(written) < text.size() ? E_UNEXPECTED : hr;
}

// NR1 of a real: floor(value + 0.5), which must fit in 32 bits.
HRESULT RoundHalfUp(double value, int32_t* rounded) {
  const double r = std::floor(value + 0.5);
  if (!(r >= INT32_MIN && r <= INT32_MAX)) return E_INVALIDARG;
  *rounded = static_cast<int32_t>(r);
  return S_OK;
}

// The value as a signed integer for "@1", "@H", "@Q" and "@B": integers as they are (a byte zero-extended,
// a short sign-extended), reals rounded.
template <class T>
HRESULT IntegerOf(T value, int64_t* integer) {
  if constexpr (std::is_floating_point_v<T>) {
    int32_t rounded = 0;
    const HRESULT hr = RoundHalfUp(value, &rounded);
    *integer = rounded;
    return hr;
  } else {
    *integer = value;
    return S_OK;
  }
}

template <class T>
constexpr bool kIs64 = std::is_same_v<T, int64_t>;

// The unsigned bit pattern of a 32-bit (64-bit) integer.
template <class T>
uint64_t BitsOf(int64_t integer) {
  return kIs64<T> ? static_cast<uint64_t>(integer) : static_cast<uint32_t>(static_cast<int32_t>(integer));
}

// The one padding of a field to the specifier's width: blanks after it when aligned left; zeros between
// its marker ("#H", "#Q", "#B") and its digits with the zero flag and no precision; blanks before it
// otherwise. Decimal numbers are padded by printf itself.
std::string PadField(const PrintSpec& spec, std::string_view marker, std::string_view body) {
  std::string field(marker);
  field += body;
  if (spec.width <= 0 || static_cast<size_t>(spec.width) <= field.size()) return field;
  const size_t pad = static_cast<size_t>(spec.width) - field.size();
  if (HasFlag(spec, Flag::Minus)) {
    field.append(pad, ' ');
  } else if (HasFlag(spec, Flag::Zero) && spec.precision < 0) {
    field.insert(marker.size(), pad, '0');
  } else {
    field.insert(0, pad, ' ');
  }
  return field;
}

// The digits of a radix form: the precision's leading zeros, no width and no flags (PadField adds them).
PrintSpec DigitsOnly(PrintSpec spec) {
  spec.flags = 0;
  spec.width = -1;
  return spec;
}

template <class T>
HRESULT FormatBinaryValue(const PrintSpec& spec, T value, std::string* text) {
  int64_t integer = 0;
  const HRESULT hr = IntegerOf(value, &integer);
  if (FAILED(hr)) return hr;
  std::string digits;
  for (uint64_t bits = BitsOf<T>(integer); bits != 0 || digits.empty(); bits >>= 1) {
    digits.insert(digits.begin(), static_cast<char>('0' + (bits & 1)));
  }
  if (spec.precision > 0 && digits.size() < static_cast<size_t>(spec.precision)) {
    digits.insert(0, static_cast<size_t>(spec.precision) - digits.size(), '0');
  }
  *text = PadField(spec, "#B", digits);
  return S_OK;
}

template <class T>
HRESULT FormatRadixValue(const PrintSpec& spec, T value, std::string* text) {
  if (spec.radix == '2' || spec.radix == '3') {
    return PrintfInCLocale(text, BuildSpec(spec, "", spec.radix == '2' ? 'f' : 'E'), static_cast<double>(value));
  }
  if (spec.radix == 'B') return FormatBinaryValue(spec, value, text);
  int64_t integer = 0;
  HRESULT hr = IntegerOf(value, &integer);
  if (FAILED(hr)) return hr;
  const std::string_view length = kIs64<T> ? "ll" : "";
  switch (spec.radix) {
    case '1':
      return kIs64<T> ? PrintfInCLocale(text, BuildSpec(spec, length, 'd'), static_cast<long long>(integer))
                      : PrintfInCLocale(text, BuildSpec(spec, length, 'd'), static_cast<int>(integer));
    case 'H':
    case 'Q': {
      const char conversion = spec.radix == 'H' ? 'X' : 'o';
      const uint64_t bits = BitsOf<T>(integer);
      const std::string digitsSpec = BuildSpec(DigitsOnly(spec), length, conversion);
      std::string digits;
      hr = kIs64<T> ? PrintfInCLocale(&digits, digitsSpec, static_cast<unsigned long long>(bits))
                    : PrintfInCLocale(&digits, digitsSpec, static_cast<unsigned>(bits));
      if (SUCCEEDED(hr)) *text = PadField(spec, spec.radix == 'H' ? "#H" : "#Q", digits);
      return hr;
    }
    default:
      return E_UNEXPECTED;
  }
}

// A decimal of at most 15 significant digits: digits * 10^-scale.
struct ShortDecimal {
  uint64_t digits = 0;
  int scale = 0;
};

// The decimal of at most 15 digits that reads back as magnitude (finite, not negative), found exactly:
// digits and the power of ten are exact doubles, so their quotient is rounded once, as reading the text
// is. False when there is none within the powers of ten a double holds exactly.
bool FindShortDecimal(double magnitude, ShortDecimal* decimal) {
  constexpr double kTooManyDigits = 1e15;
  double power = 1;  // 10^scale, exact up to 10^22
  for (int scale = 0; scale <= 22; ++scale, power *= 10) {
    const double scaled = magnitude * power;
    if (scaled >= kTooManyDigits) return false;
    const double digits = std::nearbyint(scaled);
    // A decimal's scaled value is within two roundings of its digits: only then is the division worth it.
    if (std::fabs(scaled - digits) <= scaled * 0x1p-50 && digits / power == magnitude) {
      *decimal = {static_cast<uint64_t>(digits), scale};
      return true;
    }
  }
  return false;
}

// "%.Pg" of a normal value (or zero) that is a decimal of at most P significant digits, P at most the 15
// digits every normal double keeps through a decimal round trip (a subnormal keeps fewer): no other
// decimal that short reads back as the value, so printf's P-digit rounding gives that decimal's digits,
// laid out here as "%g" lays them out. The length of the text; 0 for any other value.
size_t PrintShortGeneral(int precision, double value, std::span<char, kGeneralTextRoom> text) {
  ShortDecimal decimal;
  if (precision < 1 || precision > std::numeric_limits<double>::digits10 ||
      !(std::isnormal(value) || value == 0) || !FindShortDecimal(std::fabs(value), &decimal))
    return 0;
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, decimal.digits);
  int digitCount = static_cast<int>(end.ptr - digits);
  const int exponent = digitCount - 1 - decimal.scale;
  while (digitCount > 1 && digits[digitCount - 1] == '0') --digitCount;  // "%g" drops trailing zeros
  if (digitCount > precision) return 0;
  char* out = text.data();
  if (std::signbit(value)) *out++ = '-';
  if (exponent < -4 || exponent >= precision) {
    *out++ = digits[0];
    if (digitCount > 1) *out++ = '.';
    out = std::copy(digits + 1, digits + digitCount, out);
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    if (std::abs(exponent) < 10) *out++ = '0';
    out = std::to_chars(out, text.data() + text.size(), std::abs(exponent)).ptr;
  } else if (exponent < 0) {
    out = std::copy_n("0.0000", 1 - exponent, out);
    out = std::copy(digits, digits + digitCount, out);
  } else if (digitCount <= exponent + 1) {
    out = std::copy(digits, digits + digitCount, out);
    out = std::fill_n(out, exponent + 1 - digitCount, '0');
  } else {
    out = std::copy(digits, digits + exponent + 1, out);
    *out++ = '.';
    out = std::copy(digits + exponent + 1, digits + digitCount, out);
  }
  return static_cast<size_t>(out - text.data());
}

// "%.Pg" with P up to 17 and no flag that shows (the command templates' "%0.15lg") through std::to_chars,
// whose text is printf's in the "C" locale, so the thread's locale is left alone and nothing is
// allocated: the length of the text in digits; 0 for any other specifier (a radix form included), or
// when the width would pad the text.
size_t PrintGeneralByToChars(const PrintSpec& spec, double value, std::span<char, kGeneralTextRoom> digits) {
  constexpr int kMostDigits = 17;  // what a double carries; the text then fits the room
  if (spec.radix || spec.conversion != 'g' || spec.precision < 0 || spec.precision > kMostDigits ||
      (spec.flags & ~Flag::Zero) != 0)
    return 0;
  const size_t length = PrintGeneralReal(value, spec.precision, digits);
  return spec.width > 0 && static_cast<size_t>(spec.width) > length ? 0 : length;
}

template <class T>
HRESULT PrintfValue(const PrintSpec& spec, T value, std::string* text) {
  if constexpr (std::is_floating_point_v<T>) {
    char digits[kGeneralTextRoom];
    if (const size_t length = PrintGeneralByToChars(spec, static_cast<double>(value), digits); length > 0) {
      text->assign(digits, length);
      return S_OK;
    }
    return PrintfInCLocale(text, BuildSpec(spec, "", spec.conversion), static_cast<double>(value));
  } else if constexpr (kIs64<T>) {
    return PrintfInCLocale(text, BuildSpec(spec, "ll", spec.conversion), static_cast<long long>(value));
  } else {
    return PrintfInCLocale(text, BuildSpec(spec, std::is_same_v<T, int16_t> ? "h" : "", spec.conversion),
                           static_cast<int>(value));
  }
}

}  // namespace

size_t PrintGeneralReal(double value, int precision, std::span<char, kGeneralTextRoom> text) {
  const size_t length = PrintShortGeneral(precision, value, text);
  if (length > 0) return length;
  const std::to_chars_result end =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, precision);
  return end.ec == std::errc() ? static_cast<size_t>(end.ptr - text.data()) : 0;
}

HRESULT PreparePrintSpec(const FormatDirective& directive, FormatArgs& args, PrintSpec* spec) {
  spec->flags = directive.flags;
  spec->radix = directive.radix;
  spec->conversion = directive.conversion;
  spec->quote = directive.quote;
  spec->width = directive.width.Given() ? directive.width.value : -1;
  spec->precision = directive.precision.Given() ? directive.precision.value : -1;
  if (directive.width.source == SpecNumber::Source::Argument) {
    HRESULT hr = args.Take(&spec->width);
    if (FAILED(hr)) return hr;
    if (spec->width < 0) {  // as printf: a negative width aligns left
      if (spec->width == INT32_MIN) return E_INVALIDARG;
      spec->flags |= Flag::Minus;
      spec->width = -spec->width;
    }
  }
  if (directive.precision.source == SpecNumber::Source::Argument) {
    HRESULT hr = args.Take(&spec->precision);
    if (FAILED(hr)) return hr;
    if (spec->precision < 0) spec->precision = -1;
  }
  return S_OK;
}

template <class T>
HRESULT FormatNumber(const PrintSpec& spec, T value, std::string* text) {
  return spec.radix ? FormatRadixValue(spec, value, text) : PrintfValue(spec, value, text);
}

template <class T>
HRESULT PrintValue(IIoBuffer* buffer, const PrintSpec& spec, T value) {
  if constexpr (std::is_floating_point_v<T>) {
    char digits[kGeneralTextRoom];
    if (const size_t length = PrintGeneralByToChars(spec, static_cast<double>(value), digits); length > 0) {
      LONG written = 0;
      const HRESULT hr = buffer->Write(digits, static_cast<LONG>(length), &written, false);
      return FAILED(hr) || static_cast<size_t>(written) == length ? hr : E_UNEXPECTED;
    }
  }
  std::string text;
  const HRESULT hr = FormatNumber(spec, value, &text);
  return FAILED(hr) ? hr : WriteText(buffer, text, false);
}

#define INSTANTIATE(T)                                                           \
  template HRESULT FormatNumber<T>(const PrintSpec&, T, std::string*);           \
  template HRESULT PrintValue<T>(IIoBuffer*, const PrintSpec&, T);
INSTANTIATE(uint8_t)
INSTANTIATE(int16_t)
INSTANTIATE(int32_t)
INSTANTIATE(int64_t)
INSTANTIATE(float)
INSTANTIATE(double)
#undef INSTANTIATE

HRESULT PrintQuoted(IIoBuffer* buffer, const PrintSpec& spec, std::string_view text, bool flush) {
  text = text.substr(0, text.find('\0'));
  std::string quoted(text);
  if (spec.quote) {
    const char mark = spec.quote == 'q' ? '\'' : '"';
    quoted = mark + quoted + mark;
  }
  if (spec.precision >= 0) quoted.resize(std::min(quoted.size(), static_cast<size_t>(spec.precision)));
  return WriteText(buffer, PadField(spec, "", quoted), flush);
}

HRESULT PrintEnumValue(IIoBuffer* buffer, IEnumFormatter* enums, const PrintSpec& spec, std::string_view enumName,
                       int32_t value, bool flush) {
  std::string word;
  const HRESULT hr = enums->FormatEnum(enumName, value, &word);
  return FAILED(hr) ? hr : PrintQuoted(buffer, spec, word, flush);
}

// ---- Handlers

namespace {

// The specifier with its "*" arguments, then the value of type T.
template <class T>
HRESULT TakeSpecAndValue(CConversionContext& ctx, const FormatToken& token, PrintSpec* spec, T* value) {
  const HRESULT hr = PreparePrintSpec(token.directive, ctx.args, spec);
  return FAILED(hr) ? hr : ctx.args.Take(value);
}

}  // namespace

HRESULT PrintLiteral(CConversionContext& ctx, const FormatToken& token) {
  std::string_view text = token.text == "%%" ? std::string_view("%") : token.text;
  while (!text.empty()) {
    // A line feed sends the command up to it at once.
    const size_t lineFeed = text.find('\n');
    const size_t run = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
    LONG written = 0;
    const HRESULT hr = ctx.buffer->Write(text.data(), static_cast<LONG>(run), &written, lineFeed != std::string_view::npos);
    if (FAILED(hr)) return hr;
    if (static_cast<size_t>(written) < run) return E_UNEXPECTED;
    text.remove_prefix(run);
  }
  return S_OK;
}

HRESULT PrintInteger(CConversionContext& ctx, const FormatToken& token) {
  PrintSpec spec;
  HRESULT hr = PreparePrintSpec(token.directive, ctx.args, &spec);
  if (FAILED(hr)) return hr;
  if (token.directive.size == 'I') {
    int64_t value = 0;
    hr = ctx.args.TakeInt64(&value);
    return FAILED(hr) ? hr : PrintValue(ctx.buffer, spec, value);
  }
  int32_t value = 0;
  hr = ctx.args.Take(&value);
  if (FAILED(hr)) return hr;
  switch (token.directive.size) {
    case 'b':
      return PrintValue(ctx.buffer, spec, static_cast<uint8_t>(value));
    case 'h':
      return PrintValue(ctx.buffer, spec, static_cast<int16_t>(value));
    default:
      return PrintValue(ctx.buffer, spec, value);
  }
}

HRESULT PrintReal(CConversionContext& ctx, const FormatToken& token) {
  PrintSpec spec;
  double value = 0;
  const HRESULT hr = TakeSpecAndValue(ctx, token, &spec, &value);
  return FAILED(hr) ? hr : PrintValue(ctx.buffer, spec, value);
}

HRESULT PrintChar(CConversionContext& ctx, const FormatToken& token) {
  PrintSpec spec;
  int32_t value = 0;
  HRESULT hr = TakeSpecAndValue(ctx, token, &spec, &value);
  if (FAILED(hr)) return hr;
  return WriteText(ctx.buffer, PadField(spec, "", std::string(1, static_cast<char>(value))), false);
}

HRESULT PrintString(CConversionContext& ctx, const FormatToken& token) {
  PrintSpec spec;
  HRESULT hr = PreparePrintSpec(token.directive, ctx.args, &spec);
  if (FAILED(hr)) return hr;
  if (token.directive.target == 'B') {
    BSTR text = nullptr;
    hr = ctx.args.Take(&text);
    if (FAILED(hr)) return hr;
    if (!text) return E_INVALIDARG;
    return PrintQuoted(ctx.buffer, spec, BstrToAnsi(text), false);
  }
  std::string_view text;
  hr = ctx.args.TakeText(&text);
  return FAILED(hr) ? hr : PrintQuoted(ctx.buffer, spec, text, false);
}

HRESULT PrintEnum(CConversionContext& ctx, const FormatToken& token) {
  if (!ctx.enums) return E_INVALIDARG;
  PrintSpec spec;
  int32_t value = 0;
  const HRESULT hr = TakeSpecAndValue(ctx, token, &spec, &value);
  if (FAILED(hr)) return hr;
  if (token.directive.enumName == "VARIANT_BOOL") value = static_cast<int16_t>(value);
  return PrintEnumValue(ctx.buffer, ctx.enums, spec, token.directive.enumName, value, false);
}
