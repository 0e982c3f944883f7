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

// Loaded once and kept for the life of the process. Found by its file name as the library's own
// dependencies are, through this library's run path, so it is the one installed beside it.
const ReaderLibrary& LoadReaderLibrary() {
  static const ReaderLibrary library = [] {
    ReaderLibrary loaded;
    void* handle = dlopen(QUVELLE_STORE_READER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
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
