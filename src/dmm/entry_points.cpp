// The entry points, generated from the method table: each runs the method frame around its
// implementation, which is, in this order of choice, the framework's IVI inherent operation of the same
// name, a hand-written operation of the driver class (Interface_Method), or the driver class's default
// (child getter, own-interface hook kind, or not implemented).
#include "dmm/entry_points.h"

#include "com/method_frame.h"
#include "dmm/method_facts.h"
#include "dmm/quvelle.h"

using quvelle::DIRECT_IO;
using quvelle::EXEMPT;
using quvelle::INPUT_BY_REFERENCE;

#define QUVELLE_METHOD(Interface, Method, Flags, Params, Args)                                     \
  HRESULT entry::Interface##_##Method::operator() Params const {                                   \
    static const CMethodDescriptor method(Interface::iid, #Interface, #Method, #Args, Flags,       \
                                          SimulatedPropertyOf(#Interface, #Method),                \
                                          InstrumentCommandOf(#Interface, #Method));               \
    auto implementation = [&](auto* d) -> HRESULT {                                                \
      if constexpr (Interface::category == quvelle::InterfaceCategory::INHERENT &&                 \
                    requires { d->CDriver::Method Args; })                                         \
        return d->CDriver::Method Args;                                                            \
      else if constexpr (requires { d->Interface##_##Method Args; })                               \
        return d->Interface##_##Method Args;                                                       \
      else                                                                                         \
        return d->DefaultImplementation(method) Args;                                              \
    };                                                                                             \
    return MethodFrame<Quvelle, decltype(implementation)>{driver, method, implementation} Args;    \
  }
#include "quvelle/quvelle_methods.def"
