// The faults by name, as a user arms them: the program's "--fault" option and the control command
// "EMULATOR:FAULT" both take a name and its whole-number arguments, "late,500".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "meter_emulator/fault.h"

namespace quvelle::emulator {

struct NamedFault {
  const char* name;       // matched in any letter case
  const char* arguments;  // their names joined by ',', for the usage text; "" when it takes none
  const char* effect;     // for the usage text
  Fault (*make)(std::span<const int32_t> arguments);  // as many as `arguments` names
};

// One row per name: a new kind of fault is one more row.
std::span<const NamedFault> NamedFaults();

// `words` are the name and then its arguments ("late", "500"); nullopt for an unknown name, a wrong
// number of arguments or an argument that is no whole number from 0 up, and then, when `refusal` is given,
// a line there saying which of these it was: "unknown fault 'slow'".
std::optional<Fault> FaultFromWords(std::span<const std::string> words, std::string* refusal = nullptr);
// The same from one text, the words joined by ',': "late,500".
std::optional<Fault> FaultFromText(std::string_view text, std::string* refusal = nullptr);

// The fault as a user arms it, in lower case, with what is left of it: "late,500", "no-replies,2"; nullopt
// for a fault no row makes (C++ alone arms those). A fault two rows make is written as the first makes it:
// "no-replies,1" as "no-reply".
std::optional<std::string> FaultToText(const Fault& fault);

// The rows as the usage text lists them: "  late,MS   the next reply waits MS milliseconds", one a line.
std::string NamedFaultsUsage();

}  // namespace quvelle::emulator
