// The store reader lives in a library of its own with the XML parser, loaded the first time a store file is
// read: a process whose driver finds no store file never maps libxml2 and what it pulls in.
#pragma once

#include <string>
#include <string_view>

#include "ivi_config/store_model.h"

namespace ivi_config {

// ReadStore of the reader library. Throws CAtlException kErrorStoreInvalid, naming the file and the
// loader's reason, when the library cannot be loaded.
Store ReadStoreThroughReaderLibrary(std::string_view xml, const std::string& fileName);

}  // namespace ivi_config
