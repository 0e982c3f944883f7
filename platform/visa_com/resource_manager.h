// The global resource manager: opens sessions by resource name.
#pragma once

#include "com/guid.h"
#include "com/types.h"

// A new resource manager; *ppv receives its riid face.
HRESULT CreateResourceManager(REFIID riid, void** ppv);
