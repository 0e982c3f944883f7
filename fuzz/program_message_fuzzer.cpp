// libFuzzer target of the meter emulator's message parser: the input is what the emulator receives, lines
// of SCPI program messages, run one after another on one meter (header matching, parameters, numbers and
// the error queue included). A response is one line: it must never hold a line feed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "meter_emulator/meter_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view lines(reinterpret_cast<const char*>(data), size);
  quvelle::emulator::MeterModel meter;
  while (!lines.empty()) {
    const size_t end = lines.find('\n');
    const auto response = meter.Execute(lines.substr(0, end));
    FuzzCheck(!response || response->find('\n') == std::string::npos, "a response is one line");
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
  }
  return 0;
}
