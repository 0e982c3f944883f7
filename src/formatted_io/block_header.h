// The header of an IEEE 488.2 arbitrary block: "#", one digit n, then for n of 1 to 9 the n decimal digits
// of the payload's byte length (a definite block); for n = 0 the payload runs to the end of the message (an
// indefinite block). The header comes from the instrument and is outside input: only digits are accepted,
// so no sign, blank or other byte can turn a length negative or read on past the digits announced, and
// nine digits never exceed 999999999 bytes. The length is never an allocation size.
#pragma once

#include <cstdint>

#include "comrt/types.h"
#include "formatted_io/io_buffer.h"

struct BlockHeader {
  bool definite = false;
  LONG length = 0;  // payload bytes of a definite block
};

// Reads a header from the current response. With seek, the bytes before the first "#" are dropped;
// without, the first byte must be the "#" (no white space is skipped). E_UNEXPECTED for a header that is
// not one (the bytes read stay consumed), else MoreDataStatus when data follow (always for a definite
// block of at least one byte, whose bytes are data whatever they are), S_OK when the response ended with
// the header.
HRESULT ReadBlockHeader(IIoBuffer* buffer, bool seek, BlockHeader* header);
