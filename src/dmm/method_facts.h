// The driver's own columns of the method rows: the properties that the attribute cache answers in
// simulation (simulated_properties.def) and what the own-interface methods send to the meter
// (instrument_commands.def). Their rows name the method rows' tokens: a row that names no declared method
// fails to compile, and each entry point finds its facts at compile time.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

#include "com/instrument_command.h"
#include "com/method_descriptor.h"
#include "quvelle/quvelle_com.h"

struct SimulatedPropertyRow {
  std::string_view interfaceName;
  std::string_view property;
  SimulatedProperty facts;
};

struct InstrumentCommandRow {
  std::string_view interfaceName;
  std::string_view methodName;  // as declared: "get_Function"
  std::string_view member;      // as the call context names it: "Function"
  bool quotedWords;
  InstrumentCommand facts;
};

namespace method_facts_detail {

// Naming a declared method here is what checks a row's tokens.
template <auto DeclaredMethod>
inline constexpr bool kDeclared = true;

#define SIMULATED(Interface, Property, defaultValue) static_assert(kDeclared<&Interface::get_##Property>);
#include "dmm/simulated_properties.def"

#define COMMAND(Interface, Method, kind, command, reply, simulated) static_assert(kDeclared<&Interface::Method>);
#define PROPERTY(Interface, Property, words, putCommand, getQuery, getReply) \
  static_assert(kDeclared<&Interface::put_##Property> && kDeclared<&Interface::get_##Property>);
#include "dmm/instrument_commands.def"

// The member a call context names for a method: the method without a leading "get_" or "put_".
constexpr std::string_view MemberOf(std::string_view method) {
  return method.starts_with("get_") || method.starts_with("put_") ? method.substr(4) : method;
}

}  // namespace method_facts_detail

inline constexpr SimulatedPropertyRow kSimulatedProperties[] = {
// Whether the interface declares a setter of the property.
#define HAS_SETTER(Interface, Property) \
  ([]<class I>() { return requires { &I::put_##Property; }; }.template operator()<Interface>())
#define SIMULATED(Interface, Property, defaultValue) \
  {#Interface, #Property, {#Interface "." #Property, defaultValue, !HAS_SETTER(Interface, Property)}},
#include "dmm/simulated_properties.def"
#undef HAS_SETTER
};

inline constexpr InstrumentCommandRow kInstrumentCommands[] = {
#define PLAIN false
#define QUOTED true
#define COMMAND(Interface, Method, kind, command, reply, simulated) \
  {#Interface, #Method, #Method, false, {HookKind::kind, command, reply, simulated}},
#define PROPERTY(Interface, Property, words, putCommand, getQuery, getReply)                     \
  {#Interface, "put_" #Property, #Property, words, {HookKind::PropertyWrite, putCommand, "", 0}}, \
  {#Interface, "get_" #Property, #Property, words, {HookKind::PropertyQuery, getQuery, getReply, 0}},
#define MEASURED Measured
#define SEND Send
#define CONFIGURATION Configuration
#include "dmm/instrument_commands.def"
#undef MEASURED
#undef SEND
#undef CONFIGURATION
#undef PLAIN
#undef QUOTED
};

// A method has one row at most in each table.
constexpr bool EachMethodOnce() {
  for (size_t i = 0; i < std::size(kSimulatedProperties); ++i)
    for (size_t j = 0; j < i; ++j)
      if (kSimulatedProperties[i].interfaceName == kSimulatedProperties[j].interfaceName &&
          kSimulatedProperties[i].property == kSimulatedProperties[j].property)
        return false;
  for (size_t i = 0; i < std::size(kInstrumentCommands); ++i)
    for (size_t j = 0; j < i; ++j)
      if (kInstrumentCommands[i].interfaceName == kInstrumentCommands[j].interfaceName &&
          kInstrumentCommands[i].methodName == kInstrumentCommands[j].methodName)
        return false;
  return true;
}
static_assert(EachMethodOnce());

// The property of a method (its interface and method name as declared) that the cache answers in
// simulation; null for none.
consteval const SimulatedProperty* SimulatedPropertyOf(std::string_view interfaceName, std::string_view methodName) {
  for (const SimulatedPropertyRow& row : kSimulatedProperties)
    if (row.interfaceName == interfaceName && row.property == method_facts_detail::MemberOf(methodName))
      return &row.facts;
  return nullptr;
}

// The command of a method (its interface and method name as declared); null when it sends none.
consteval const InstrumentCommand* InstrumentCommandOf(std::string_view interfaceName, std::string_view methodName) {
  for (const InstrumentCommandRow& row : kInstrumentCommands)
    if (row.interfaceName == interfaceName && row.methodName == methodName) return &row.facts;
  return nullptr;
}
