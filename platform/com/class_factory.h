// The class factory of a COM class T (object.h): one object for the life of the process, reached through
// GetClassObject<T>, which fits ClassEntry::getClassObject and a library's DllGetClassObject.
#pragma once

#include "comrt/class_table.h"
#include "comrt/object.h"

template <class T>
class CComClassFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IUnknown::iid && riid != IClassFactory::iid) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // The factory outlives every client, so its references are not counted.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    return CreateComObject<T>(pUnkOuter, riid, ppvObject);
  }
  HRESULT LockServer(int32_t fLock) override {
    if (fLock)
      T::GetModule().Lock();
    else
      T::GetModule().Unlock();
    return S_OK;
  }
};

// T's factory, built on the first request, asked for riid.
template <class T>
HRESULT GetClassObject(REFCLSID, REFIID riid, void** ppv) {
  static CComClassFactory<T> factory;
  return factory.QueryInterface(riid, ppv);
}
