// The interface adapters: for every interface, a class that implements its slots (its base's slots
// included) by handing the call to the method's entry point on the driver object T. Adapters of
// different interfaces never share a slot implementation, so two methods of the same signature in two
// interfaces reach their own entry points; an inherited method reaches the entry point of the interface
// that declares it.
#pragma once

#include "dmm/entry_points.h"

namespace adapter_detail {

// SlotsOf<I>::apply<Top, T> derives from Top and implements I's own slots.
template <class Interface>
struct SlotsOf;

template <>
struct SlotsOf<IUnknown> {
  template <class Top, class T>
  using apply = Top;
};

#define QUVELLE_INTERFACE(Name, Base, Category, Iid) \
  template <class Top, class T>                      \
  class Slots_##Name : public Top {                  \
   public:
#define QUVELLE_METHOD(Interface, Method, Flags, Params, Args) \
  HRESULT Method Params override { return entry::Interface##_##Method{static_cast<T*>(this)} Args; }
#define QUVELLE_INTERFACE_END(Name)     \
  }                                     \
  ;                                     \
  template <>                           \
  struct SlotsOf<Name> {                \
    using Base = Name::BaseInterface;   \
    template <class Top, class T>       \
    using apply = Slots_##Name<Top, T>; \
  };
#include "quvelle/quvelle_methods.def"

}  // namespace adapter_detail

// The adapter of Interface on the driver object T: the interface with its base's slots and its own.
template <class Interface, class T>
using InterfaceAdapter = typename adapter_detail::SlotsOf<Interface>::template apply<
    typename adapter_detail::SlotsOf<typename adapter_detail::SlotsOf<Interface>::Base>::template apply<Interface, T>,
    T>;
