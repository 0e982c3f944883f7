/*
 * Gives the fixed answers for absent type information: a non-null out parameter is cleared before
 * the failure status is returned.
 */
#include "comrt/class_info.h"

HRESULT LoadRegTypeLib(REFGUID, USHORT, USHORT, LCID, ITypeLib** pptlib) {
  if (!pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  return TYPE_E_LIBNOTREGISTERED;
}

HRESULT GetGuidOfClassWithoutEvents(DWORD dwGuidKind, GUID* pGUID) {
  if (!pGUID) return E_POINTER;
  *pGUID = GUID_NULL;
  return dwGuidKind == GUIDKIND_DEFAULT_SOURCE_DISP_IID ? E_FAIL : E_INVALIDARG;
}
