// Class information: the interfaces through which a client asks an object for its coclass's type
// information. Type libraries cannot be registered on this platform, so loading one always fails and the
// type information stays opaque.
#pragma once

#include "comrt/unknown.h"

struct ITypeInfo;
struct ITypeLib;
using LCID = DWORD;

struct IProvideClassInfo : IUnknown {
  static constexpr IID iid = MakeGuid("B196B283-BAB4-101A-B69C-00AA00341D07");
  virtual HRESULT GetClassInfo(ITypeInfo** ppTI) = 0;

 protected:
  ~IProvideClassInfo() = default;
};

inline constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

struct IProvideClassInfo2 : IProvideClassInfo {
  static constexpr IID iid = MakeGuid("A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851");
  virtual HRESULT GetGUID(DWORD dwGuidKind, GUID* pGUID) = 0;

 protected:
  ~IProvideClassInfo2() = default;
};

// Always TYPE_E_LIBNOTREGISTERED with *pptlib null (E_INVALIDARG for a null pptlib).
HRESULT LoadRegTypeLib(REFGUID rguid, USHORT wVerMajor, USHORT wVerMinor, LCID lcid, ITypeLib** pptlib);

// IProvideClassInfo2::GetGUID of a class without an event source: E_POINTER for a null pGUID; otherwise
// *pGUID becomes GUID_NULL and the status is E_FAIL for the default event source, E_INVALIDARG for any
// other kind.
HRESULT GetGuidOfClassWithoutEvents(DWORD dwGuidKind, GUID* pGUID);
