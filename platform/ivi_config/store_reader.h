// Reads a configuration store file's text into a Store. The XML goes through libxml2 with the network and
// document type declarations shut out, so no entity is expanded and nothing outside the text is fetched.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "comrt/types.h"
#include "ivi_config/store_model.h"

namespace ivi_config {

// Throws CAtlException kErrorStoreInvalid with "fileName:line: what is wrong" when the text is no store.
Store ReadStore(std::string_view xml, const std::string& fileName);

// ReadStore under a C name, which the store object looks up when it loads this library. No exception leaves
// it: a failure is the status, with ReadStore's text in *failure.
using StoreReaderEntry = HRESULT (*)(const char* xml, size_t size, const char* fileName, Store* store,
                                     std::string* failure) noexcept;
inline constexpr char kStoreReaderEntryName[] = "QuvelleIviConfigReadStore";

}  // namespace ivi_config

extern "C" HRESULT QuvelleIviConfigReadStore(const char* xml, size_t size, const char* fileName,
                                             ivi_config::Store* store, std::string* failure) noexcept;
