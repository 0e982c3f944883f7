// Interface maps: the static table of a COM class that QueryInterface walks in order. A class T lists its
// entries in `static std::span<const InterfaceMapEntry<T>> GetInterfaceMap()`; the first entry's pointer
// is the object's identity, the one IUnknown gets.
#pragma once

#include <span>

#include "comrt/unknown.h"

template <class T>
struct InterfaceMapEntry {
  IID iid;
  IUnknown* (*cast)(T* object);  // the base of the object that answers iid
};

// The entry that answers I::iid with the object's Via base (a base derived from I; by default I itself).
template <class T, class I, class Via = I>
constexpr InterfaceMapEntry<T> InterfaceEntry() {
  return {I::iid, [](T* object) -> IUnknown* { return static_cast<I*>(static_cast<Via*>(object)); }};
}

// The first entry that answers riid, with a reference added; IUnknown gets the first entry.
template <class T>
HRESULT QueryInterfaceFromMap(T* object, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  const auto map = T::GetInterfaceMap();
  const bool unknown = riid == IUnknown::iid;
  for (const auto& entry : map) {
    if (unknown || entry.iid == riid) {
      IUnknown* found = entry.cast(object);
      found->AddRef();
      *ppv = found;
      return S_OK;
    }
  }
  return E_NOINTERFACE;
}
