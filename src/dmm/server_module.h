// The library's entry points as an in-process COM server: the COM run time creates the Quvelle class
// through DllGetClassObject and asks DllCanUnloadNow before unloading; an installer registers the library
// with DllRegisterServer, or DllInstall(TRUE, "user") for the calling user alone, and removes it with
// DllUnregisterServer or DllInstall(FALSE, ...).
#pragma once

#include "comrt/guid.h"

extern "C" {
HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
HRESULT DllCanUnloadNow();
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
HRESULT DllInstall(int32_t bInstall, LPCOLESTR pszCmdLine);
}
