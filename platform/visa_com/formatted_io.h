// Formatted I/O 488: buffered text writes and whole-response reads over a session's IMessage.
#pragma once

#include "comrt/guid.h"
#include "comrt/types.h"

// A new formatted I/O object without an IO session; *ppv receives its riid face.
HRESULT CreateFormattedIO488(REFIID riid, void** ppv);
