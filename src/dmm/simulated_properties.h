// The properties that the attribute cache answers in simulation.
#pragma once

#include <string_view>

#include "com/method_descriptor.h"

// The property of the qualified name ("IIviDmm.Range"); null when the cache does not answer it.
const SimulatedProperty* FindSimulatedProperty(std::string_view qualifiedName);
