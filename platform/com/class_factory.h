// The class factory of a COM class T (object.h): one object for the life of the process, reached through
// GetClassObject<T>, which fits ClassEntry::getClassObject and a library's DllGetClassObject.
#pragma once

#include <atomic>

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
    AddRef();
    return S_OK;
  }
  // The factory outlives every client, but every reference a client holds keeps the library loaded.
  ULONG AddRef() override {
    T::GetModule().Lock();
    return ++m_clientReferences + 1;
  }
  ULONG Release() override {
    T::GetModule().Unlock();
    return --m_clientReferences + 1;
  }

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

 private:
  std::atomic<ULONG> m_clientReferences{0};
};

// T's factory, built on the first request, asked for riid.
template <class T>
HRESULT GetClassObject(REFCLSID, REFIID riid, void** ppv) {
  static CComClassFactory<T> factory;
  return factory.QueryInterface(riid, ppv);
}
