// The C interface's rule for copying a text into a caller's buffer of a given size.
#pragma once

#include <string_view>

#include "quvelle/vi_types.h"

// With L the text's length: a null buffer or a size of 0 writes nothing and returns L + 1; a negative
// size, or one of L + 1 or more, writes the whole text and its zero and returns 0; a size from 1 to L
// writes size - 1 bytes and a zero and returns L + 1. A text whose L + 1 a ViStatus cannot hold gives
// VI_ERROR and writes nothing.
ViStatus CopyToViString(std::string_view text, ViInt32 bufferSize, ViChar* buffer);
