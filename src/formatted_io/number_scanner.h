// The number readers of the scan side: integer text ("d", "i", "o", "u", "x"), decimal text (NR1, NR2,
// NR3 of the real conversions and "@1" to "@3") and the IEEE 488.2 radix forms "#H", "#Q", "#B". Each
// returns the reader's status (MoreDataStatus or S_OK) on success; text that is not a number of the
// expected form, or a number beyond the target's range, gives E_UNEXPECTED. The byte that ends a number
// is given back to the response.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "comrt/types.h"
#include "formatted_io/scan_reader.h"

struct NumberScanSpec {
  char radix = 0;         // "@" letter, 0 when none
  char conversion = 'd';  // "x" reads hexadecimal, "o" octal, any other letter decimal
  int32_t width = -1;     // bytes of the number at most (leading white space not counted); -1: no limit
};

// T: uint8_t, int16_t, int32_t, int64_t.
template <class T>
HRESULT ScanIntegerValue(CScanReader& reader, const NumberScanSpec& spec, T* value);
// T: uint8_t, int16_t, int32_t, int64_t, float, double. An integer target keeps the integer part.
template <class T>
HRESULT ScanDecimalValue(CScanReader& reader, const NumberScanSpec& spec, T* value);
// A real read straight from buffered bytes, without a read call per byte: taken only when the number lies
// wholly among them, within the width, and a byte that cannot continue it follows there (or, with
// bytesEndResponse, the bytes end there). Then the text and value are those of the decimal reader
// (from_chars and strtod both round correctly). The bytes taken, leading white space included; 0 when
// not taken.
size_t ParseBufferedReal(std::string_view bytes, int32_t width, double* value, bool bytesEndResponse = false);
// A real read as double, stored into a real target: E_UNEXPECTED when a float cannot hold it.
template <class T>
HRESULT StoreReal(double parsed, T* value);
// Text to value with the target's range check: strtod (radix 10) or strtoll; E_UNEXPECTED when nothing
// converts or the value is out of range (the 64-bit extremes included, as the C library saturates there).
template <class T>
HRESULT ParseValue(std::string_view text, int radix, T* value);
