// The global resource manager: opens sessions by resource name.
#pragma once

#include "comrt/guid.h"
#include "comrt/types.h"

// The resource manager's class factory, for the class table.
HRESULT GetResourceManagerClassObject(REFCLSID clsid, REFIID riid, void** ppv);
