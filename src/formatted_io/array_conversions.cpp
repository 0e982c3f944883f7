#include "formatted_io/array_conversions.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/text_util.h"
#include "comrt/bstr.h"
#include "formatted_io/array_argument.h"
#include "formatted_io/enum_formatter.h"
#include "formatted_io/io_buffer.h"
#include "formatted_io/number_scanner.h"
#include "formatted_io/print_conversions.h"
#include "formatted_io/scan_conversions.h"
#include "formatted_io/scan_reader.h"
#include "formatted_io/token_scanner.h"

namespace {

// The separator bytes of a specifier's separator letters.
std::string SeparatorBytes(std::string_view letters) {
  std::string bytes;
  for (const char letter : letters) {
    switch (letter) {
      case 'n': bytes += '\n'; break;
      case 'r': bytes += '\r'; break;
      case 's': bytes += ' '; break;
      case 't': bytes += '\t'; break;
      default: bytes += letter; break;
    }
  }
  return bytes;
}

bool IsOneOf(char c, std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [c](char b) { return b == c; });
}

template <class T>
using Type = std::type_identity<T>;

// ---- Print side

// Prints each element with printOne(spec, element), the separator between them.
template <class T, class PrintOne>
HRESULT PrintArray(CConversionContext& ctx, const FormatToken& token, PrintOne&& printOne) {
  PrintSpec spec;
  CArrayArgument<T> array;
  HRESULT hr = PreparePrintSpec(token.directive, ctx.args, &spec);
  if (SUCCEEDED(hr)) hr = array.Take(token.directive, ctx.args);
  if (FAILED(hr)) return hr;
  const char separator = SeparatorBytes(token.directive.separators.substr(0, 1)).front();
  for (int32_t i = 0; i < array.Count() && SUCCEEDED(hr); ++i) {
    if (i > 0) hr = ctx.buffer->WriteChar(separator, false);
    if (SUCCEEDED(hr)) hr = printOne(spec, array.Data()[i]);
  }
  return array.Finish(hr);
}

template <class T>
HRESULT PrintNumberArray(CConversionContext& ctx, const FormatToken& token, Type<T>) {
  return PrintArray<T>(ctx, token, [&](const PrintSpec& spec, T value) { return PrintValue(ctx.buffer, spec, value); });
}

template <class T>
HRESULT PrintEnumValues(CConversionContext& ctx, const FormatToken& token, Type<T>) {
  return PrintArray<T>(ctx, token, [&](const PrintSpec& spec, T value) {
    return PrintEnumValue(ctx.buffer, ctx.enums, spec, token.directive.enumName, value, false);
  });
}

// ---- Scan side

// Where the elements of a list go: the caller's array, a new SAFEARRAY ("$S") or nowhere (suppressed).
// Element is the caller's element type; strings arrive as text.
template <class Element>
class CListTarget {
  using Collected = std::conditional_t<std::is_same_v<Element, BSTR>, std::string, Element>;
  static constexpr bool kSafeArrayAllowed = !std::is_same_v<Element, std::string>;

 public:
  HRESULT Take(FormatArgs& args, const ScanSpec& spec, bool safeArray) {
    if (spec.suppressed) return S_OK;
    if (safeArray) return kSafeArrayAllowed ? TakeSafeArrayTarget(args, &m_target) : E_UNEXPECTED;
    if (spec.count < 0) return E_UNEXPECTED;
    const HRESULT hr = args.Take(&m_array);
    if (FAILED(hr)) return hr;
    return m_array ? S_OK : E_INVALIDARG;
  }

  template <class Value>
  void Store(int32_t index, const Value& value) {
    if constexpr (std::is_same_v<Element, BSTR>) {
      if (m_array) m_array[index] = AnsiToBstr(value);
    } else {
      if (m_array) m_array[index] = Element(value);
    }
    if (m_target) m_collected.emplace_back(value);
  }

  // On success: the new SAFEARRAY replaces the target's (unless nothing was read), and the count pointer
  // receives the elements read.
  HRESULT Finish(HRESULT hr, int32_t count, const ScanSpec& spec) {
    if (FAILED(hr) || spec.suppressed) return hr;
    if constexpr (kSafeArrayAllowed) {
      if (m_target && count > 0) {
        const HRESULT hrArray = HandOut();
        if (FAILED(hrArray)) return hrArray;
      }
    }
    if (spec.countTarget) *spec.countTarget = count;
    return hr;
  }

