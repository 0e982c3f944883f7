/*
 * Expands the .def list into one constant table and looks names up by a linear, case-sensitive
 * scan, so the first duplicate wins.
 */
#include "dmm/simulated_properties.h"

namespace {

const SimulatedProperty kSimulatedProperties[] = {
#define SIMULATED(key, defaultValue, readOnly) {key, defaultValue, readOnly},
#include "dmm/simulated_properties.def"
};

}  // namespace

const SimulatedProperty* FindSimulatedProperty(std::string_view qualifiedName) {
  for (const SimulatedProperty& property : kSimulatedProperties)
    if (qualifiedName == property.key) return &property;
  return nullptr;
}
