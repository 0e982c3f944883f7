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
// message may have ended there.
LONG NextPiece(IIoBuffer* buffer, int64_t owed, bool toEnd) {
  const int64_t buffered = static_cast<int64_t>(buffer->PeekBuffered().size());
  return static_cast<LONG>(std::min<int64_t>(owed, toEnd && buffered > 0 ? buffered : buffered + kPiece));
}

// Raw bytes into dest until `wanted` arrived or the message ended; elements of T are swapped as they
// complete. The status of the last read.
template <class T>
HRESULT ReadRawInto(IIoBuffer* buffer, char* dest, int64_t wanted, bool toEnd, bool swap, int64_t* pGot) {
  int64_t got = 0;
  size_t swapped = 0;
  HRESULT hr = MoreDataStatus;
  while (got < wanted && hr == MoreDataStatus) {
    const LONG piece = NextPiece(buffer, wanted - got, toEnd);
    LONG n = 0;
    hr = buffer->ReadRaw(dest + got, piece, &n, false);
    if (FAILED(hr)) break;
    got += std::clamp(n, LONG{0}, piece);
    if (swap) {
      const size_t complete = static_cast<size_t>(got) / sizeof(T);
      SwapBytes(reinterpret_cast<T*>(dest) + swapped, complete - swapped);
      swapped = complete;
    }
    if (n <= 0) break;  // a device that delivers nothing is not asked forever
  }
  *pGot = got;
  return hr;
}

// A message of bytes read to its end ends with the line feed of IEEE 488.2 (NL with END), which is no
// data; after wider elements it is an incomplete element, not counted anyway.
template <class T>
bool EndsWithLineFeed(const char* bytes, int64_t count) {
  return sizeof(T) == 1 && count > 0 && bytes[count - 1] == '\n';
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

// A definite length goes on past a status that says the message ended, as ReadBinaryElements does.
HRESULT DropBinaryBytes(IIoBuffer* buffer, LONG byteLimit) {
  char scratch[4096];
  const bool toEnd = byteLimit < 0;
  int64_t left = toEnd ? INT64_MAX : byteLimit;
  HRESULT hr = MoreDataStatus;
  while (left > 0 && (hr == MoreDataStatus || (!toEnd && SUCCEEDED(hr)))) {
    int64_t got = 0;
    hr = ReadRawInto<uint8_t>(buffer, scratch, std::min<int64_t>(left, sizeof scratch), toEnd, false, &got);
    left -= got;
    if (got == 0) break;
  }
  return hr;
}

template <class T>
HRESULT ReadBinaryElements(IIoBuffer* buffer, T* dest, LONG maxCount, LONG byteLimit, bool swap, LONG* pCount) {
  constexpr int64_t kSize = sizeof(T);
  const int64_t limit = byteLimit < 0 ? INT64_MAX : byteLimit;
  const int64_t wanted = std::min<int64_t>(std::max(maxCount, LONG{0}), limit / kSize) * kSize;
  int64_t got = 0;
  HRESULT hr =
      wanted > 0 ? ReadRawInto<T>(buffer, reinterpret_cast<char*>(dest), wanted, byteLimit < 0, swap, &got) : MoreDataStatus;
  if (byteLimit < 0 && hr == S_OK && EndsWithLineFeed<T>(reinterpret_cast<const char*>(dest), got)) --got;
  *pCount = static_cast<LONG>(got / kSize);
  // The rest of a definite block, unless the message ended before it.
  if (SUCCEEDED(hr) && got == wanted && byteLimit > got) hr = DropBinaryBytes(buffer, static_cast<LONG>(byteLimit - got));
  return hr;
}

template <class T>
HRESULT ReadBinaryToSafeArray(IIoBuffer* buffer, LONG maxCount, LONG byteLimit, bool swap, SAFEARRAY** ppsa) {
  constexpr int64_t kSize = sizeof(T);
  const int64_t wanted = std::min<int64_t>(maxCount < 0 ? INT64_MAX : maxCount,
                                           byteLimit < 0 ? INT64_MAX : byteLimit / kSize);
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
    hr = ReadRawInto<T>(buffer, bytes, room * kSize, byteLimit < 0, swap, &got);
    if (byteLimit < 0 && hr == S_OK && EndsWithLineFeed<T>(bytes, got)) --got;
    const HRESULT hrUnlock = SafeArrayUnaccessData(array);
    if (SUCCEEDED(hr) && FAILED(hrUnlock)) hr = hrUnlock;
    if (FAILED(hr)) break;
    total += got / kSize;
    ended = got < room * kSize || (byteLimit < 0 && hr == S_OK);
  }
  if (SUCCEEDED(hr)) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(total), 0};
    const HRESULT hrShrink = SafeArrayRedim(array, &bound);
    if (FAILED(hrShrink)) hr = hrShrink;
  }
  if (SUCCEEDED(hr) && !ended && byteLimit > total * kSize) {
    hr = DropBinaryBytes(buffer, static_cast<LONG>(byteLimit - total * kSize));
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
  template HRESULT ReadBinaryElements<T>(IIoBuffer*, T*, LONG, LONG, bool, LONG*);               \
  template HRESULT ReadBinaryToSafeArray<T>(IIoBuffer*, LONG, LONG, bool, SAFEARRAY**);          \
  template HRESULT WriteBinaryElements<T>(IIoBuffer*, const T*, LONG, bool, bool, int64_t*);
INSTANTIATE(uint8_t)
INSTANTIATE(int16_t)
INSTANTIATE(int32_t)
INSTANTIATE(int64_t)
INSTANTIATE(float)
INSTANTIATE(double)
#undef INSTANTIATE
