/*
 * Turns the text of fixed instrument replies into numbers and strings without doing any I/O.
 * Integers are scanned as doubles and pass IsWholeLong before they are cast, while the
 * configuration numbers go through strtod. Split fields are views into the text being parsed, so
 * that text must outlive them until they are copied. A failed parse can leave some fields filled,
 * so callers check the HRESULT first.
 */
#include "core/fixed_replies.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/c_locale.h"
#include "base/text_util.h"
#include "core/reply_format.h"
#include "formatted_io/formatted_io.h"
#include "formatted_io/number_scanner.h"
#include "formatted_io/scan_reader.h"
#include "formatted_io/string_reader.h"
#include "io/number_element.h"

namespace {

// The IEEE 488.2 event status bits of an instrument error: query, device-dependent, execution, command.
constexpr LONG kEventStatusErrors = 0x3C;

// Because empty fields vanish, later ones move up: "ACME,X1,,1.0" gives three fields, and "1.0"
// becomes the third.
std::vector<std::string_view> SplitAtCommas(std::string_view text) {
  std::vector<std::string_view> fields;
  for (size_t at = text.find_first_not_of(','); at != std::string_view::npos; at = text.find_first_not_of(',', at)) {
    const size_t end = std::min(text.find(',', at), text.size());
    fields.push_back(text.substr(at, end - at));
    at = end;
  }
  return fields;
}

std::string Unquote(std::string_view text) {
  const std::string trimmed = Trim(text);
  const size_t first = trimmed.find_first_not_of('"');
  // Text made only of quotes, or of nothing, ends here; past this point a last non-quote character
  // is sure to exist.
  if (first == std::string::npos) return {};
  return Trim(std::string_view(trimmed).substr(first, trimmed.find_last_not_of('"') - first + 1));
}

// A blank or missing field is 0.0; anything but one whole finite decimal number in it is refused: strtod
// also takes "nan", "inf" and hexadecimal, which no meter means as a range or resolution.
bool ReadReal(std::string_view field, double* value) {
  const std::string trimmed = Trim(field);
  size_t used = 0;
  *value = trimmed.empty() ? 0.0 : StrtodInCLocale(trimmed, &used);
  const bool decimal = trimmed.find_first_not_of("0123456789+-.eE") == std::string::npos;
  const bool finite = std::isfinite(*value);
  // An overflow such as "1e999" reads as infinity; it is refused, and the caller's field holds 0.0
  // instead.
  if (!finite) *value = 0.0;
  return used == trimmed.size() && decimal && finite;
}

// The integer at the reply's start, read as any number of a reply is read; what follows it is ignored.
bool ReadLeadingLong(std::string_view reply, LONG* value) {
  CStringReader text(reply);
  CScanReader reader(&text);
  double number = 0;
  // On failure the value is left untouched, so both callers set it to 0 beforehand.
  if (FAILED(ScanDecimalValue(reader, kReplyNumberSpec, &number)) || !IsWholeLong(number)) return false;
  *value = static_cast<LONG>(number);
  return true;
}

}  // namespace

HRESULT ParseIdentityReply(std::string_view reply, IdentityReply* parsed) {
  const std::vector<std::string_view> fields = SplitAtCommas(reply);
  std::string* const identity[] = {&parsed->manufacturer, &parsed->model, &parsed->serialNumber,
                                   &parsed->firmwareRevision};
  for (size_t i = 0; i < std::size(identity); ++i) *identity[i] = i < fields.size() ? Trim(fields[i]) : "";
  return S_OK;
}

// Run this before casting to LONG, as an out-of-range cast is undefined. NaN fails the first
// comparison; infinity passes it but fails the range.
bool IsWholeLong(double value) { return std::trunc(value) == value && value >= INT32_MIN && value <= INT32_MAX; }

std::string SelfTestMessage(LONG result) { return result != 0 ? "Selftest failed" : "Selftest passed"; }

HRESULT ParseSelfTestReply(std::string_view reply, SelfTestReply* parsed) {
  *parsed = {};
  if (!ReadLeadingLong(reply, &parsed->result)) return E_UNEXPECTED;
  parsed->message = SelfTestMessage(parsed->result);
  return S_OK;
}

HRESULT ParseErrorReply(std::string_view reply, ErrorReply* parsed) {
  static const CReplyFormat kFormat("%d,%$Ct");
  double code = 0;
  std::string text;
  const std::array<FormatArg, 2> list{FormatArg(&code), FormatArg(&text)};
  FormatArgs args(list);
  CStringReader reader(reply);
  const HRESULT hr = CFormattedIo::ScanV(&reader, nullptr, kFormat.integersAsReals, args);
  // Done before the scan result is looked at, so a code read ahead of a mismatch survives. For
  // -113,"Undefined header" the code is -113 and the message loses its quotes.
  const bool whole = IsWholeLong(code);
  if (whole) parsed->code = static_cast<LONG>(code);
  if (FAILED(hr)) return hr;
  if (!whole) return E_UNEXPECTED;
  parsed->message = Unquote(text);
  return S_OK;
}

HRESULT ParseEventStatusReply(std::string_view reply, EventStatusReply* parsed) {
  parsed->value = 0;
  if (!ReadLeadingLong(reply, &parsed->value)) return E_UNEXPECTED;
  // The mask covers bits 2 to 5: a reply of 32 (command error) fails, while 1 (operation complete)
  // or 128 (power on) passes.
  return (parsed->value & kEventStatusErrors) != 0 ? E_FAIL : S_OK;
}

HRESULT ParseConfigurationReply(std::string_view reply, ConfigurationReply* parsed) {
  std::string unquoted(reply);
  std::erase(unquoted, '"');
  std::string_view rest = unquoted;
  bool separated = false;  // the last field taken ended at its separator: another field follows
  auto takeUntil = [&rest, &separated](char separator) {
    const size_t end = rest.find(separator);
    separated = end != std::string_view::npos;
    const std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return field;
  };
  auto skip = [&rest](char c) { rest.remove_prefix(std::min(rest.find_first_not_of(c), rest.size())); };
  skip(' ');
  parsed->functionWord = takeUntil(' ');
  skip(',');
  // The order of the calls is the order of the fields. "VOLT 10,0.001" gives 10 and 0.001, and
  // "VOLT 10" gives 10 and 0.0. A bad range skips the resolution, which then keeps its earlier
  // value.
  const bool numbers = ReadReal(takeUntil(','), &parsed->range) && ReadReal(takeUntil(','), &parsed->resolution);
  return numbers && !separated ? S_OK : E_UNEXPECTED;
}

LONG ReadDecimal(std::string_view text) {
  const std::string copy(text);
  const long value =
      CLocale() ? strtol_l(copy.c_str(), nullptr, 10, CLocale()) : std::strtol(copy.c_str(), nullptr, 10);
  // Matters where long has 64 bits: 3000000000 becomes 2147483647 instead of wrapping to a
  // negative number.
  return static_cast<LONG>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}