 private:
  HRESULT HandOut() {
    SAFEARRAY* fresh = SafeArrayCreateVector(kArrayVarTypeOf<Element>, 0, static_cast<ULONG>(m_collected.size()));
    if (!fresh) return E_OUTOFMEMORY;
    void* data = nullptr;
    HRESULT hr = SafeArrayAccessData(fresh, &data);
    if (FAILED(hr)) {
      SafeArrayDestroy(fresh);
      return hr;
    }
    for (size_t i = 0; i < m_collected.size(); ++i) {
      if constexpr (std::is_same_v<Element, BSTR>) {
        static_cast<BSTR*>(data)[i] = AnsiToBstr(m_collected[i]);
      } else {
        static_cast<Element*>(data)[i] = m_collected[i];
      }
    }
    SafeArrayUnaccessData(fresh);
    return ReplaceSafeArray(m_target, fresh);
  }

  Element* m_array = nullptr;
  SAFEARRAY** m_target = nullptr;
  std::vector<Collected> m_collected;
};

// After an element: whether the list goes on. The byte after it must be a separator, white space before
// a separator being skipped; the byte that ends the list stays consumed. A white-space separator counts
// before any white space is skipped. A separator that ends the response promises no element.
bool NextSeparator(CScanReader& reader, std::string_view separators) {
  // Mostly the separator is the next buffered byte, and more follow it.
  const std::string_view ahead = reader.Peek();
  if (ahead.size() > 1 && IsOneOf(ahead.front(), separators)) {
    reader.Skip(1);
    return true;
  }
  char ch = 0;
  if (!reader.Next(&ch)) return false;
  if (!IsOneOf(ch, separators)) {
    while (IsWhiteSpace(ch)) {
      if (!reader.Next(&ch)) return false;
    }
    if (!IsOneOf(ch, separators)) return false;
  }
  return reader.HasNext();
}

template <class T>
HRESULT ScanNumberList(CConversionContext& ctx, const FormatToken& token, bool integer, Type<T>) {
  ScanSpec spec;
  HRESULT hr = PrepareScanSpec(token.directive, ctx.args, &spec);
  if (FAILED(hr)) return hr;
  CListTarget<T> target;
  hr = target.Take(ctx.args, spec, token.directive.safeArray);
  if (FAILED(hr)) return hr;
  const std::string separators = SeparatorBytes(token.directive.separators);
  const NumberScanSpec number{token.directive.radix, token.directive.conversion, spec.width};
  CScanReader reader(ctx.buffer);
  int32_t n = 0;
  hr = MoreDataStatus;
  while (hr == MoreDataStatus && n != spec.count) {
    if constexpr (std::is_floating_point_v<T>) {
      if (!token.directive.radix) {
        ScanBufferedReals<T>(reader, spec.width, separators, spec.count < 0 ? -1 : spec.count - n,
                             [&](T value) { target.Store(n++, value); });
        if (n == spec.count) break;
      }
    }
    T value{};
    if constexpr (std::is_integral_v<T>) {
      hr = integer ? ScanIntegerValue(reader, number, &value) : ScanDecimalValue(reader, number, &value);
    } else {
      hr = ScanDecimalValue(reader, number, &value);
    }
    if (FAILED(hr)) break;
    target.Store(n++, value);
    if (hr != MoreDataStatus) break;
    const bool more = NextSeparator(reader, separators);
    hr = reader.Status();
    if (!more) break;
  }
  return target.Finish(hr, n, spec);
}

// Reals and their separators read straight from the buffered bytes, as long as each lies wholly among
// them with a byte after its separator; the rest is left to the element-by-element reader, which also
// reports what is wrong. At most room elements (-1: no limit).
template <class T, class Store>
void ScanBufferedReals(CScanReader& reader, int32_t width, std::string_view separators, int32_t room,
                          Store&& store) {
  const std::string_view bytes = reader.Peek();
  size_t used = 0;
  int32_t stored = 0;
  while (stored != room) {
    double parsed = 0;
    const size_t length = ParseBufferedReal(bytes.substr(used), width, &parsed);
    const size_t separator = used + length;
    T value{};
    if (length == 0 || separator + 1 >= bytes.size() || !IsOneOf(bytes[separator], separators) ||
        FAILED(StoreReal(parsed, &value))) {
      break;
    }
    store(value);
    ++stored;
    used = separator + 1;
  }
  reader.Skip(used);
}

