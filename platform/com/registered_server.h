// Classes that the process has not loaded, found in the registry as the platform's run time finds them:
// the class's InprocServer32 key names its library, which is loaded and asked through its
// DllGetClassObject. A failure other than an unknown class leaves an error object that says why.
#pragma once

#include "comrt/guid.h"

// REGDB_E_CLASSNOTREG when the registry does not know the class.
HRESULT GetRegisteredClassObject(REFCLSID clsid, REFIID riid, void** ppv);
// The class of a ProgID under its CLSID key; CO_E_CLASSSTRING when the registry does not know it.
HRESULT CLSIDFromRegisteredProgID(LPCOLESTR progId, CLSID* pclsid);
