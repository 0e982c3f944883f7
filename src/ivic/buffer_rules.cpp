/*
 * Copies arrays between SAFEARRAYs and plain memory in both directions. CopyReadings and BytesOf
 * both read through ElementsOf, which checks shape and element type first; CopyReadings turns its
 * exceptions into a status, while BytesOf and MakeByteArray let theirs reach the caller.
 */
#include "ivic/buffer_rules.h"

#include <algorithm>

#include "comrt/exception.h"
#include "comrt/variant.h"

namespace ivic {

namespace {

// The elements of a one-dimensional array with lower bound 0 of element type vt, read under the array's
// lock; E_INVALIDARG is thrown for any other array.
template <class T>
std::vector<T> ElementsOf(SAFEARRAY* array, VARTYPE vt) {
  if (!array) return {};
  VARTYPE type = 0;
  LONG lower = 0;
  if (SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &type)) || type != vt ||
      FAILED(SafeArrayGetLBound(array, 1, &lower)) || lower != 0)
    AtlThrow(E_INVALIDARG);
  // Allocated before the array is locked, so a failed allocation cannot leave it locked.
  std::vector<T> elements(SafeArrayElementCount(array));
  void* data = nullptr;
  ThrowIfFailed(SafeArrayAccessData(array, &data));
  std::copy_n(static_cast<const T*>(data), elements.size(), elements.data());
  SafeArrayUnaccessData(array);
  return elements;
}

}  // namespace

ViStatus CopyReadings(SAFEARRAY* readings, ViInt32 capacity, ViReal64* destination, ViInt32* count) {
  if (!destination) return VI_ERROR;
  if (count) *count = 0;
  if (capacity < 0) return VI_ERROR;
  try {
    const std::vector<double> values = ElementsOf<double>(readings, VT_R8);
    // Surplus readings are dropped without a warning: 10 values with capacity 4 copy 4, set *count
    // to 4 and return VI_SUCCESS. The cast relies on the negative check above.
    const size_t copied = std::min(values.size(), static_cast<size_t>(capacity));
    std::copy_n(values.begin(), copied, destination);
    if (count) *count = static_cast<ViInt32>(copied);
    return VI_SUCCESS;
  } catch (...) {
    return VI_ERROR;
  }
}

SAFEARRAY* MakeByteArray(std::span<const ViByte> bytes) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!array) AtlThrow(E_OUTOFMEMORY);
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) {
    // The array is not yet the caller's, so it must be destroyed here before throwing.
    SafeArrayDestroy(array);
    AtlThrow(E_OUTOFMEMORY);
  }
  std::copy(bytes.begin(), bytes.end(), static_cast<ViByte*>(data));
  SafeArrayUnaccessData(array);
  return array;
}

std::vector<ViByte> BytesOf(SAFEARRAY* bytes) { return ElementsOf<ViByte>(bytes, VT_UI1); }

}  // namespace ivic
