/*
 * Runs parsed formats over a buffer: each token's kind indexes a table of handlers, and the chosen
 * handler works on the buffer and the argument list through one shared conversion context. A
 * format given as text is first tokenized into a CParsedFormat and handed to the overload that
 * takes one. The string forms wrap a string as the buffer and then use the same print and scan
 * loops. Printing stops at the first failure, while scanning also stops when the response ends.
 * The argument list goes by reference through all of this, so a later call can carry on with the
 * same list.
 */
#include "formatted_io/formatted_io.h"

#include <algorithm>
#include <span>
#include <vector>

#include "comrt/exception.h"
#include "formatted_io/array_conversions.h"
#include "formatted_io/binary_conversions.h"
#include "formatted_io/conversion_context.h"
#include "formatted_io/format_tokenizer.h"
#include "formatted_io/parsed_format.h"
#include "formatted_io/print_conversions.h"
#include "formatted_io/scan_reader.h"
#include "formatted_io/scan_conversions.h"
#include "formatted_io/string_reader.h"

namespace {

using Handler = HRESULT (*)(CConversionContext&, const FormatToken&);

// Indexed by PrintTokenKind.
constexpr Handler kPrintHandlers[] = {
    PrintLiteral,          // Literal
    PrintInteger,          // Integer
    PrintIntegerArray,     // IntegerArray
    PrintReal,             // Real
    PrintRealArray,        // RealArray
    PrintDefiniteBlock,    // DefiniteBlock
    PrintIndefiniteBlock,  // IndefiniteBlock
    PrintRawBinary,        // RawBinary
    PrintChar,             // Char
    PrintString,           // String
    PrintStringArray,      // StringArray
    PrintEnum,             // Enum
    PrintEnumArray,        // EnumArray
};
// This compares only the number of entries. Two swapped rows would still compile, so a kind moved
// or inserted in the enum needs the same change in the table.
static_assert(std::size(kPrintHandlers) == static_cast<size_t>(PrintTokenKind::Count));

// Indexed by ScanTokenKind.
constexpr Handler kScanHandlers[] = {
    ScanLiteral,       // Literal
    ScanInteger,       // Integer
    ScanIntegerArray,  // IntegerArray
    ScanReal,          // Real
    ScanRealArray,     // RealArray
    ScanBinaryBlock,   // BinaryBlock
    ScanRawBinary,     // RawBinary
    ScanChar,          // Char
    ScanLine,          // Line
    ScanToEnd,         // ToEnd
    ScanWord,          // Word
    ScanCharSet,       // CharSet
    ScanStringArray,   // StringArray
    ScanEnum,          // Enum
    ScanEnumCharSet,   // EnumCharSet
    ScanEnumArray,     // EnumArray
};
static_assert(std::size(kScanHandlers) == static_cast<size_t>(ScanTokenKind::Count));

HRESULT RunHandler(std::span<const Handler> handlers, CConversionContext& ctx, const FormatToken& token) {
  // The kind is a plain signed number, so both ends are tested; a value outside the table gives
  // E_INVALIDARG instead of a call through whatever lies beside it.
  if (token.kind < 0 || static_cast<size_t>(token.kind) >= handlers.size()) return E_INVALIDARG;
  return handlers[static_cast<size_t>(token.kind)](ctx, token);
}

// The last handler's status, or the first failure.
HRESULT PrintTokens(CConversionContext& ctx, std::span<const FormatToken> tokens) {
  HRESULT hr = S_OK;
  for (const FormatToken& token : tokens) {
    hr = RunHandler(kPrintHandlers, ctx, token);
    if (FAILED(hr)) return hr;
  }
  return hr;
}

// Exactly one conversion, of the value's kind, with widths and precisions written in the format (up to 99);
// "#" only where printf gives it a meaning.
bool IsOneNumberConversion(std::span<const FormatToken> tokens, PrintTokenKind kind) {
  const auto isConversion = [](const FormatToken& token) {
    return token.kind != static_cast<int32_t>(PrintTokenKind::Literal);
  };
  // Literal tokens do not count, and "%%" is one of them: "%d%%" holds one conversion, "%d %d"
  // holds two and is refused. A count of one also guarantees that the search below finds a token
  // to dereference.
  if (std::count_if(tokens.begin(), tokens.end(), isConversion) != 1) return false;
  const FormatToken& conversion = *std::find_if(tokens.begin(), tokens.end(), isConversion);
  const FormatDirective& directive = conversion.directive;
  // An absent number passes, "%99d" passes and "%100d" does not. A number that does not come from
  // the format text fails, because the argument list built by FormatOneNumber holds the value and
  // nothing to serve as a width.
  const auto writtenUpTo99 = [](const SpecNumber& number) {
    return !number.Given() || (number.source == SpecNumber::Source::Format && number.value <= 99);
  };
  // "%#x" stays allowed, while "%#d" is refused here.
  const bool meaninglessAlternate = directive.Has(FormatDirective::Alternate) &&
                                    std::string_view("diu").find(directive.conversion) != std::string_view::npos;
  return conversion.kind == static_cast<int32_t>(kind) && writtenUpTo99(directive.width) &&
         writtenUpTo99(directive.precision) && !meaninglessAlternate;
}

template <class Value>
HRESULT FormatOneNumber(std::string* out, std::string_view format, Value value, PrintTokenKind kind) {
  if (!out) return E_POINTER;
  return CallAtBoundary([&] {
    std::vector<FormatToken> tokens;
    if (FAILED(TokenizePrintfNumberFormat(format, &tokens)) || !IsOneNumberConversion(tokens, kind)) {
      return E_INVALIDARG;
    }
    // The text is built in a local string and joined to the caller's only on success, so a handler
    // that fails halfway leaves *out unchanged.
    std::string text;
    CFormattedIo::CCStringWriter writer(&text);
    const FormatArg arg[] = {value};
    FormatArgs args(arg);
    // No enum formatter is needed, since only literals and a single integer or real conversion get
    // past the check above.
    CConversionContext ctx{&writer, nullptr, args};
    const HRESULT hr = PrintTokens(ctx, tokens);
    if (SUCCEEDED(hr)) *out += text;
    return hr;
  });
}

}  // namespace

