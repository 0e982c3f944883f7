// libFuzzer target of the configuration store reader: the input is a store file's text. Refusals are
// expected; crashes, sanitizer reports, leaks and hangs are findings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "comrt/exception.h"
#include "ivi_config/store_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const ivi_config::Store store =
        ivi_config::ReadStore(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.xml");
    // Every reference the reader let through must resolve.
    for (const ivi_config::LogicalName& name : store.logicalNames)
      if (!ivi_config::FindDriverSession(store, name.name)) __builtin_trap();
  } catch (const CAtlException&) {
  }
  return 0;
}
