// Per-thread COM start-up: each thread joins the multithreaded apartment or a single-threaded one of its
// own, and counts its initializations. Objects are never marshaled here: every object is used directly
// from any thread, so the apartment is bookkeeping that callers can rely on, not a boundary.
#pragma once

#include "comrt/types.h"

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
inline constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

enum APTTYPE : int32_t { APTTYPE_STA = 0, APTTYPE_MTA = 1 };
enum APTTYPEQUALIFIER : int32_t { APTTYPEQUALIFIER_NONE = 0 };

// S_OK when the thread enters an apartment, S_FALSE when it is already in one of the same kind (each call
// counts and needs its CoUninitialize), RPC_E_CHANGED_MODE when it is in the other kind (nothing counted).
// A reserved pointer or an unknown flag gives E_INVALIDARG.
HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);
// Undoes one counted initialization; the last one takes the thread out of its apartment. A call without a
// matching initialization does nothing.
void CoUninitialize();
// The calling thread's apartment; CO_E_NOTINITIALIZED when it is in none.
HRESULT CoGetApartmentType(APTTYPE* pAptType, APTTYPEQUALIFIER* pAptQualifier);
