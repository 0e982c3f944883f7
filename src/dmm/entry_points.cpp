// The entry points, generated from the method table: each runs the method frame around its
// implementation, which is, in this order of choice, the framework's IVI inherent operation of the same
// name, a hand-written operation of the driver class (Interface_Method), or the driver class's default
// (child getter, own-interface hook kind, or not implemented).
#include "dmm/entry_points.h"

#include "com/method_frame.h"
#include "dmm/instrument_commands.h"
#include "dmm/quvelle.h"
#include "dmm/simulated_properties.h"

namespace {

// The descriptor of a method with the rows of the driver's tables that belong to it.
CMethodDescriptor Describe(REFIID iid, const char* interfaceName, const char* methodName, const char* argumentNames,
                           unsigned flags) {
  CMethodDescriptor method(iid, interfaceName, methodName, argumentNames, flags, nullptr, nullptr);
  method.m_pSimulated = FindSimulatedProperty(method.m_context.m_strQualifiedName);
  method.m_pCommand = FindInstrumentCommand(interfaceName, methodName);
  return method;
}

template <class Interface>
constexpr bool IsInherent() {
  return std::is_same_v<Interface, IIviDriver> || std::is_same_v<Interface, IIviDriverOperation> ||
         std::is_same_v<Interface, IIviDriverIdentity> || std::is_same_v<Interface, IIviComponentIdentity> ||
         std::is_same_v<Interface, IIviDriverUtility>;
}

}  // namespace

using quvelle::EXEMPT;
using quvelle::INPUT_BY_REFERENCE;

#define QUVELLE_METHOD(Interface, Method, Flags, Params, Args)                                     \
  HRESULT entry::Interface##_##Method::operator() Params const {                                   \
    static const CMethodDescriptor method = Describe(Interface::iid, #Interface, #Method, #Args, Flags); \
    auto implementation = [&](auto* d) -> HRESULT {                                                \
      if constexpr (IsInherent<Interface>() && requires { d->CDriver::Method Args; })              \
        return d->CDriver::Method Args;                                                            \
      else if constexpr (requires { d->Interface##_##Method Args; })                               \
        return d->Interface##_##Method Args;                                                       \
      else                                                                                         \
        return d->DefaultImplementation(method) Args;                                              \
    };                                                                                             \
    return MethodFrame<Quvelle, decltype(implementation)>{driver, method, implementation} Args;    \
  }
#include "quvelle/quvelle_methods.def"
