// Adds the classes of this library to the process's class table when the library loads, so that
// CoCreateInstance finds them without a registration step.
#include <array>

#include "comrt/class_table.h"
#include "visa_com/formatted_io.h"
#include "visa_com/resource_manager.h"
#include "visa_com/visa_com.h"
#include "visa_com/visa_error.h"

namespace {

// A class factory that lives as long as the library: its reference count does not matter.
template <HRESULT (*Create)(REFIID, void**)>
class ClassFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = riid == IUnknown::iid || riid == IClassFactory::iid ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    return AtVisaBoundary([&] { return Create(riid, ppvObject); });
  }
  HRESULT LockServer(int32_t) override { return S_OK; }
};

ClassFactory<CreateResourceManager> resourceManagerFactory;
ClassFactory<CreateFormattedIO488> formattedIoFactory;

struct ComponentClass {
  CLSID clsid;
  IClassFactory* factory;
};
const std::array<ComponentClass, 3> kClasses{{
    {CLSID_ResourceManager, &resourceManagerFactory},
    {CLSID_ResourceManagerAlternate, &resourceManagerFactory},
    {CLSID_FormattedIO488, &formattedIoFactory},
}};

HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const ComponentClass& entry : kClasses)
    if (entry.clsid == clsid) return entry.factory->QueryInterface(riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

struct ClassRegistrar {
  ClassRegistrar() {
    try {
      for (const ComponentClass& entry : kClasses) CoAddClassEntry({entry.clsid, {}, {}, GetClassObject});
    } catch (...) {
      // Out of memory while loading: creation then reports the classes as not registered.
    }
  }
  ~ClassRegistrar() {
    for (const ComponentClass& entry : kClasses) CoRemoveClassEntry(entry.clsid);
  }
};
const ClassRegistrar registrar;

}  // namespace
