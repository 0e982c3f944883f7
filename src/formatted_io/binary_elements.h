// Binary numbers as they cross the wire: element types, byte order, and the reads and writes of element
// data shared by the block and raw conversions of the engine and the session's block transfer.
//
// Swapping reverses each element's bytes against the host's little-endian order, so the most significant
// byte travels first (big-endian). Reads go through ReadRaw, which delivers bytes equal to the read
// terminator like any other; they are made in bounded pieces straight into the destination and each piece
// is swapped while it is still in the cache. Nothing is ever allocated by a length the instrument
// announced: a SAFEARRAY grows with what arrived.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "comrt/safearray.h"
#include "comrt/types.h"
#include "comrt/variant.h"
#include "formatted_io/io_buffer.h"

static_assert(std::endian::native == std::endian::little, "the wire's byte order is reversed against the host's");

template <class T>
constexpr VARTYPE kVarTypeOf = std::is_same_v<T, uint8_t>   ? VT_UI1
                               : std::is_same_v<T, int16_t> ? VT_I2
                               : std::is_same_v<T, int32_t> ? VT_I4
                               : std::is_same_v<T, int64_t> ? VT_I8
                               : std::is_same_v<T, float>   ? VT_R4
                               : std::is_same_v<T, double>  ? VT_R8
                                                            : VT_EMPTY;

template <class T>
void SwapBytes(T* values, size_t count);

// Where the data of a binary read end: after a definite block's length, or at the end of the message.
// There the line feed that closes an indefinite block is no data, while raw binary keeps every byte, a
// read terminator included.
struct BinaryExtent {
  static constexpr BinaryExtent Definite(LONG length) { return {length, false}; }
  static constexpr BinaryExtent IndefiniteBlock() { return {-1, true}; }
  static constexpr BinaryExtent Raw() { return {-1, false}; }
  bool ToEnd() const { return length < 0; }
  bool IsRaw() const { return ToEnd() && !closingLineFeed; }

  LONG length;           // a definite block's bytes; -1: up to the end of the message
  bool closingLineFeed;  // a line feed that ends the message is no data
};

// Reads the elements of the extent into dest, at most maxCount; *pCount receives the whole elements read.
// Without dest they are read and dropped (maxCount -1: no limit). Bytes of a definite extent beyond
// maxCount elements, and those of an incomplete last element, are read and dropped. The status of the last
// read: S_OK when the message ended, MoreDataStatus when it goes on. A definite length is read to its end
// however the bytes arrive: an instrument that sends fewer lets the device read time out, unless the
// message ends first.
template <class T>
HRESULT ReadBinaryElements(IIoBuffer* buffer, T* dest, LONG maxCount, BinaryExtent extent, bool swap, LONG* pCount);

// The same into a new one-dimensional SAFEARRAY of the element's type (maxCount -1: no limit), which
// grows with what arrived; *ppsa receives it on success only.
template <class T>
HRESULT ReadBinaryToSafeArray(IIoBuffer* buffer, LONG maxCount, BinaryExtent extent, bool swap, SAFEARRAY** ppsa);

// Reads and drops the next length bytes of a definite block.
HRESULT DropBinaryBytes(IIoBuffer* buffer, LONG length);

// Writes count elements, swapped when asked; flush applies to the last write. *pWritten receives the data
// bytes the buffer took, which a short write leaves below count x size (the status is then the write's).
template <class T>
HRESULT WriteBinaryElements(IIoBuffer* buffer, const T* data, LONG count, bool swap, bool flush, int64_t* pWritten);