// The token flags of a string or enumeration list element.
uint32_t ListTokenFlags(const FormatDirective& directive, std::string_view separators, bool enumeration) {
  uint32_t flags = KeepTerminator;
  if (enumeration || IsOneOf(' ', separators)) flags |= SkipLeadingSpace;
  if (directive.quote == 'Q') flags |= QuoteAware | StripQuotes;
  if (directive.quote == 'q') flags |= QuoteAware;
  return flags;
}

// The stored text of an element: trimmed when leading space was skipped, and rid of one pair of enclosing
// quotes when they are stripped (or for an enumeration word).
std::string_view ElementText(std::string_view text, uint32_t flags, bool enumeration) {
  const auto trim = [](std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
  };
  if (flags & SkipLeadingSpace) text = trim(text);
  if ((flags & StripQuotes) || enumeration) {
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
      text = trim(text.substr(1, text.size() - 2));
    }
  }
  return text;
}

// Reads the tokens of a list and hands each stored text to store(index, text); a failure of store ends
// the list. After a white-space separator further white space is skipped, and a list goes on with the
// element that follows it. A separator that ends the response promises no element.
template <class Store>
HRESULT ScanTokenList(CConversionContext& ctx, const FormatToken& token, const ScanSpec& spec, bool enumeration,
                      Store&& store, int32_t* pCount) {
  const std::string separators = SeparatorBytes(token.directive.separators);
  const uint32_t flags = ListTokenFlags(token.directive, separators, enumeration);
  const CTokenTerminators terminators = CTokenTerminators::Bytes(separators);
  CScanReader reader(ctx.buffer);
  HRESULT hr = MoreDataStatus;
  int32_t& n = *pCount;
  while (hr == MoreDataStatus && n != spec.count) {
    ScannedToken scanned;
    hr = ScanToken(reader, spec.width, terminators, flags, &scanned);
    if (FAILED(hr)) break;
    const bool atSeparator = scanned.text.size() > static_cast<size_t>(scanned.stored);
    const char separator = atSeparator ? scanned.text.back() : '\0';
    scanned.text.resize(static_cast<size_t>(scanned.stored));
    if (!spec.suppressed) {
      const HRESULT hrStore = store(n, ElementText(scanned.text, flags, enumeration));
      if (FAILED(hrStore)) return hrStore;
    }
    ++n;
    if (!atSeparator || hr != MoreDataStatus) break;
    if (IsWhiteSpace(separator)) {
      char ch = 0;
      bool got = false;
      while ((got = reader.Next(&ch)) && IsWhiteSpace(ch)) {
      }
      hr = reader.Status();
      if (got && !IsOneOf(ch, separators)) hr = reader.Unget();
    }
    if (hr == MoreDataStatus && !reader.HasNext()) hr = reader.Status();  // a separator that ends the reply
  }
  return hr;
}

template <class Element>
HRESULT ScanStringList(CConversionContext& ctx, const FormatToken& token, const ScanSpec& spec) {
  CListTarget<Element> target;
  HRESULT hr = target.Take(ctx.args, spec, token.directive.safeArray);
  if (FAILED(hr)) return hr;
  int32_t n = 0;
  hr = ScanTokenList(ctx, token, spec, false, [&](int32_t index, std::string_view text) {
    target.Store(index, text);
    return S_OK;
  }, &n);
  return target.Finish(hr, n, spec);
}

// A char list: one buffer of count elements of width + 1 bytes.
HRESULT ScanCharList(CConversionContext& ctx, const FormatToken& token, const ScanSpec& spec) {
  if (token.directive.safeArray) return E_UNEXPECTED;
  if (spec.width < 0 || (!spec.suppressed && spec.count < 0)) return E_UNEXPECTED;
  const size_t stride = static_cast<size_t>(spec.width) + 1;
  std::span<char> buffer;
  if (!spec.suppressed) {
    const HRESULT hr = ctx.args.Take(&buffer);
    if (FAILED(hr)) return hr;
    if (!buffer.data() || buffer.size() / stride < static_cast<size_t>(spec.count)) return E_INVALIDARG;
  }
  int32_t n = 0;
  const HRESULT hr = ScanTokenList(ctx, token, spec, false, [&](int32_t index, std::string_view text) {
    char* element = buffer.data() + static_cast<size_t>(index) * stride;
    std::memcpy(element, text.data(), text.size());
    element[text.size()] = '\0';
    return S_OK;
  }, &n);
  if (SUCCEEDED(hr) && !spec.suppressed && spec.countTarget) *spec.countTarget = n;
  return hr;
}

