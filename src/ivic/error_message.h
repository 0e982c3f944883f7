// The text of a status for a caller that has no session: the work of the exported error_message function.
#pragma once

#include "quvelle/vi_types.h"

// The caller's buffer must hold this many bytes.
inline constexpr ViInt32 kErrorMessageBufferSize = 256;

// Copies the status's text (inserts unfilled; empty for a status without one) into buffer under the C
// interface's copy rule with a size of kErrorMessageBufferSize: 0 when it fits, which every text does; the
// size the text needs for a null buffer. Uses no session and makes no COM call.
ViStatus CopyErrorMessage(ViStatus status, ViChar* buffer);
