// The configuration store object (CLSID_IviConfigStore): finds and loads the store file.
#pragma once

#include "comrt/guid.h"
#include "comrt/types.h"

// The store's class factory, for the class table.
HRESULT GetConfigStoreClassObject(REFCLSID clsid, REFIID riid, void** ppv);
