// Interface maps: the static table of a COM class that QueryInterface walks in order. A class T lists its
// entries in `static std::span<const InterfaceMapEntry<T>> GetInterfaceMap()`; the first entry's pointer
// is the object's identity, the one IUnknown gets. The map is the same on every call: the order that
// lookups search is made from it once per class.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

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

namespace interface_map_detail {

// The positions of a map's entries ordered by the first word of their IID (map order among equal words),
// so that a lookup searches instead of walking the whole map.
template <class T>
std::vector<uint16_t> OrderByFirstWord(std::span<const InterfaceMapEntry<T>> map) {
  std::vector<uint16_t> order(map.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint16_t>(i);
  std::stable_sort(order.begin(), order.end(),
                   [map](uint16_t a, uint16_t b) { return map[a].iid.Data1 < map[b].iid.Data1; });
  return order;
}

}  // namespace interface_map_detail

// The first entry that answers riid, with a reference added; IUnknown gets the first entry.
template <class T>
HRESULT QueryInterfaceFromMap(T* object, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  const std::span<const InterfaceMapEntry<T>> map = T::GetInterfaceMap();
  if (map.empty()) return E_NOINTERFACE;
  const InterfaceMapEntry<T>* found = riid == IUnknown::iid ? &map.front() : nullptr;
  if (!found) {
    static const std::vector<uint16_t> order = interface_map_detail::OrderByFirstWord(map);
    auto position = std::lower_bound(order.begin(), order.end(), riid.Data1,
                                     [map](uint16_t p, uint32_t word) { return map[p].iid.Data1 < word; });
    for (; !found && position != order.end() && map[*position].iid.Data1 == riid.Data1; ++position)
      if (map[*position].iid == riid) found = &map[*position];
  }
  if (!found) return E_NOINTERFACE;
  IUnknown* face = found->cast(object);
  face->AddRef();
  *ppv = face;
  return S_OK;
}
