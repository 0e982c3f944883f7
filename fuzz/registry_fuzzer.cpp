// libFuzzer target of the registry file reader. The input is a registry file's text. Refusals are
// expected; crashes, sanitizer reports, leaks and hangs are findings, and so is a hive that does not read
// back as itself once written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "registry/error.h"
#include "registry/hive_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const std::string written = registry::FormatHive(registry::ParseHive(text, "fuzz"));
    if (registry::FormatHive(registry::ParseHive(written, "written")) != written) std::abort();
  } catch (const registry::Error&) {
  }
  return 0;
}
