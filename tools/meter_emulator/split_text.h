// A text cut at each separator, for the parts of headers and of fault texts.
#pragma once

#include <string_view>
#include <vector>

namespace quvelle::emulator {

// "late,500" at ',' gives "late" and "500"; n separators give n + 1 parts, "" one empty part.
std::vector<std::string_view> SplitText(std::string_view text, char separator);

}  // namespace quvelle::emulator
