// The process's class table: what the registry's CLSID and ProgID keys tell on the platform, and where
// CoCreateInstance finds a class. Components add their classes when they load, so no registration step is
// needed before a class can be created.
#pragma once

#include <cstddef>
#include <string>

#include "comrt/unknown.h"

struct IClassFactory : IUnknown {
  static constexpr IID iid = MakeGuid("00000001-0000-0000-C000-000000000046");
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT LockServer(int32_t fLock) = 0;

 protected:
  ~IClassFactory() = default;
};

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_ALL = 0x17;

// One class: its ids and the component's DllGetClassObject for it.
struct ClassEntry {
  CLSID clsid;
  std::u16string progId;                    // versioned, e.g. u"Quvelle.Quvelle.1"; may be empty
  std::u16string versionIndependentProgId;  // may be empty
  HRESULT (*getClassObject)(REFCLSID clsid, REFIID riid, void** ppv);
};

// Adds or replaces the class.
void CoAddClassEntry(const ClassEntry& entry);
// Removes the class; false when it was not there.
bool CoRemoveClassEntry(REFCLSID clsid);

// The versioned ProgID as a CoTaskMemAlloc'd string; REGDB_E_CLASSNOTREG when the class has none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
// Either ProgID form; a ProgID the table does not know is looked up in the registry.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* pclsid);
// A class the table does not know is looked up in the registry and its library loaded (registered_server.h).
HRESULT CoGetClassObject(REFCLSID clsid, DWORD dwClsContext, void* pvReserved, REFIID riid, void** ppv);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);

void* CoTaskMemAlloc(size_t cb);
void CoTaskMemFree(void* pv);
