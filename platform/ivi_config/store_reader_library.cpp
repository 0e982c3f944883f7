#include "ivi_config/store_reader_library.h"

#include <dlfcn.h>

#include <utility>

#include "comrt/exception.h"
#include "ivi_config/ivi_config_server.h"
#include "ivi_config/store_reader.h"

namespace ivi_config {
namespace {

struct ReaderLibrary {
  StoreReaderEntry read = nullptr;
  std::string failure;  // the loader's reason when read is null
};

// The reader installed beside this library: its folder is the one this library was loaded from. A run path
// would not do, as a sanitizer's dlopen is not made from here.
std::string ReaderLibraryPath() {
  Dl_info self{};
  const bool found = dladdr(reinterpret_cast<const void*>(&ReaderLibraryPath), &self) && self.dli_fname;
  const std::string_view selfPath = found ? self.dli_fname : "";
  const size_t slash = selfPath.rfind('/');
  if (slash == std::string_view::npos) return QUVELLE_STORE_READER_LIBRARY;
  return std::string(selfPath.substr(0, slash + 1)) + QUVELLE_STORE_READER_LIBRARY;
}

// Loaded once and kept for the life of the process.
const ReaderLibrary& LoadReaderLibrary() {
  static const ReaderLibrary library = [] {
    ReaderLibrary loaded;
    void* handle = dlopen(ReaderLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) loaded.read = reinterpret_cast<StoreReaderEntry>(dlsym(handle, kStoreReaderEntryName));
    if (!loaded.read) {
      const char* reason = dlerror();
      loaded.failure = reason ? reason : "the reader library cannot be loaded";
    }
    return loaded;
  }();
  return library;
}

}  // namespace

Store ReadStoreThroughReaderLibrary(std::string_view xml, const std::string& fileName) {
  const ReaderLibrary& library = LoadReaderLibrary();
  if (!library.read)
    AtlThrow(kErrorStoreInvalid, "The IVI configuration store " + fileName + " cannot be read: " + library.failure + ".");
  Store store;
  std::string failure;
  const HRESULT hr = library.read(xml.data(), xml.size(), fileName.c_str(), &store, &failure);
  if (FAILED(hr)) AtlThrow(hr, std::move(failure));
  return store;
}

}  // namespace ivi_config
