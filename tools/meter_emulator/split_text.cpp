/*
 * Cuts a text by repeated search; the parts are views into the caller's characters, which must
 * outlive them.
 */
#include "meter_emulator/split_text.h"

namespace quvelle::emulator {

std::vector<std::string_view> SplitText(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    // At the last part end is npos, and substr clamps the huge count.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace quvelle::emulator
