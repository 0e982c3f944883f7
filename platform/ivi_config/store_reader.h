// Reads a configuration store file's text into a Store. The XML goes through libxml2 with the network and
// document type declarations shut out, so no entity is expanded and nothing outside the text is fetched.
#pragma once

#include <string>
#include <string_view>

#include "ivi_config/store_model.h"

namespace ivi_config {

// Throws CAtlException kErrorStoreInvalid with "fileName:line: what is wrong" when the text is no store.
Store ReadStore(std::string_view xml, const std::string& fileName);

}  // namespace ivi_config