template <class T>
HRESULT ScanEnumList(CConversionContext& ctx, const FormatToken& token, const ScanSpec& spec, Type<T>) {
  CListTarget<T> target;
  HRESULT hr = target.Take(ctx.args, spec, token.directive.safeArray);
  if (FAILED(hr)) return hr;
  int32_t n = 0;
  hr = ScanTokenList(ctx, token, spec, true, [&](int32_t index, std::string_view text) {
    int32_t value = 0;  // room for either width; a 16-bit value lands in the first two bytes
    const HRESULT hrParse = ctx.enums->ParseEnum(token.directive.enumName, text, &value);
    if (SUCCEEDED(hrParse)) {
      T element{};
      std::memcpy(&element, &value, sizeof element);
      target.Store(index, element);
    }
    return hrParse;
  }, &n);
  return target.Finish(hr, n, spec);
}

template <class Visit>
HRESULT VisitIntegerType(char size, Visit&& visit) {
  switch (size) {
    case 'b':
      return visit(Type<uint8_t>{});
    case 'h':
      return visit(Type<int16_t>{});
    case 'I':
      return visit(Type<int64_t>{});
    default:
      return visit(Type<int32_t>{});
  }
}

template <class Visit>
HRESULT VisitRealType(char size, Visit&& visit) {
  return size ? visit(Type<double>{}) : visit(Type<float>{});
}

template <class Visit>
HRESULT VisitEnumType(std::string_view name, bool anyCase, Visit&& visit) {
  const bool variantBool = anyCase ? EqualsIgnoreCase(name, "VARIANT_BOOL") : name == "VARIANT_BOOL";
  return variantBool ? visit(Type<int16_t>{}) : visit(Type<int32_t>{});
}

}  // namespace

HRESULT PrintIntegerArray(CConversionContext& ctx, const FormatToken& token) {
  return VisitIntegerType(token.directive.size, [&](auto type) { return PrintNumberArray(ctx, token, type); });
}

HRESULT PrintRealArray(CConversionContext& ctx, const FormatToken& token) {
  return VisitRealType(token.directive.size, [&](auto type) { return PrintNumberArray(ctx, token, type); });
}

HRESULT PrintStringArray(CConversionContext& ctx, const FormatToken& token) {
  const auto quoted = [&](const PrintSpec& spec, std::string_view text) {
    return PrintQuoted(ctx.buffer, spec, text, false);
  };
  switch (token.directive.target) {
    case 'B':
      return PrintArray<BSTR>(ctx, token, [&](const PrintSpec& spec, BSTR text) {
        return quoted(spec, BstrToAnsi(text));
      });
    case 'C':
      if (token.directive.safeArray) return E_UNEXPECTED;
      return PrintArray<std::string>(ctx, token, quoted);
    default:
      if (token.directive.safeArray) return E_UNEXPECTED;
      return PrintArray<const char*>(ctx, token, [&](const PrintSpec& spec, const char* text) {
        return quoted(spec, text ? std::string_view(text) : std::string_view());
      });
  }
}

HRESULT PrintEnumArray(CConversionContext& ctx, const FormatToken& token) {
  if (!ctx.enums || token.directive.enumName.empty()) return E_INVALIDARG;
  return VisitEnumType(token.directive.enumName, false, [&](auto type) { return PrintEnumValues(ctx, token, type); });
}

HRESULT ScanIntegerArray(CConversionContext& ctx, const FormatToken& token) {
  return VisitIntegerType(token.directive.size, [&](auto type) { return ScanNumberList(ctx, token, true, type); });
}

HRESULT ScanRealArray(CConversionContext& ctx, const FormatToken& token) {
  return VisitRealType(token.directive.size, [&](auto type) { return ScanNumberList(ctx, token, false, type); });
}

HRESULT ScanStringArray(CConversionContext& ctx, const FormatToken& token) {
  ScanSpec spec;
  const HRESULT hr = PrepareScanSpec(token.directive, ctx.args, &spec);
  if (FAILED(hr)) return hr;
  switch (token.directive.target) {
    case 'B':
      return ScanStringList<BSTR>(ctx, token, spec);
    case 'C':
      return ScanStringList<std::string>(ctx, token, spec);
    default:
      return ScanCharList(ctx, token, spec);
  }
}

HRESULT ScanEnumArray(CConversionContext& ctx, const FormatToken& token) {
  if (!ctx.enums) return E_INVALIDARG;
  ScanSpec spec;
  const HRESULT hr = PrepareScanSpec(token.directive, ctx.args, &spec);
  if (FAILED(hr)) return hr;
  return VisitEnumType(token.directive.enumName, true,
                       [&](auto type) { return ScanEnumList(ctx, token, spec, type); });
}
