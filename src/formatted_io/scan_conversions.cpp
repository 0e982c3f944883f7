/*
 * Carries out the conversions of a scan format on the response in the context's buffer. A
 * conversion takes its "#" pointers first and its target after them, and only then reads, so a bad
 * argument leaves the response untouched. A suppressed conversion still reads but takes no target.
 * The handlers at the end choose type, terminators and flags for ScanNumber, ScanString and
 * ScanEnumWord, which store nothing until the read has succeeded; ScanChar reads straight into the
 * caller's buffer. On success the status of the read is passed on.
 */
#include "formatted_io/scan_conversions.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "comrt/bstr.h"
#include "formatted_io/enum_formatter.h"
#include "base/text_util.h"
#include "formatted_io/io_buffer.h"
#include "formatted_io/number_scanner.h"
#include "formatted_io/scan_reader.h"
#include "formatted_io/token_scanner.h"

namespace {

// A suppressed ScanChar drops its bytes through a stack array of this size, so a large width costs
// no memory.
constexpr LONG kDropChunk = 256;

// The pointer serves twice: the limit is read from it now, and string, character and enumeration
// conversions write the number of bytes back through it.
HRESULT TakeCountPointer(FormatArgs& args, int32_t* value, ScanSpec* spec) {
  int32_t* pointer = nullptr;
  HRESULT hr = args.Take(&pointer);
  if (FAILED(hr)) return hr;
  if (!pointer || *pointer < 0) return E_INVALIDARG;
  *value = *pointer;
  spec->countTarget = pointer;
  return S_OK;
}

// The target pointer of a conversion that is not suppressed: of kind T and not null.
template <class T>
HRESULT TakeTarget(const ScanSpec& spec, FormatArgs& args, T** target) {
  *target = nullptr;
  // No argument is consumed here, so the next conversion finds its own.
  if (spec.suppressed) return S_OK;
  const HRESULT hr = args.Take(target);
  if (FAILED(hr)) return hr;
  return *target ? S_OK : E_INVALIDARG;
}

template <class T>
HRESULT ScanNumber(CConversionContext& ctx, const FormatToken& token, bool integer) {
  ScanSpec spec;
  HRESULT hr = PrepareScanSpec(token.directive, ctx.args, &spec);
  if (FAILED(hr)) return hr;
  T* target = nullptr;
  hr = TakeTarget(spec, ctx.args, &target);
  if (FAILED(hr)) return hr;
  if (spec.width == 0) return E_UNEXPECTED;  // a "#" width of 0: no byte of a number may be read
  const NumberScanSpec number{token.directive.radix, token.directive.conversion, spec.width};
  CScanReader reader(ctx.buffer);
  T value{};
  // A floating T must not compile the other branch: ScanIntegerValue exists for integers only.
  if constexpr (std::is_floating_point_v<T>) {
    hr = ScanDecimalValue(reader, number, &value);
  } else {
    hr = integer ? ScanIntegerValue(reader, number, &value) : ScanDecimalValue(reader, number, &value);
  }
  // A failed read leaves the caller's variable as it was.
  if (SUCCEEDED(hr) && target) *target = value;
  return hr;
}

// A caller's char buffer for a string: it must hold what is stored, the kept terminator and the NUL.
// A width beyond it is refused; without a width the buffer is the limit.
HRESULT TakeCharBuffer(const ScanSpec& spec, FormatArgs& args, uint32_t flags, int32_t* maximum,
                       std::span<char>* buffer) {
  HRESULT hr = args.Take(buffer);
  if (FAILED(hr)) return hr;
  const int32_t keptTerminator = (flags & KeepTerminator) ? 1 : 0;
  // The size is capped before the cast so that a huge span cannot turn negative. A 10-byte buffer
  // has room for 9 bytes, or 8 with KeepTerminator.
  const auto room = static_cast<int32_t>(std::min<size_t>(buffer->size(), INT32_MAX)) - 1 - keptTerminator;
  if (!buffer->data() || room < 0 || (spec.widthFromArgument && spec.width < 1)) return E_INVALIDARG;
  // Without a width maximum is -1 and passes this test. Width 10 asks for 9 bytes, which an 8-byte
  // buffer (room 7) refuses.
  if (*maximum > room) return E_INVALIDARG;
  if (*maximum < 0) *maximum = room;
  return S_OK;
}

// Line, to-the-end, word and set conversions into a char buffer, a std::string ("$C") or a BSTR ("$B").
HRESULT ScanString(CConversionContext& ctx, const FormatToken& token, const CTokenTerminators& terminators,
                   uint32_t flags, bool isSet) {
  ScanSpec spec;
  HRESULT hr = PrepareScanSpec(token.directive, ctx.args, &spec);
  if (FAILED(hr)) return hr;
  // A width counts the NUL, except a set's width written in the format, which counts text alone:
  // width 10 lets a word store 9 bytes and a set 10.
  int32_t maximum = -1;
  // A "#" width of 0 reads nothing, as does one of 1 (the NUL takes the byte).
  if (spec.width >= 0) maximum = isSet && !spec.widthFromArgument ? spec.width : std::max(spec.width - 1, 0);

  // 0 marks a suppressed string, for which none of the three takes below runs and hr keeps its
  // success.
  const char target = spec.suppressed ? 0 : token.directive.target ? token.directive.target : 'c';
  BSTR* bstrTarget = nullptr;
  std::string* stringTarget = nullptr;
  std::span<char> buffer;
  if (target == 'B') hr = TakeTarget(spec, ctx.args, &bstrTarget);
  if (target == 'C') hr = TakeTarget(spec, ctx.args, &stringTarget);
  if (target == 'c') hr = TakeCharBuffer(spec, ctx.args, flags, &maximum, &buffer);
  if (FAILED(hr)) return hr;

  CScanReader reader(ctx.buffer);
  ScannedToken scanned;
  hr = ScanToken(reader, maximum, terminators, flags, &scanned);
  if (FAILED(hr) || !target) return hr;
  if (target == 'B') {
    // SysFreeString releases whatever the target held, so the caller must pass in a null or valid
    // BSTR, never an uninitialized one.
    BSTR text = AnsiToBstr(scanned.text);
    SysFreeString(*bstrTarget);
    *bstrTarget = text;
  } else if (target == 'C') {
    *stringTarget = scanned.text;
  } else {
    // Relies on ScanToken giving at most maximum bytes plus the kept terminator; TakeCharBuffer
    // reserved the bytes for that terminator and the NUL.
    std::memcpy(buffer.data(), scanned.text.data(), scanned.text.size());
    buffer[scanned.text.size()] = '\0';
  }
  if (spec.countTarget) *spec.countTarget = scanned.stored;
  return hr;
}

// An instrument word read as a token and turned into its enumeration value.
HRESULT ScanEnumWord(CConversionContext& ctx, const FormatToken& token, const CTokenTerminators& terminators,
                     uint32_t flags, int32_t extraLength) {
  if (!ctx.enums) return E_INVALIDARG;
  const std::string_view name = token.directive.enumName;
  ScanSpec spec;
  HRESULT hr = PrepareScanSpec(token.directive, ctx.args, &spec);
  if (FAILED(hr)) return hr;
  int16_t* shortTarget = nullptr;
  int32_t* longTarget = nullptr;
  // A VARIANT_BOOL variable has 16 bits, and a 32-bit store would overrun it. Unless suppressed,
  // exactly one of the two pointers is set from here on.
  hr = EqualsIgnoreCase(name, "VARIANT_BOOL") ? TakeTarget(spec, ctx.args, &shortTarget)
                                               : TakeTarget(spec, ctx.args, &longTarget);
  if (FAILED(hr)) return hr;

  // The upper bound keeps longest + extraLength from overflowing, and a negative length counts as
  // 0.
  const int32_t longest = std::clamp(ctx.enums->GetMaxEnumTextLength(name), LONG{0}, INT32_MAX - extraLength);
  CScanReader reader(ctx.buffer);
  ScannedToken scanned;
  hr = ScanToken(reader, longest + extraLength, terminators, flags, &scanned);
  // A suppressed word is not parsed, so one unknown to the enumeration passes.
  if (FAILED(hr) || spec.suppressed) return hr;

  int32_t value = 0;  // room for either width; a 16-bit value lands in the first two bytes
  // Kept apart from hr, which still holds the read's status for the return.
  const HRESULT hrParse = ctx.enums->ParseEnum(name, scanned.text, &value);
  if (FAILED(hrParse)) return hrParse;
  if (shortTarget) {
    std::memcpy(shortTarget, &value, sizeof(*shortTarget));
  } else {
    *longTarget = value;
  }
  if (spec.countTarget) *spec.countTarget = scanned.stored;
  return hr;
}

}  // namespace

