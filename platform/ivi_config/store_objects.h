// The COM faces of a loaded store: its driver sessions, hardware assets, software modules, data
// components, virtual names and name pairs, each made when a caller asks for it.
#pragma once

#include "ivi_config/ivi_config_object_root.h"
#include "ivi_config/ivi_config_server.h"

namespace ivi_config {

HRESULT NewDriverSessionCollection(const StorePtr& store, IIviDriverSessionCollection** out);
HRESULT NewSoftwareModuleCollection(const StorePtr& store, IIviSoftwareModuleCollection** out);

}  // namespace ivi_config
