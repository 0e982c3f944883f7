/*
 * Implements typed arrays of one or more dimensions in a single heap block, which own the strings,
 * interface references and variants stored in them. Callers give bounds and indices leftmost
 * first, while rgsabound keeps them in reverse, and the rightmost index varies fastest in memory.
 * Element access turns indices into a linear position, and copying and clearing then go by the
 * array's element type. A nonzero lock count makes destroying and resizing fail, so a pointer from
 * SafeArrayAccessData stays valid until it is given back.
 */
#include "comrt/safearray.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "comrt/variant.h"

namespace {

// Zero means that arrays of this type are not supported; SafeArrayCreate refuses them on that
// answer.
ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_UI1:
    case VT_I1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_R8:
    case VT_I8:
    case VT_UI8:
    case VT_DATE:
    case VT_CY:
      return 8;
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return sizeof(void*);
    case VT_VARIANT:
      return sizeof(VARIANT);
    default:
      return 0;
  }
}

void* ElementAt(const SAFEARRAY* psa, ULONG index) {
  return static_cast<char*>(psa->pvData) + size_t{index} * psa->cbElements;
}

// Releases what the elements [from, to) own.
void ClearElements(SAFEARRAY* psa, ULONG from, ULONG to) {
  // Strings and interface pointers are set to null once released, so clearing a slot again
  // releases nothing twice.
  for (ULONG i = from; i < to; ++i) {
    void* element = ElementAt(psa, i);
    switch (psa->vt) {
      case VT_BSTR:
        SysFreeString(*static_cast<BSTR*>(element));
        *static_cast<BSTR*>(element) = nullptr;
        break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        if (auto* unknown = *static_cast<IUnknown**>(element)) unknown->Release();
        *static_cast<IUnknown**>(element) = nullptr;
        break;
      case VT_VARIANT:
        VariantClear(static_cast<VARIANT*>(element));
        break;
      default:
        break;
    }
  }
}

// The linear index of the element at indices (leftmost first), or false when out of bounds.
bool LinearIndex(const SAFEARRAY* psa, const LONG* indices, ULONG* index) {
  // Each step scales the position by the next dimension's size. In a 2 by 3 array with lower
  // bounds 0, indices {1, 2} give 1 * 3 + 2 = 5, the last element.
  size_t linear = 0;
  for (USHORT d = 0; d < psa->cDims; ++d) {
    const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - 1 - d];
    // The subtraction is done in 64 bits because the distance between two LONG values may not fit
    // in one. With lower bound 1, index 0 gives -1 and is refused.
    const int64_t offset = int64_t{indices[d]} - bound.lLbound;
    if (offset < 0 || offset >= int64_t{bound.cElements}) return false;
    linear = linear * bound.cElements + static_cast<size_t>(offset);
  }
  *index = static_cast<ULONG>(linear);
  return true;
}

// Copies one element of type vt from src to dst, duplicating what it owns.
HRESULT CopyElement(VARTYPE vt, void* dst, const void* src, ULONG size) {
  // What dst held before is overwritten without being released, so callers pass a cleared slot, a
  // new one, or memory that owns nothing.
  switch (vt) {
    case VT_BSTR: {
      BSTR text = *static_cast<const BSTR*>(src);
      BSTR copy = nullptr;
      if (text) {
        // Copying by byte length keeps embedded nulls and odd lengths; a null string stays null.
        copy = SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text));
        if (!copy) return E_OUTOFMEMORY;
      }
      *static_cast<BSTR*>(dst) = copy;
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      IUnknown* unknown = *static_cast<IUnknown* const*>(src);
      if (unknown) unknown->AddRef();
      *static_cast<IUnknown**>(dst) = unknown;
      return S_OK;
    }
    case VT_VARIANT:
      // VariantCopy clears its destination first, so dst must be a valid empty variant even when
      // it arrives as uninitialized memory.
      VariantInit(static_cast<VARIANT*>(dst));
      return VariantCopy(static_cast<VARIANT*>(dst), static_cast<const VARIANT*>(src));
    default:
      std::memcpy(dst, src, size);
      return S_OK;
  }
}

}  // namespace

ULONG SafeArrayElementCount(const SAFEARRAY* psa) {
  if (!psa) return 0;
  // One dimension with no elements makes the whole count 0.
  uint64_t count = 1;
  for (USHORT d = 0; d < psa->cDims; ++d) count *= psa->rgsabound[d].cElements;
  return static_cast<ULONG>(count);
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, USHORT cDims, const SAFEARRAYBOUND* bounds) {
  const ULONG size = ElementSize(vt);
  if (size == 0 || cDims == 0 || cDims > kSafeArrayMaxDims || !bounds) return nullptr;
  uint64_t count = 1;
  for (USHORT d = 0; d < cDims; ++d) count *= bounds[d].cElements;
  if (count * size > UINT32_MAX) return nullptr;
  auto* psa = new (std::nothrow) SAFEARRAY{};
  if (!psa) return nullptr;
  psa->cDims = cDims;
  psa->cbElements = size;
  psa->vt = vt;
  // Reverses the caller's order: the leftmost dimension ends up last, at rgsabound[cDims - 1].
  for (USHORT d = 0; d < cDims; ++d) psa->rgsabound[cDims - 1 - d] = bounds[d];
  psa->cCapacity = static_cast<ULONG>(count);
  // Zeroed memory gives null strings, null interface pointers and empty variants, which can be
  // cleared at once. An empty array still gets room for one element, since calloc may answer a
  // zero size with null, which would look like a failure.
  psa->pvData = std::calloc(count ? count : 1, size);
  if (!psa->pvData) {
    delete psa;
    return nullptr;
  }
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  const SAFEARRAYBOUND bound{cElements, lLbound};
  return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  // The count comes from the bounds, not from cCapacity: spare slots own nothing, because
  // SafeArrayRedim clears the elements it cuts off.
  ClearElements(psa, 0, SafeArrayElementCount(psa));
  std::free(psa->pvData);
  delete psa;
  return S_OK;
}

