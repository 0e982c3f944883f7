// Number texts as the meter writes and reads them, in the "C" locale whatever the host has set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quvelle::emulator {

// "+3.30000000E+00" for (3.3, 8): sign always written, `digits` digits after the point, capital E.
std::string FormatScientific(double value, int digits);

// The whole text must be one finite number; a leading '+' is allowed.
std::optional<double> ParseReal(std::string_view text);
std::optional<int32_t> ParseInteger(std::string_view text);

}  // namespace quvelle::emulator
