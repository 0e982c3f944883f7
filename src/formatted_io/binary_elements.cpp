#include "formatted_io/binary_elements.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Reads and writes go in pieces of this many bytes: large enough to cost nothing per byte, small enough
// to stay in the cache between the copy and the swap.
constexpr LONG kPiece = 64 * 1024;

// How much of a read of `owed` bytes to ask for at once. A piece wholly inside the buffered bytes ends
// where the buffer's last fill ended, which on a stream may be a terminator byte inside the data: a piece
// of a definite length either takes all that is owed or reaches beyond what is buffered, so that the
// device says where the message ends. A read to the end of the message takes what is buffered first: the
// message may have ended there. An indefinite block leaves a read terminator at the end to the buffer, as
// the message's end.
LONG NextPiece(IIoBuffer* buffer, int64_t owed, BinaryExtent extent) {
  const int64_t buffered = extent.closingLineFeed ? static_cast<int64_t>(buffer->PeekBuffered().size())
                                                  : buffer->RawBufferedCount();
  return static_cast<LONG>(std::min<int64_t>(owed, extent.ToEnd() && buffered > 0 ? buffered : buffered + kPiece));
}

// Raw bytes of the extent until `wanted` arrived or the message ended: into dest, where elements of T are
// swapped as they complete, or without dest through a scratch area and dropped. A line feed that closes
// the extent is not counted. The status of the last read.
template <class T>
HRESULT ReadRawInto(IIoBuffer* buffer, char* dest, int64_t wanted, BinaryExtent extent, bool swap, int64_t* pGot) {
  char scratch[4096];
  int64_t got = 0;
  size_t swapped = 0;
  char last = 0;
  HRESULT hr = MoreDataStatus;
  while (got < wanted && hr == MoreDataStatus) {
    char* into = dest ? dest + got : scratch;
    const LONG room = dest ? INT32_MAX : static_cast<LONG>(sizeof scratch);
    const LONG piece = std::min(NextPiece(buffer, wanted - got, extent), room);
    LONG n = 0;
    hr = buffer->ReadRaw(into, piece, &n, false);
    if (FAILED(hr)) break;
    n = std::clamp(n, LONG{0}, piece);
    if (n <= 0) break;  // a device that delivers nothing is not asked forever
    got += n;
    last = into[n - 1];
    if (swap && dest) {
      const size_t complete = static_cast<size_t>(got) / sizeof(T);
      SwapBytes(reinterpret_cast<T*>(dest) + swapped, complete - swapped);
      swapped = complete;
    }
  }
  if (extent.closingLineFeed && hr == S_OK && got > 0 && last == '\n') --got;
  *pGot = got;
  return hr;
}

uint16_t Reversed(uint16_t bits) { return __builtin_bswap16(bits); }
uint32_t Reversed(uint32_t bits) { return __builtin_bswap32(bits); }
uint64_t Reversed(uint64_t bits) { return __builtin_bswap64(bits); }

}  // namespace

template <class T>
void SwapBytes(T* values, size_t count) {
  if constexpr (sizeof(T) > 1) {
    using Bits = std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>;
    for (size_t i = 0; i < count; ++i) {
      Bits bits;
      std::memcpy(&bits, &values[i], sizeof bits);
      bits = Reversed(bits);
      std::memcpy(&values[i], &bits, sizeof bits);
    }
  }
}

HRESULT DropBinaryBytes(IIoBuffer* buffer, LONG length) {
  int64_t got = 0;
  return ReadRawInto<uint8_t>(buffer, nullptr, length, BinaryExtent::Definite(length), false, &got);
}

template <class T>
HRESULT ReadBinaryElements(IIoBuffer* buffer, T* dest, LONG maxCount, BinaryExtent extent, bool swap, LONG* pCount) {
  constexpr int64_t kSize = sizeof(T);
  const int64_t limit = extent.ToEnd() ? INT64_MAX : extent.length;
  const int64_t elements = maxCount < 0 && !dest ? INT64_MAX : std::max(maxCount, LONG{0});
  const int64_t wanted = std::min(elements, limit / kSize) * kSize;
  int64_t got = 0;
  HRESULT hr = wanted > 0 ? ReadRawInto<T>(buffer, reinterpret_cast<char*>(dest), wanted, extent, swap, &got)
                          : MoreDataStatus;
  *pCount = static_cast<LONG>(std::min<int64_t>(got / kSize, INT32_MAX));
  if (hr == MoreDataStatus && extent.IsRaw() && got == wanted && got > 0) hr = buffer->EndOfCountedRawRead();
  // The rest of a definite block, unless the message ended before it.
  if (SUCCEEDED(hr) && got == wanted && extent.length > got) {
    hr = DropBinaryBytes(buffer, static_cast<LONG>(extent.length - got));
  }
  return hr;
}

