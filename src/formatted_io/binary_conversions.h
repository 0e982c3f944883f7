// The binary conversions: IEEE 488.2 arbitrary blocks ("b" definite and "B" indefinite on the print side,
// "b" reads both on the scan side) and raw binary without header ("y").
//
// Element type by size letter: none BYTE, "h" 16-bit, "l" 32-bit, "I" 64-bit integers, "z" float, "Z"
// double (the last two not for raw binary; in "!ol" the "l" is the byte order). The array is a pointer
// with a count, or a SAFEARRAY ("$S"). Blocks travel swapped (big-endian) while the buffer's swap flag is
// set, raw binary unless "!ol" asks for the host's little-endian order. A definite header can state at
// most 999999999 bytes: a longer block is refused with E_INVALIDARG. On the scan side the header is
// validated (block_header.h), a "#" count pointer receives the elements stored, elements beyond the array
// and bytes of an incomplete element are read and dropped, never stored.
#pragma once

#include "comrt/types.h"
#include "formatted_io/conversion_context.h"
#include "formatted_io/format_token.h"

HRESULT PrintDefiniteBlock(CConversionContext& ctx, const FormatToken& token);
HRESULT PrintIndefiniteBlock(CConversionContext& ctx, const FormatToken& token);
HRESULT PrintRawBinary(CConversionContext& ctx, const FormatToken& token);
HRESULT ScanBinaryBlock(CConversionContext& ctx, const FormatToken& token);
HRESULT ScanRawBinary(CConversionContext& ctx, const FormatToken& token);
