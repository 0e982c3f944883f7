/*
 * Keeps a per-thread count and kind of COM initializations, which CoInitializeEx raises,
 * CoUninitialize lowers and CoGetApartmentType reports. The state is thread_local, so no lock is
 * needed and one thread's calls do not alter another's.
 */
#include "comrt/apartment.h"

namespace {

struct ThreadApartment {
  ULONG initializations = 0;  // 0: the thread is in no apartment
  APTTYPE kind = APTTYPE_MTA;
};

thread_local ThreadApartment t_apartment;

constexpr DWORD kKnownFlags =
    COINIT_MULTITHREADED | COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

}  // namespace

HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit) {
  if (pvReserved || (dwCoInit & ~kKnownFlags) != 0) return E_INVALIDARG;
  // Only the apartment-threaded bit picks the kind; the other accepted flags have no effect, so
  // 0x6 gives APTTYPE_STA and 0x4 gives APTTYPE_MTA.
  const APTTYPE kind = (dwCoInit & COINIT_APARTMENTTHREADED) != 0 ? APTTYPE_STA : APTTYPE_MTA;
  ThreadApartment& apartment = t_apartment;
  if (apartment.initializations == 0) {
    apartment = {1, kind};
    return S_OK;
  }
  if (apartment.kind != kind) return RPC_E_CHANGED_MODE;
  ++apartment.initializations;
  return S_FALSE;
}

void CoUninitialize() {
  ThreadApartment& apartment = t_apartment;
  if (apartment.initializations > 0) --apartment.initializations;
}

HRESULT CoGetApartmentType(APTTYPE* pAptType, APTTYPEQUALIFIER* pAptQualifier) {
  if (!pAptType || !pAptQualifier) return E_INVALIDARG;
  const ThreadApartment& apartment = t_apartment;
  if (apartment.initializations == 0) return CO_E_NOTINITIALIZED;
  *pAptType = apartment.kind;
  *pAptQualifier = APTTYPEQUALIFIER_NONE;
  return S_OK;
}
