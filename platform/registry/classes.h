// The classes view: what COM reads about registered classes. Each hive keeps its classes under
// Software\Classes; a value the user registered hides the machine's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace registry {

inline constexpr std::string_view kClassesPath = "Software\\Classes";

// The value of the key at path below Software\Classes, from the user hive, else the machine hive;
// nothing when neither has it. Throws Error when a hive cannot be read.
std::optional<std::string> ReadClassesValue(std::string_view path, std::string_view valueName);

}  // namespace registry
