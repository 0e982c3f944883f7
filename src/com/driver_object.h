// CDriverObject<T>: the framework driver joined with the COM object root (reference count, object lock), the
// error-information support and the class information.
#pragma once

#include "comrt/class_info.h"
#include "comrt/object_root.h"
#include "comrt/support_error_info.h"
#include "core/driver.h"

template <class T>
class CDriverObject : public CDriver,
                public ISupportErrorInfoImpl<T>,
                public IProvideClassInfo2,
                public CComObjectRoot {
 public:
  // The type library cannot be loaded on this platform; the registered version is 1.1.
  HRESULT GetClassInfo(ITypeInfo** ppTI) override {
    if (!ppTI) return E_POINTER;
    *ppTI = nullptr;
    ITypeLib* library = nullptr;
    return LoadRegTypeLib(T::kTypeLibrary, 1, 1, 0, &library);
  }
  HRESULT GetGUID(DWORD dwGuidKind, GUID* pGUID) override { return GetGuidOfClassWithoutEvents(dwGuidKind, pGUID); }
};