HRESULT CFormattedIo::PrintV(IIoBuffer* buffer, IEnumFormatter* enums, std::string_view format, FormatArgs& args) {
  if (!buffer) return E_INVALIDARG;
  return CallAtBoundary([&] {
    if (format.empty()) return S_OK;
    // The temporary parsed format lives until the inner call returns, so its tokens stay valid for
    // the whole print.
    return PrintV(buffer, enums, CParsedFormat(format, CParsedFormat::Side::Print), args);
  });
}

HRESULT CFormattedIo::PrintV(IIoBuffer* buffer, IEnumFormatter* enums, const CParsedFormat& format,
                             FormatArgs& args) {
  if (!buffer) return E_INVALIDARG;
  return CallAtBoundary([&] {
    if (format.Text().empty()) return S_OK;
    if (FAILED(format.Status())) return format.Status();
    CConversionContext ctx{buffer, enums, args};
    return PrintTokens(ctx, format.Tokens());
  });
}

HRESULT CFormattedIo::FormatNumberText(std::string* out, std::string_view format, int32_t value) {
  return FormatOneNumber(out, format, value, PrintTokenKind::Integer);
}

HRESULT CFormattedIo::FormatNumberText(std::string* out, std::string_view format, double value) {
  return FormatOneNumber(out, format, value, PrintTokenKind::Real);
}

HRESULT CFormattedIo::ScanV(IIoBuffer* buffer, IEnumFormatter* enums, std::string_view format, FormatArgs& args) {
  if (!buffer) return E_INVALIDARG;
  return CallAtBoundary([&] {
    if (format.empty()) return S_OK;
    return ScanV(buffer, enums, CParsedFormat(format, CParsedFormat::Side::Scan), args);
  });
}

HRESULT CFormattedIo::ScanV(IIoBuffer* buffer, IEnumFormatter* enums, const CParsedFormat& format,
                            FormatArgs& args) {
  if (!buffer) return E_INVALIDARG;
  return CallAtBoundary([&] {
    if (FAILED(format.Status())) return format.Status();
    const std::span<const FormatToken> tokens = format.Tokens();
    if (tokens.empty()) return S_OK;
    CConversionContext ctx{buffer, enums, args};
    // The first conversion runs without a peek before it; front() relies on the test for an empty
    // token list above.
    HRESULT hr = RunHandler(kScanHandlers, ctx, tokens.front());
    // The loop peeks once more after the last token, before testing for the end, so that the
    // status returned tells whether bytes remain. "%d,%d" gives three tokens: an integer, a comma
    // and an integer. When the reply is just "5" and the first handler returns S_OK, the loop is
    // not entered and the second target keeps its old value.
    for (auto token = tokens.begin() + 1; hr == MoreDataStatus; ++token) {
      hr = PeekResponse(buffer);  // a response that ended after the last byte read stops the scan
      if (hr != MoreDataStatus || token == tokens.end()) break;
      hr = RunHandler(kScanHandlers, ctx, *token);
    }
    return hr;
  });
}

HRESULT CFormattedIo::FormatString(std::string* out, IEnumFormatter* enums, std::string_view format,
                                   std::initializer_list<FormatArg> args) {
  // The list is a named variable because FormatStringV takes it by non-const reference. The span
  // points into the initializer list's array, which outlives this call.
  FormatArgs list(std::span<const FormatArg>(args.begin(), args.size()));
  return FormatStringV(out, enums, format, list);
}

HRESULT CFormattedIo::FormatStringV(std::string* out, IEnumFormatter* enums, std::string_view format,
                                    FormatArgs& args) {
  if (!out) return E_POINTER;
  CCStringWriter writer(out);
  return PrintV(&writer, enums, format, args);
}

HRESULT CFormattedIo::FormatStringV(std::string* out, IEnumFormatter* enums, const CParsedFormat& format,
                                    FormatArgs& args) {
  if (!out) return E_POINTER;
  CCStringWriter writer(out);
  return PrintV(&writer, enums, format, args);
}

HRESULT CFormattedIo::ScanString(std::string_view reply, IEnumFormatter* enums, std::string_view format,
                                 std::initializer_list<FormatArg> args) {
  FormatArgs list(std::span<const FormatArg>(args.begin(), args.size()));
  CStringReader reader(reply);
  return ScanV(&reader, enums, format, list);
}
