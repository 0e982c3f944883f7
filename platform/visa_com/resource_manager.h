// The global resource manager: opens sessions by resource name.
#pragma once

#include "comrt/guid.h"
#include "comrt/types.h"

// A new resource manager; *ppv receives its riid face.
HRESULT CreateResourceManager(REFIID riid, void** ppv);
