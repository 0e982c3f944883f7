// The order of the driver class's interface map, computed from the method table's interface rows: the
// interfaces in table order, except that a base interface comes right after the first interface derived
// from it and is answered by that interface's adapter (IIviDriver after IQuvelle, IIviComponentIdentity
// after IIviDriverIdentity), so that both give the same pointer.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "quvelle/quvelle_com.h"

namespace interface_order {

using quvelle::kInterfaceRows;
inline constexpr size_t kCount = std::size(kInterfaceRows);

constexpr int IndexOf(std::string_view name) {
  for (size_t index = 0; index < kCount; ++index)
    if (kInterfaceRows[index].name == name) return static_cast<int>(index);
  return -1;
}

// The first interface of the table derived from the one at index; -1 when none is.
constexpr int FirstDerivedFrom(int index) {
  for (size_t derived = 0; derived < kCount; ++derived)
    if (IndexOf(kInterfaceRows[derived].base) == index) return static_cast<int>(derived);
  return -1;
}

// A base interface is answered by the adapter of the first interface derived from it (IIviDriver by
// IQuvelle's), so that both give the same pointer.
constexpr int AnsweringIndex(int index) {
  const int derived = FirstDerivedFrom(index);
  return derived < 0 ? index : derived;
}

// The interfaces in table order, a base interface right after the first interface derived from it.
constexpr std::array<int, kCount> MapOrder() {
  std::array<int, kCount> order{};
  size_t next = 0;
  for (int index = 0; index < static_cast<int>(kCount); ++index) {
    if (FirstDerivedFrom(index) >= 0) continue;
    order[next++] = index;
    const int base = IndexOf(kInterfaceRows[index].base);
    if (base >= 0 && FirstDerivedFrom(base) == index) order[next++] = base;
  }
  return order;
}

constexpr bool ListsEveryInterfaceOnce(const std::array<int, kCount>& order) {
  for (size_t index = 0; index < kCount; ++index)
    if (std::count(order.begin(), order.end(), static_cast<int>(index)) != 1) return false;
  return true;
}
static_assert(ListsEveryInterfaceOnce(MapOrder()));

template <int Index>
struct InterfaceAt;
#define QUVELLE_INTERFACE(Name, Base, Category, Iid) \
  template <>                                        \
  struct InterfaceAt<IndexOf(#Name)> {               \
    using type = Name;                               \
  };
#include "quvelle/quvelle_methods.def"

// The interface whose adapter answers the interface at Index.
template <int Index>
using AnsweringInterface = typename InterfaceAt<AnsweringIndex(Index)>::type;

}  // namespace interface_order
