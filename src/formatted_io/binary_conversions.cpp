/*
 * Prints arrays as blocks or raw bytes and scans them back. Each entry point turns the size letter
 * into an element type, and the template for that type takes its arguments before any byte is
 * written or read, so a bad argument leaves the buffer alone. Blocks follow the buffer's swap
 * setting, while raw data are swapped unless the directive's byte order is 'l'. A SAFEARRAY locked
 * for printing is released through Finish, which also reports a failed unlock.
 */
#include "formatted_io/binary_conversions.h"

#include <algorithm>
#include <string>
#include <type_traits>

#include "formatted_io/array_argument.h"
#include "formatted_io/binary_elements.h"
#include "formatted_io/block_header.h"
#include "formatted_io/io_buffer.h"
#include "formatted_io/scan_conversions.h"

namespace {

// The limit is in bytes, not elements. The header has a single digit for the number of length
// digits, so nine digits are the most it can announce.
constexpr int64_t kLargestDefiniteBlock = 999'999'999;

// Runs visit(std::type_identity<T>{}) for the element type of a size letter.
template <class Visit>
HRESULT VisitElementType(char size, Visit&& visit) {
  switch (size) {
    case 'h':
      return visit(std::type_identity<int16_t>{});
    case 'l':
      return visit(std::type_identity<int32_t>{});
    case 'I':
      return visit(std::type_identity<int64_t>{});
    case 'z':
      return visit(std::type_identity<float>{});
    case 'Z':
      return visit(std::type_identity<double>{});
    // A size letter not listed above is not refused but treated as single bytes.
    default:
      return visit(std::type_identity<uint8_t>{});
  }
}

// Writes the elements; a buffer that takes fewer bytes than given gives E_UNEXPECTED.
template <class T>
HRESULT WriteElements(IIoBuffer* buffer, const T* data, int32_t count, bool swap) {
  int64_t written = 0;
  const HRESULT hr = WriteBinaryElements(buffer, data, count, swap, false, &written);
  if (FAILED(hr)) return hr;
  // The product is formed in 64 bits because the largest int32_t count of doubles comes to about
  // 17 billion bytes.
  return written < int64_t{count} * static_cast<int64_t>(sizeof(T)) ? E_UNEXPECTED : hr;
}

HRESULT WriteText(IIoBuffer* buffer, const std::string& text) {
  LONG written = 0;
  const HRESULT hr = buffer->Write(text.data(), static_cast<LONG>(text.size()), &written, false);
  if (FAILED(hr)) return hr;
  // A short write fails even when Write reported success, since a truncated header would
  // misdescribe the data after it.
  return static_cast<size_t>(written) < text.size() ? E_UNEXPECTED : hr;
}

template <class T>
HRESULT PrintBlock(CConversionContext& ctx, const FormatToken& token, bool definite) {
  CArrayArgument<T> array;
  HRESULT hr = array.Take(token.directive, ctx.args);
  if (FAILED(hr)) return hr;
  const int64_t length = int64_t{array.Count()} * static_cast<int64_t>(sizeof(T));
  // Leaving through Finish unlocks a SAFEARRAY and still returns E_INVALIDARG, because the status
  // passed in wins over an unlock failure.
  if (definite && length > kLargestDefiniteBlock) return array.Finish(E_INVALIDARG);
  const std::string digits = std::to_string(length);
  // Four int32_t elements give length 16 and the header "#216": two digits, then 16. An empty
  // array gives "#10".
  hr = WriteText(ctx.buffer, definite ? "#" + std::to_string(digits.size()) + digits : "#0");
  if (SUCCEEDED(hr)) hr = WriteElements(ctx.buffer, array.Data(), array.Count(), ctx.buffer->GetSwapBytes());
  // "#0" carries no length, so a line feed closes the block.
  if (SUCCEEDED(hr) && !definite) hr = WriteText(ctx.buffer, "\n");
  return array.Finish(hr);
}

template <class T>
HRESULT PrintRaw(CConversionContext& ctx, const FormatToken& token) {
  CArrayArgument<T> array;
  const HRESULT hr = array.Take(token.directive, ctx.args);
  if (FAILED(hr)) return hr;
  return array.Finish(WriteElements(ctx.buffer, array.Data(), array.Count(), token.directive.byteOrder != 'l'));
}

// Where the elements of a binary scan go: the caller's array (count elements), a new SAFEARRAY ("$S") or
// nowhere (suppressed). Taken before anything is read.
template <class T>
struct BinaryTarget {
  // At most one of the two pointers is set; both stay null when the conversion is suppressed.
  T* array = nullptr;
  SAFEARRAY** safeArray = nullptr;
};

template <class T>
HRESULT TakeBinaryTarget(CConversionContext& ctx, const FormatToken& token, const ScanSpec& spec,
                         BinaryTarget<T>* target) {
  // A suppressed conversion takes no target from the argument list, so the next argument belongs
  // to the next conversion.
  if (spec.suppressed) return S_OK;
  if (token.directive.safeArray) return TakeSafeArrayTarget(ctx.args, &target->safeArray);
  if (spec.count < 0) return E_UNEXPECTED;
  const HRESULT hr = ctx.args.Take(&target->array);
  if (FAILED(hr)) return hr;
  return target->array ? S_OK : E_INVALIDARG;
}

// Reads the elements of the extent, at most count (-1: no limit); the "#" count receives the whole elements
// read, also when they are dropped. Suppressed, a block is read whole and data to the end of the message
// without a count are discarded. A response that ended with the header (hrBefore S_OK) holds no data.
template <class T>
HRESULT ReadElements(IIoBuffer* buffer, const ScanSpec& spec, const BinaryTarget<T>& target, BinaryExtent extent,
                     bool swap, HRESULT hrBefore) {
  // Nothing is stored here, so the caller's array or SAFEARRAY keeps its old contents. A definite
  // block that promises bytes goes on to the reader even if the response has ended.
  if (hrBefore == S_OK && extent.length <= 0) {
    if (spec.countTarget) *spec.countTarget = 0;
    return S_OK;
  }
  LONG read = 0;
  HRESULT hr = S_OK;
  if (spec.suppressed) {
    // A count limits dropped data only when they run to the end. For a definite block of 10
    // elements and a count of 3, -1 is passed, so that the whole block is consumed and no rest is
    // left for the next conversion.
    hr = extent.ToEnd() && spec.count < 0
             ? buffer->ClearReadBuffer()
             : ReadBinaryElements<T>(buffer, nullptr, extent.ToEnd() ? spec.count : -1, extent, swap, &read);
  } else if (target.safeArray) {
    SAFEARRAY* fresh = nullptr;
    hr = ReadBinaryToSafeArray<T>(buffer, spec.count, extent, swap, &fresh);
    if (FAILED(hr)) return hr;
    read = static_cast<LONG>(SafeArrayElementCount(fresh));
    // When this fails, fresh has already been destroyed and must not be released again.
    const HRESULT hrReplace = ReplaceSafeArray(target.safeArray, fresh);
    if (FAILED(hrReplace)) return hrReplace;
  } else {
    hr = ReadBinaryElements(buffer, target.array, spec.count, extent, swap, &read);
  }
  if (FAILED(hr)) return hr;
  if (spec.countTarget) *spec.countTarget = read;
  return hr;
}

// A block (after its header) or raw binary, whose data run to the end of the message.
HRESULT ScanBinary(CConversionContext& ctx, const FormatToken& token, bool block) {
  ScanSpec spec;
  // This takes its arguments from the list before the target is taken, so the two steps cannot be
  // swapped.
  const HRESULT hr = PrepareScanSpec(token.directive, ctx.args, &spec);
  if (FAILED(hr)) return hr;
  return VisitElementType(token.directive.size, [&](auto type) {
    // The visitor's argument is an empty tag; its nested type is the element type, for example
    // int16_t for 'h'.
    BinaryTarget<typename decltype(type)::type> target;
    HRESULT hrRead = TakeBinaryTarget(ctx, token, spec, &target);
    BlockHeader header;
    // The header's status is kept, as ReadElements needs it to tell whether the response has
    // ended. Raw data have no header and start with MoreDataStatus, so they do not take the
    // shortcut for an empty response.
    if (SUCCEEDED(hrRead)) hrRead = block ? ReadBlockHeader(ctx.buffer, false, &header) : MoreDataStatus;
    if (FAILED(hrRead)) return hrRead;
    const BinaryExtent extent = !block           ? BinaryExtent::Raw()
                                : header.definite ? BinaryExtent::Definite(header.length)
                                                  : BinaryExtent::IndefiniteBlock();
    const bool swap = block ? ctx.buffer->GetSwapBytes() : token.directive.byteOrder != 'l';
    return ReadElements(ctx.buffer, spec, target, extent, swap, hrRead);
  });
}

}  // namespace

HRESULT PrintDefiniteBlock(CConversionContext& ctx, const FormatToken& token) {
  return VisitElementType(token.directive.size, [&](auto type) {
    return PrintBlock<typename decltype(type)::type>(ctx, token, true);
  });
}

HRESULT PrintIndefiniteBlock(CConversionContext& ctx, const FormatToken& token) {
  return VisitElementType(token.directive.size, [&](auto type) {
    return PrintBlock<typename decltype(type)::type>(ctx, token, false);
  });
}

// Unlike the block forms, this writes neither a length nor a closing line feed, so the output
// itself does not show where the data end.
HRESULT PrintRawBinary(CConversionContext& ctx, const FormatToken& token) {
  return VisitElementType(token.directive.size, [&](auto type) {
    return PrintRaw<typename decltype(type)::type>(ctx, token);
  });
}

HRESULT ScanBinaryBlock(CConversionContext& ctx, const FormatToken& token) { return ScanBinary(ctx, token, true); }

HRESULT ScanRawBinary(CConversionContext& ctx, const FormatToken& token) { return ScanBinary(ctx, token, false); }
