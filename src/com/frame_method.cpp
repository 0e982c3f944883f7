/*
 * Builds a frame method's static data from its names. The qualified name finds the simulated
 * property, and the interface and method names find the instrument command.
 */
#include "com/frame_method.h"

#include <string_view>

#include "core/text_util.h"

namespace {

const SimulatedProperty kSimulatedProperties[] = {
#define SIMULATED(key, defaultValue, readOnly) {key, defaultValue, readOnly},
#include "com/simulated_properties.def"
};

const SimulatedProperty* FindSimulatedProperty(std::string_view key) {
  for (const SimulatedProperty& property : kSimulatedProperties)
    if (key == property.key) return &property;
  // Null is a normal result: the method has no row in the simulated table.
  return nullptr;
}

std::vector<std::string> SplitArgumentNames(std::string_view list) {
  std::vector<std::string> names;
  // Drops the outer parentheses, so "()" leaves an empty list and yields no names.
  if (list.size() >= 2 && list.front() == '(' && list.back() == ')') list = list.substr(1, list.size() - 2);
  while (!list.empty()) {
    const size_t comma = list.find(',');
    names.push_back(Trim(list.substr(0, comma)));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return names;
}

}  // namespace

// Members initialize in declaration order, so m_context must be declared before m_pSimulated and
// m_pCommand, whose lookups read its names.
CFrameMethod::CFrameMethod(REFIID iid, const char* interfaceName, const char* methodName, const char* argumentNames,
                           unsigned flags)
    : m_context(iid, interfaceName, methodName),
      m_parameterNames(SplitArgumentNames(argumentNames)),
      m_flags(flags),
      m_pSimulated(FindSimulatedProperty(m_context.m_strQualifiedName)),
      m_pCommand(FindInstrumentCommand(m_context.m_strInterface, m_context.m_strMethod)) {}
