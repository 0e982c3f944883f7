// How arrays cross the C boundary: readings into the caller's array by the array rule, bytes of the meter
// out of a SAFEARRAY, the caller's bytes into one. A negative size never lifts a limit.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "comrt/safearray.h"
#include "quvelle/vi_types.h"

namespace ivic {

// Copies at most capacity doubles of a one-dimensional array of doubles (null: none) into destination and
// sets *count to the number copied. VI_ERROR when the destination is null, the capacity negative or the
// array unreadable; *count is then 0 (or untouched for a null destination).
ViStatus CopyReadings(SAFEARRAY* readings, ViInt32 capacity, ViReal64* destination, ViInt32* count);

// A one-dimensional byte array holding the bytes; E_OUTOFMEMORY is thrown when it cannot be made.
SAFEARRAY* MakeByteArray(std::span<const ViByte> bytes);

// The bytes of a one-dimensional byte array (none for a null array); E_INVALIDARG is thrown when the
// array is not one.
std::vector<ViByte> BytesOf(SAFEARRAY* bytes);

}  // namespace ivic
