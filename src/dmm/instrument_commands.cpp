/*
 * Expands the command list in instrument_commands.def into a hash table, built at the first lookup
 * and constant from then on, so the returned pointers stay valid.
 */
#include "dmm/instrument_commands.h"

#include <string>
#include <unordered_map>

namespace {

using Table = std::unordered_map<std::string, InstrumentCommand>;

// Keyed by interface and method name as declared ("IQuvelle.get_Function").
Table BuildTable() {
  Table table;
  // Puts the prefix after the dot: "IQuvelle.Function" with "get_" gives "IQuvelle.get_Function".
  auto method = [](std::string_view key, std::string_view prefix) {
    const size_t dot = key.find('.');
    return std::string(key.substr(0, dot + 1)) + std::string(prefix) + std::string(key.substr(dot + 1));
  };
// emplace keeps the earlier entry when a key occurs twice.
#define COMMAND(key, kind, command, reply, simulated) table.emplace(key, InstrumentCommand{HookKind::kind, command, reply, simulated});
#define PROPERTY(key, putCommand, getQuery, getReply)                                              \
  table.emplace(method(key, "put_"), InstrumentCommand{HookKind::PropertyWrite, putCommand, "", 0}); \
  table.emplace(method(key, "get_"), InstrumentCommand{HookKind::PropertyQuery, getQuery, getReply, 0});
// The list's upper-case kinds expand to HookKind enumerators before they reach HookKind::kind.
#define MEASURED Measured
#define SEND Send
#define CONFIGURATION Configuration
#include "dmm/instrument_commands.def"
#undef MEASURED
#undef SEND
#undef CONFIGURATION
  return table;
}

}  // namespace

const InstrumentCommand* FindInstrumentCommand(std::string_view interfaceName, std::string_view methodName) {
  static const Table table = BuildTable();
  // The lookup is case-sensitive: names must be spelled as declared, accessor prefix included.
  const auto found = table.find(std::string(interfaceName) + "." + std::string(methodName));
  return found == table.end() ? nullptr : &found->second;
}