template <class T>
HRESULT ReadBinaryToSafeArray(IIoBuffer* buffer, LONG maxCount, BinaryExtent extent, bool swap, SAFEARRAY** ppsa) {
  constexpr int64_t kSize = sizeof(T);
  const int64_t wanted = std::min<int64_t>(maxCount < 0 ? INT64_MAX : maxCount,
                                           extent.ToEnd() ? INT64_MAX : extent.length / kSize);
  SAFEARRAY* array = SafeArrayCreateVector(kVarTypeOf<T>, 0, 0);
  if (!array) return E_OUTOFMEMORY;
  int64_t total = 0;
  HRESULT hr = MoreDataStatus;
  bool ended = false;  // the message ended before the elements wanted
  while (!ended && total < wanted) {
    const int64_t room = std::min<int64_t>(kPiece / kSize, wanted - total);
    SAFEARRAYBOUND bound{static_cast<ULONG>(total + room), 0};
    hr = SafeArrayRedim(array, &bound);
    void* data = nullptr;
    if (SUCCEEDED(hr)) hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr)) break;
    int64_t got = 0;
    char* bytes = reinterpret_cast<char*>(static_cast<T*>(data) + total);
    hr = ReadRawInto<T>(buffer, bytes, room * kSize, extent, swap, &got);
    const HRESULT hrUnlock = SafeArrayUnaccessData(array);
    if (SUCCEEDED(hr) && FAILED(hrUnlock)) hr = hrUnlock;
    if (FAILED(hr)) break;
    total += got / kSize;
    ended = got < room * kSize || (extent.ToEnd() && hr == S_OK);
  }
  if (SUCCEEDED(hr)) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(total), 0};
    const HRESULT hrShrink = SafeArrayRedim(array, &bound);
    if (FAILED(hrShrink)) hr = hrShrink;
  }
  if (hr == MoreDataStatus && extent.IsRaw() && total == wanted && total > 0) hr = buffer->EndOfCountedRawRead();
  if (SUCCEEDED(hr) && !ended && extent.length > total * kSize) {
    hr = DropBinaryBytes(buffer, static_cast<LONG>(extent.length - total * kSize));
  }
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return hr;
  }
  *ppsa = array;
  return hr;
}

template <class T>
HRESULT WriteBinaryElements(IIoBuffer* buffer, const T* data, LONG count, bool swap, bool flush, int64_t* pWritten) {
  *pWritten = 0;
  const int64_t total = int64_t{std::max(count, LONG{0})} * static_cast<int64_t>(sizeof(T));
  if (total == 0) return flush ? buffer->Flush(true) : S_OK;
  T scratch[4096 / sizeof(T)];
  const char* bytes = reinterpret_cast<const char*>(data);
  HRESULT hr = S_OK;
  for (int64_t offset = 0; offset < total;) {
    const auto piece = static_cast<LONG>(std::min<int64_t>(total - offset, swap ? sizeof scratch : INT32_MAX));
    const char* source = bytes + offset;
    if (swap) {
      std::memcpy(scratch, source, static_cast<size_t>(piece));
      SwapBytes(scratch, static_cast<size_t>(piece) / sizeof(T));
      source = reinterpret_cast<const char*>(scratch);
    }
    LONG written = 0;
    hr = buffer->WriteData(source, piece, &written, flush && offset + piece == total);
    if (FAILED(hr)) return hr;
    *pWritten += std::clamp(written, LONG{0}, piece);
    if (written < piece) return hr;
    offset += piece;
  }
  return hr;
}

#define INSTANTIATE(T)                                                                           \
  template void SwapBytes<T>(T*, size_t);                                                        \
  template HRESULT ReadBinaryElements<T>(IIoBuffer*, T*, LONG, BinaryExtent, bool, LONG*);       \
  template HRESULT ReadBinaryToSafeArray<T>(IIoBuffer*, LONG, BinaryExtent, bool, SAFEARRAY**);  \
  template HRESULT WriteBinaryElements<T>(IIoBuffer*, const T*, LONG, bool, bool, int64_t*);
INSTANTIATE(uint8_t)
INSTANTIATE(int16_t)
INSTANTIATE(int32_t)
INSTANTIATE(int64_t)
INSTANTIATE(float)
INSTANTIATE(double)
#undef INSTANTIATE
