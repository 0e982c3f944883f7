// Formatted I/O 488: buffered text writes and whole-response reads over a session's IMessage.
#pragma once

#include "comrt/guid.h"
#include "comrt/types.h"

// The class factory of formatted I/O objects (created without an IO session), for the class table.
HRESULT GetFormattedIO488ClassObject(REFCLSID clsid, REFIID riid, void** ppv);
