// SAFEARRAY: typed arrays with bounds, as they cross COM interfaces (the driver uses one dimension).
#pragma once

#include "comrt/types.h"

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

inline constexpr USHORT kSafeArrayMaxDims = 8;

struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  VARTYPE vt;
  ULONG cCapacity;  // elements allocated: Redim grows amortised
  SAFEARRAYBOUND rgsabound[kSafeArrayMaxDims];  // rgsabound[0] is the rightmost (fastest) dimension
};

// Element types: VT_UI1, VT_I1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_R4, VT_R8, VT_I8, VT_UI8,
// VT_BOOL, VT_ERROR, VT_BSTR, VT_VARIANT, VT_UNKNOWN, VT_DISPATCH. Bounds are given leftmost first.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, USHORT cDims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
USHORT SafeArrayGetDim(const SAFEARRAY* psa);
ULONG SafeArrayGetElemsize(const SAFEARRAY* psa);
// nDim counts from 1 (leftmost).
HRESULT SafeArrayGetLBound(const SAFEARRAY* psa, USHORT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(const SAFEARRAY* psa, USHORT nDim, LONG* plUbound);
HRESULT SafeArrayGetVartype(const SAFEARRAY* psa, VARTYPE* pvt);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
// Changes the count of the leftmost dimension; refused while the array is locked.
HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* newBound);
// Copies one element in (owned types are copied) or out (the caller owns the copy).
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* indices, const void* pv);
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* indices, void* pv);
HRESULT SafeArrayCopy(const SAFEARRAY* psa, SAFEARRAY** ppsaOut);
// Elements in all dimensions.
ULONG SafeArrayElementCount(const SAFEARRAY* psa);
