/*
 * Takes array arguments for the print and scan conversions. A print array is checked before its
 * data are locked, and a scan's new array reaches the target only once the old one is gone.
 */
#include "formatted_io/array_argument.h"

#include <algorithm>

HRESULT TakePrintCount(const FormatDirective& directive, FormatArgs& args, int32_t* count) {
  *count = -1;
  if (directive.count.source == SpecNumber::Source::Format) *count = directive.count.value;
  if (directive.count.source == SpecNumber::Source::Argument) return args.Take(count);
  return S_OK;
}

HRESULT LockSafeArrayArgument(FormatArgs& args, VARTYPE vt, SAFEARRAY** ppsa, void** data, int32_t* available) {
  SAFEARRAY* psa = nullptr;
  HRESULT hr = args.Take(&psa);
  if (FAILED(hr)) return hr;
  LONG lowerBound = -1;
  VARTYPE type = VT_EMPTY;
  if (!psa || SafeArrayGetDim(psa) != 1 || FAILED(SafeArrayGetLBound(psa, 1, &lowerBound)) || lowerBound != 0 ||
      FAILED(SafeArrayGetVartype(psa, &type)) || type != vt) {
    return E_INVALIDARG;
  }
  // The output pointer is set only after this lock succeeds, so CArrayArgument's destructor does
  // not unlock an array that was never locked.
  hr = SafeArrayAccessData(psa, data);
  if (FAILED(hr)) return hr;
  *ppsa = psa;
  *available = static_cast<int32_t>(std::min<ULONG>(SafeArrayElementCount(psa), INT32_MAX));
  return S_OK;
}

HRESULT TakeSafeArrayTarget(FormatArgs& args, SAFEARRAY*** target) {
  const HRESULT hr = args.Take(target);
  if (FAILED(hr)) return hr;
  return *target ? S_OK : E_INVALIDARG;
}

HRESULT ReplaceSafeArray(SAFEARRAY** target, SAFEARRAY* fresh) {
  if (*target) {
    const HRESULT hr = SafeArrayDestroy(*target);
    if (FAILED(hr)) {
      // This function owns fresh from the call on, so callers return the error without a clean-up.
      SafeArrayDestroy(fresh);
      return hr;
    }
  }
  *target = fresh;
  return S_OK;
}
