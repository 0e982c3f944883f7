/*
 * Scans one integer or real per call from a CScanReader in two stages: a loop gathers the bytes
 * that can belong to the number, then ParseValue converts the text and checks its range. A byte
 * that cannot belong to the number is given back with Unget, so the next scan starts on it. A spec
 * with a radix goes from either scan function to ScanRadixValue, which returns its decimal forms
 * to ScanDecimalValue with the radix cleared. Reals first try ParseBufferedReal on the bytes
 * already held and use the byte loop when it answers 0.
 */
#include "formatted_io/number_scanner.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>

#include "base/c_locale.h"

namespace {

bool IsRadixDigit(char c, int radix) {
  if (c >= '0' && c <= '9') return c - '0' < radix;
  return radix == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// Copies the text because strtoll needs a terminating NUL. Empty text fails, and so do the two
// extreme 64-bit values, since strtoll also returns them on overflow. Bytes after the number are
// ignored.
bool ParseInteger(std::string_view text, int radix, int64_t* value) {
  const std::string copy(text);
  char* end = nullptr;
  const long long parsed = std::strtoll(copy.c_str(), &end, radix);
  if (end == copy.c_str() || parsed == LLONG_MAX || parsed == LLONG_MIN) return false;
  *value = parsed;
  return true;
}

// "#" and the radix letter, after white space.
HRESULT ExpectRadixPrefix(CScanReader& reader, char letter) {
  char ch = 0;
  if (!SkipWhiteSpace(reader, &ch)) return reader.FailureOr(E_UNEXPECTED);
  if (ch != '#') return E_UNEXPECTED;
  if (!reader.Next(&ch)) return reader.FailureOr(E_UNEXPECTED);
  return ch == letter ? S_OK : E_UNEXPECTED;
}

template <class T>
HRESULT ScanRadixValue(CScanReader& reader, const NumberScanSpec& spec, T* value) {
  if (spec.radix == '1' || spec.radix == '2' || spec.radix == '3') {
    // The radix is passed as 0 here; kept, it would send ScanDecimalValue straight back to this
    // function without end.
    return ScanDecimalValue(reader, {0, spec.conversion, spec.width}, value);
  }
  const int radix = spec.radix == 'H' ? 16 : spec.radix == 'Q' ? 8 : spec.radix == 'B' ? 2 : 0;
  if (radix == 0) return E_UNEXPECTED;
  HRESULT hr = ExpectRadixPrefix(reader, spec.radix);
  if (FAILED(hr)) return hr;
  std::string text;
  for (char ch = 0; reader.Next(&ch);) {
    if (!IsRadixDigit(ch, radix)) {
      reader.Unget();
      break;
    }
    text += ch;
  }
  // Next also returns false when the reader fails, so this check keeps digits cut off by a failed
  // read from being taken as a shorter number.
  if (reader.Failed()) return reader.Status();
  hr = ParseValue(text, radix, value);
  return FAILED(hr) ? hr : reader.Status();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A byte that could continue a decimal number.
bool IsNumberByte(char c) { return IsDigit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'; }

enum class DecimalState { Start, Mantissa, Fraction, ExponentMark, Exponent, Stop };

// A sign is taken only at the start or right after the exponent mark. "-1.5E+3," passes through
// Mantissa, Fraction, ExponentMark and Exponent, and the comma gives Stop. Unfinished texts such
// as "+" also pass; the conversion judges them.
DecimalState NextDecimalState(DecimalState state, char c) {
  const bool digit = c >= '0' && c <= '9';
  const bool sign = c == '+' || c == '-';
  const bool exponent = c == 'E' || c == 'e';
  switch (state) {
    case DecimalState::Start:
      if (sign || digit) return DecimalState::Mantissa;
      return c == '.' ? DecimalState::Fraction : DecimalState::Stop;
    case DecimalState::Mantissa:
      if (digit) return DecimalState::Mantissa;
      if (c == '.') return DecimalState::Fraction;
      return exponent ? DecimalState::ExponentMark : DecimalState::Stop;
    case DecimalState::Fraction:
      if (digit) return DecimalState::Fraction;
      return exponent ? DecimalState::ExponentMark : DecimalState::Stop;
    case DecimalState::ExponentMark:
      return sign || digit ? DecimalState::Exponent : DecimalState::Stop;
    case DecimalState::Exponent:
      return digit ? DecimalState::Exponent : DecimalState::Stop;
    case DecimalState::Stop:
      break;
  }
  return DecimalState::Stop;
}

}  // namespace

template <class T>
HRESULT ScanIntegerValue(CScanReader& reader, const NumberScanSpec& spec, T* value) {
  if (spec.radix) return ScanRadixValue(reader, spec, value);
  if (spec.width == 0) return E_UNEXPECTED;  // no byte of the number may be read
  const int radix = spec.conversion == 'x' ? 16 : spec.conversion == 'o' ? 8 : 10;
  char ch = 0;
  if (!SkipWhiteSpace(reader, &ch)) return reader.FailureOr(E_UNEXPECTED);
  std::string text;
  int32_t count = 1;  // bytes of the number read so far, the current one included
  // A negative width means no limit. A sign and a 0x prefix count too: "-123" at width 3 gives
  // -12, and the 3 stays unread because the width is tested before the next byte is fetched.
  const auto atWidth = [&] { return spec.width >= 0 && count >= spec.width; };
  // Takes the current byte into the text and reads the next; false at the width or the end.
  const auto advance = [&] {
    text += ch;
    if (atWidth() || !reader.Next(&ch)) return false;
    ++count;
    return true;
  };

  bool more = true;  // ch holds a byte not yet judged
  if (ch == '+' || ch == '-') {
    if (!advance()) return reader.FailureOr(E_UNEXPECTED);
    if (!IsRadixDigit(ch, radix)) return E_UNEXPECTED;
  }
  // A leading 0 may be the whole number or the start of 0x, so the next byte decides. The prefix
  // stays in the text, as strtoll accepts it in base 16.
  if (radix == 16 && ch == '0') {
    more = advance();
    if (more && ch == 'x') {
      if (!advance()) return reader.FailureOr(E_UNEXPECTED);
      if (!IsRadixDigit(ch, radix)) return E_UNEXPECTED;
    }
  }
  while (more) {
    if (!IsRadixDigit(ch, radix)) {
      if (FAILED(reader.Unget())) return reader.Status();
      break;
    }
    more = advance();
  }
  if (reader.Failed()) return reader.Status();
  const HRESULT hr = ParseValue(text, radix, value);
  return FAILED(hr) ? hr : reader.Status();
}

template <class T>
HRESULT ScanDecimalValue(CScanReader& reader, const NumberScanSpec& spec, T* value) {
  if (spec.radix) return ScanRadixValue(reader, spec, value);
  if constexpr (std::is_floating_point_v<T>) {
    double parsed = 0;
    if (const size_t length = ParseBufferedReal(reader.Peek(), spec.width, &parsed, reader.PeekHoldsRest());
        length > 0) {
      reader.Skip(length);
      const HRESULT hr = StoreReal(parsed, value);
      return FAILED(hr) ? hr : reader.Status();
    }
  }
  DecimalState state = DecimalState::Start;
  std::string text;
  int32_t count = 0;
  char ch = 0;
  while (spec.width < 0 || count < spec.width) {
    if (!reader.Next(&ch)) break;
    // Leading white space does not count towards the width.
    if (state == DecimalState::Start && IsWhiteSpace(ch)) continue;
    const DecimalState next = NextDecimalState(state, ch);
    if (next == DecimalState::Stop) {
      if (FAILED(reader.Unget())) return reader.Status();
      break;
    }
    text += ch;
    ++count;
    state = next;
  }
  if (reader.Failed()) return reader.Status();
  // For an integer type the loop still consumes a fraction or exponent, but the conversion stops
  // at the point: "12.7" gives 12.
  const HRESULT hr = ParseValue(text, 10, value);
  return FAILED(hr) ? hr : reader.Status();
}

// Returns the bytes to skip, leading white space included: 5 for " +1.5,". A 0 is no error;
// nothing has been consumed and the caller scans byte by byte.
size_t ParseBufferedReal(std::string_view bytes, int32_t width, double* value, bool bytesEndResponse) {
  size_t first = 0;
  while (first < bytes.size() && IsWhiteSpace(bytes[first])) ++first;
  if (first == bytes.size()) return 0;
  const size_t start = first + (bytes[first] == '+' ? 1 : 0);  // from_chars takes no plus sign
  const size_t mantissa = start + (bytes[first] == '-' ? 1 : 0);
  // Keeps out the "inf" and "nan" that from_chars would accept, and a second sign as in "+-1".
  if (mantissa >= bytes.size() || !(IsDigit(bytes[mantissa]) || bytes[mantissa] == '.')) return 0;
  const char* end = bytes.data() + bytes.size();
  const auto result = std::from_chars(bytes.data() + start, end, *value);
  // A number touching the end of the buffered bytes may continue in the next read, "12" becoming
  // "123", so it counts only when they end the response.
  if (result.ec != std::errc() || (result.ptr == end ? !bytesEndResponse : IsNumberByte(*result.ptr))) return 0;
  const auto length = static_cast<size_t>(result.ptr - bytes.data());
  return width >= 0 && length - first > static_cast<size_t>(width) ? 0 : length;
}

template <class T>
HRESULT StoreReal(double parsed, T* value) {
  if constexpr (std::is_same_v<T, float>) {
    const double magnitude = std::fabs(parsed);
    // Refuses values a float cannot hold at full precision, such as 1e39 or 1e-40; zero passes
    // because it is not above DBL_MIN.
    if (magnitude > FLT_MAX || (magnitude > DBL_MIN && magnitude < FLT_MIN)) return E_UNEXPECTED;
  }
  *value = static_cast<T>(parsed);
  return S_OK;
}
template HRESULT StoreReal<float>(double, float*);
template HRESULT StoreReal<double>(double, double*);

template <class T>
HRESULT ParseValue(std::string_view text, int radix, T* value) {
  if (!value) return E_POINTER;
  if constexpr (std::is_floating_point_v<T>) {
    double parsed = 0;
    if (radix == 10) {
      size_t used = 0;
      parsed = StrtodInCLocale(text, &used);
      if (used == 0 || parsed == HUGE_VAL || parsed == -HUGE_VAL) return E_UNEXPECTED;
    } else {
      int64_t integer = 0;  // the radix forms of a real are 32-bit integers
      if (!ParseInteger(text, radix, &integer) || integer >= INT32_MAX || integer <= INT32_MIN) return E_UNEXPECTED;
      parsed = static_cast<double>(integer);
    }
    return StoreReal(parsed, value);
  } else {
    int64_t parsed = 0;
    if (!ParseInteger(text, radix, &parsed)) return E_UNEXPECTED;
    // Out-of-range values are refused, not wrapped: for uint8_t, 255 passes while 256 and -1 fail.
    if (parsed < std::numeric_limits<T>::min() || parsed > std::numeric_limits<T>::max()) return E_UNEXPECTED;
    *value = static_cast<T>(parsed);
  }
  return S_OK;
}

// The template bodies live here, so a new value type needs a line below before other sources can
// link to it.
#define INSTANTIATE_ALL(T)                                                          \
  template HRESULT ScanDecimalValue<T>(CScanReader&, const NumberScanSpec&, T*); \
  template HRESULT ParseValue<T>(std::string_view, int, T*);
#define INSTANTIATE_INTEGER(T) template HRESULT ScanIntegerValue<T>(CScanReader&, const NumberScanSpec&, T*);
INSTANTIATE_ALL(uint8_t)
INSTANTIATE_ALL(int16_t)
INSTANTIATE_ALL(int32_t)
INSTANTIATE_ALL(int64_t)
INSTANTIATE_ALL(float)
INSTANTIATE_ALL(double)
INSTANTIATE_INTEGER(uint8_t)
INSTANTIATE_INTEGER(int16_t)
INSTANTIATE_INTEGER(int32_t)
INSTANTIATE_INTEGER(int64_t)
#undef INSTANTIATE_ALL
#undef INSTANTIATE_INTEGER