HRESULT PrepareScanSpec(const FormatDirective& directive, FormatArgs& args, ScanSpec* spec) {
  spec->suppressed = directive.suppress;
  if (directive.width.source == SpecNumber::Source::Format) {
    // A written width of 0 means no limit, while a "#" width of 0 stays 0 for the handlers to
    // judge.
    spec->width = directive.width.value == 0 ? -1 : directive.width.value;
  } else if (directive.width.source == SpecNumber::Source::Argument) {
    const HRESULT hr = TakeCountPointer(args, &spec->width, spec);
    if (FAILED(hr)) return hr;
    spec->widthFromArgument = true;
  }
  // Taken after the width: when both come from arguments, countTarget ends as the count's pointer.
  if (directive.count.source == SpecNumber::Source::Format) {
    spec->count = directive.count.value;
  } else if (directive.count.source == SpecNumber::Source::Argument) {
    const HRESULT hr = TakeCountPointer(args, &spec->count, spec);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// White space inside the literal matches any run of it in the response, even none: "A B" accepts
// "AB" and "A   B".
HRESULT ScanLiteral(CConversionContext& ctx, const FormatToken& token) {
  const std::string_view literal = token.text == "%%" ? std::string_view("%") : token.text;
  CScanReader reader(ctx.buffer);
  size_t i = 0;
  char ch = 0;
  // The end of the response ends the literal too: the scan stops there.
  while (i < literal.size() && reader.Next(&ch)) {
    if (!IsWhiteSpace(literal[i])) {
      if (ch != literal[i]) return E_UNEXPECTED;
      ++i;
      continue;
    }
    const size_t afterRun = literal.find_first_not_of(kWhiteSpace, i);
    if (afterRun == std::string_view::npos) {  // the run ends the literal: one white-space byte is taken
      // The byte belongs to the next conversion, so it is given back.
      if (!IsWhiteSpace(ch)) return reader.Unget();
      break;
    }
    while (IsWhiteSpace(ch) && reader.Next(&ch)) {
    }
    // Checked before ch is compared, so that a read error is reported as itself and not as a
    // mismatch.
    if (reader.Failed()) return reader.Status();
    if (ch != literal[afterRun]) return E_UNEXPECTED;
    // The byte after the run was already read and matched above, so the index steps past it too.
    i = afterRun + 1;
  }
  return reader.Status();
}

HRESULT ScanInteger(CConversionContext& ctx, const FormatToken& token) {
  switch (token.directive.size) {
    case 'b':
      return ScanNumber<uint8_t>(ctx, token, true);
    case 'h':
      return ScanNumber<int16_t>(ctx, token, true);
    case 'I':
      return ScanNumber<int64_t>(ctx, token, true);
    default:
      return ScanNumber<int32_t>(ctx, token, true);
  }
}

// Any size letter means a double target; without one it is a float, unlike printing, where reals
// are taken as double.
HRESULT ScanReal(CConversionContext& ctx, const FormatToken& token) {
  return token.directive.size ? ScanNumber<double>(ctx, token, false) : ScanNumber<float>(ctx, token, false);
}

// Takes raw bytes: white space is not skipped and no NUL is added, so the buffer needs just the
// wanted bytes.
HRESULT ScanChar(CConversionContext& ctx, const FormatToken& token) {
  ScanSpec spec;
  HRESULT hr = PrepareScanSpec(token.directive, ctx.args, &spec);
  if (FAILED(hr)) return hr;
  const LONG wanted = spec.width < 0 ? 1 : spec.width;
  std::span<char> buffer;
  if (!spec.suppressed) {
    hr = ctx.args.Take(&buffer);
    if (FAILED(hr)) return hr;
    if (!buffer.data() || static_cast<size_t>(wanted) > buffer.size()) return E_INVALIDARG;
  }
  if (wanted == 0) {  // a "#" count of 0: nothing to read
    if (spec.countTarget && !spec.suppressed) *spec.countTarget = 0;
    return PeekResponse(ctx.buffer);
  }
  if (spec.suppressed) {
    char scratch[kDropChunk];
    LONG left = wanted;
    LONG got = 0;
    // A width of 600 is dropped as 256, 256 and 88 bytes; an empty read or a status other than
    // MoreDataStatus ends the loop early.
    do {
      hr = ctx.buffer->Read(scratch, std::min(left, kDropChunk), &got, false);
      if (FAILED(hr)) return hr;
      left -= got;
    } while (left > 0 && got > 0 && hr == MoreDataStatus);
    return hr;
  }
  LONG got = 0;
  hr = ctx.buffer->Read(buffer.data(), wanted, &got, false);
  // May be less than wanted, and with no NUL stored this count is how the caller learns it.
  if (SUCCEEDED(hr) && spec.countTarget) *spec.countTarget = got;
  return hr;
}

// The line feed stays in the text, so a char buffer needs a byte for it besides the NUL.
HRESULT ScanLine(CConversionContext& ctx, const FormatToken& token) {
  return ScanString(ctx, token, CTokenTerminators::Bytes("\n"), ReadOnAtMaximum | KeepTerminator, false);
}

HRESULT ScanToEnd(CConversionContext& ctx, const FormatToken& token) {
  return ScanString(ctx, token, CTokenTerminators::None(), ReadOnAtMaximum, false);
}

// Leading space is skipped first, as a blank before the word would otherwise end it at once.
HRESULT ScanWord(CConversionContext& ctx, const FormatToken& token) {
  return ScanString(ctx, token, CTokenTerminators::Bytes(" "), SkipLeadingSpace | ReadOnAtMaximum, false);
}

// With no flags, leading white space is not skipped but judged by the set like other bytes.
HRESULT ScanCharSet(CConversionContext& ctx, const FormatToken& token) {
  return ScanString(ctx, token, CTokenTerminators::FromSet(token.directive.set), 0, true);
}

// The 2 leaves room for a pair of quotes: a longest word of 4 letters allows 6 bytes. Only 'Q'
// strips them before the word is parsed.
HRESULT ScanEnum(CConversionContext& ctx, const FormatToken& token) {
  switch (token.directive.quote) {
    case 'Q':
      return ScanEnumWord(ctx, token, CTokenTerminators::Bytes(" "), SkipLeadingSpace | QuoteAware | StripQuotes, 2);
    case 'q':
      return ScanEnumWord(ctx, token, CTokenTerminators::Bytes(" "), SkipLeadingSpace | QuoteAware, 2);
    default:
      return ScanEnumWord(ctx, token, CTokenTerminators::Bytes(" "), SkipLeadingSpace, 0);
  }
}

// The set alone ends the word here, so neither leading space nor quotes get special treatment.
HRESULT ScanEnumCharSet(CConversionContext& ctx, const FormatToken& token) {
  return ScanEnumWord(ctx, token, CTokenTerminators::FromSet(token.directive.set), 0, 0);
}
