// The registrar: writes and removes the keys of a registration script. A script is a tree of keys with
// their values; names and data may hold replacements, %NAME% (letter case aside) for a value the caller
// gives, and %% for a percent sign.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "registry/key.h"

namespace registry {

enum class Removal {
  ifUnused,  // unregistration removes the key's values, then the key when nothing else is left in it
  never,     // a shared key: unregistration only looks inside it
  whole,     // the key belongs to the script alone: removed with everything below it before it is
             // written and on unregistration
};

struct ScriptValue {
  std::string_view name;  // empty for the default value
  std::string_view data;
};

struct ScriptKey {
  std::string_view name;
  Removal removal = Removal::ifUnused;
  std::vector<ScriptValue> values;
  std::vector<ScriptKey> subkeys;
};

using Script = std::vector<ScriptKey>;
using Replacements = std::vector<std::pair<std::string_view, std::string>>;

// Throw Error (invalidParameter) for an unknown replacement or a name or value the registry cannot hold.
void RegisterScript(Key& parent, const Script& script, const Replacements& replacements);
// Keys and values that are absent already are no failure.
void UnregisterScript(Key& parent, const Script& script, const Replacements& replacements);

}  // namespace registry