USHORT SafeArrayGetDim(const SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

ULONG SafeArrayGetElemsize(const SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetLBound(const SAFEARRAY* psa, USHORT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  // Dimensions are numbered from 1, the leftmost, which is stored last.
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY* psa, USHORT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  // The upper bound is inclusive: lower bound 1 with 5 elements gives 5, and lower bound 0 with
  // none gives -1.
  const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - nDim];
  *plUbound = static_cast<LONG>(int64_t{bound.lLbound} + bound.cElements - 1);
  return S_OK;
}

HRESULT SafeArrayGetVartype(const SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  *pvt = psa->vt;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  // Locks nest: each successful call needs its own SafeArrayUnaccessData before the array can be
  // resized or destroyed.
  ++psa->cLocks;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* newBound) {
  if (!psa || !newBound) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  // Only the leftmost dimension changes. It varies slowest, so the elements that remain keep their
  // linear positions and nothing has to be moved within the block.
  SAFEARRAYBOUND& outer = psa->rgsabound[psa->cDims - 1];
  uint64_t inner = 1;
  for (USHORT d = 0; d + 1 < psa->cDims; ++d) inner *= psa->rgsabound[d].cElements;
  const uint64_t newCount = inner * newBound->cElements;
  if (newCount * psa->cbElements > UINT32_MAX) return E_OUTOFMEMORY;
  const ULONG oldCount = SafeArrayElementCount(psa);
  // Shrinking releases the cut-off elements but keeps the block. As cCapacity is at least the old
  // count, this never precedes the reallocation below, whose failure therefore leaves the array as
  // it was.
  if (newCount < oldCount) ClearElements(psa, static_cast<ULONG>(newCount), oldCount);
  if (newCount > psa->cCapacity) {
    // Doubling spares repeated small growth a reallocation each time: going from a capacity of 10
    // to 11 elements reserves 20. Where doubling would pass the 32-bit byte limit, only the needed
    // count is reserved.
    uint64_t capacity = std::max<uint64_t>(newCount, uint64_t{psa->cCapacity} * 2);
    if (capacity * psa->cbElements > UINT32_MAX) capacity = newCount;
    void* data = std::realloc(psa->pvData, static_cast<size_t>(capacity) * psa->cbElements);
    if (!data) return E_OUTOFMEMORY;
    psa->pvData = data;
    psa->cCapacity = static_cast<ULONG>(capacity);
  }
  // Slots past the old count may hold bytes from before an earlier shrink or from realloc, so they
  // are zeroed to start out as in a new array.
  if (newCount > oldCount)
    std::memset(ElementAt(psa, oldCount), 0, static_cast<size_t>(newCount - oldCount) * psa->cbElements);
  outer = *newBound;
  return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* indices, const void* pv) {
  if (!psa || !indices || !pv) return E_INVALIDARG;
  ULONG index;
  if (!LinearIndex(psa, indices, &index)) return DISP_E_BADINDEX;
  void* element = ElementAt(psa, index);
  if (psa->vt == VT_BSTR) {
    // The caller passes the BSTR itself, not its address.
    BSTR source = static_cast<BSTR>(const_cast<void*>(pv));
    // The copy is made before the old string is freed, so a failed allocation keeps the element,
    // and an element's own string can be stored back into it.
    BSTR copy = SysAllocStringByteLen(reinterpret_cast<const char*>(source), SysStringByteLen(source));
    if (!copy) return E_OUTOFMEMORY;
    ClearElements(psa, index, index + 1);
    *static_cast<BSTR*>(element) = copy;
    return S_OK;
  }
  if (psa->vt == VT_UNKNOWN || psa->vt == VT_DISPATCH) {
    auto* unknown = static_cast<IUnknown*>(const_cast<void*>(pv));
    // Taking the new reference first keeps the object alive when the slot already holds the last
    // reference to it.
    unknown->AddRef();
    ClearElements(psa, index, index + 1);
    *static_cast<IUnknown**>(element) = unknown;
    return S_OK;
  }
  ClearElements(psa, index, index + 1);
  return CopyElement(psa->vt, element, pv, psa->cbElements);
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* indices, void* pv) {
  if (!psa || !indices || !pv) return E_INVALIDARG;
  ULONG index;
  if (!LinearIndex(psa, indices, &index)) return DISP_E_BADINDEX;
  // The caller gets its own string copy, reference or variant and must release it. Whatever pv
  // held before is overwritten, not freed.
  return CopyElement(psa->vt, pv, ElementAt(psa, index), psa->cbElements);
}

HRESULT SafeArrayCopy(const SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return S_OK;
  SAFEARRAYBOUND bounds[kSafeArrayMaxDims];
  // Turns the stored order back to leftmost first, since SafeArrayCreate reverses it again.
  for (USHORT d = 0; d < psa->cDims; ++d) bounds[d] = psa->rgsabound[psa->cDims - 1 - d];
  SAFEARRAY* copy = SafeArrayCreate(psa->vt, psa->cDims, bounds);
  if (!copy) return E_OUTOFMEMORY;
  const ULONG count = SafeArrayElementCount(psa);
  for (ULONG i = 0; i < count; ++i) {
    const HRESULT hr = CopyElement(psa->vt, ElementAt(copy, i), ElementAt(psa, i), psa->cbElements);
    if (FAILED(hr)) {
      // Elements not yet reached are still zero, so destroying the partial copy releases just what
      // was duplicated.
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *ppsaOut = copy;
  return S_OK;
}
