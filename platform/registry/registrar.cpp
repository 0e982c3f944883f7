/*
 * Walks a script and the key tree together, from the top down. Both public functions expand a
 * name, act on that subkey of parent and recurse into it with the script's subkeys. Changes are
 * made as the walk goes, so a bad replacement halfway throws with the earlier changes already in
 * the tree.
 */
#include "registry/registrar.h"

#include <algorithm>

#include "registry/error.h"

namespace registry {
namespace {

std::string Expand(std::string_view text, const Replacements& replacements) {
  std::string out;
  while (!text.empty()) {
    const size_t open = text.find('%');
    out += text.substr(0, open);
    if (open == std::string_view::npos) break;
    const size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos) throw Error(Status::invalidParameter, "registry script: a % is not closed");
    const std::string_view name = text.substr(open + 1, close - open - 1);
    // %% leaves an empty name between its signs: "5%% %X%" with 7 for X gives "5% 7".
    if (name.empty()) {
      out += '%';
    } else {
      const auto found = std::find_if(replacements.begin(), replacements.end(), [&](const auto& replacement) {
        return !NameLess()(name, replacement.first) && !NameLess()(replacement.first, name);
      });
      if (found == replacements.end())
        throw Error(Status::invalidParameter, "registry script: no value for %" + std::string(name) + "%");
      // The value goes to the output, not back into text, so a % inside it is not expanded again.
      out += found->second;
    }
    text.remove_prefix(close + 1);
  }
  return out;
}

// A script's name is one key, never a path.
std::string KeyName(std::string_view text, const Replacements& replacements) {
  std::string name = Expand(text, replacements);
  if (name.find('\\') != std::string::npos)
    throw Error(Status::invalidParameter, "registry script: key name with a backslash: " + name);
  return name;
}

}  // namespace

void RegisterScript(Key& parent, const Script& script, const Replacements& replacements) {
  for (const ScriptKey& scripted : script) {
    const std::string name = KeyName(scripted.name, replacements);
    if (scripted.removal == Removal::whole) parent.Remove(name);
    Key& key = parent.Create(name);
    for (const ScriptValue& value : scripted.values)
      key.SetValue(Expand(value.name, replacements), Expand(value.data, replacements));
    RegisterScript(key, scripted.subkeys, replacements);
  }
}

void UnregisterScript(Key& parent, const Script& script, const Replacements& replacements) {
  for (const ScriptKey& scripted : script) {
    const std::string name = KeyName(scripted.name, replacements);
    Key* key = parent.Find(name);
    if (!key) continue;
    if (scripted.removal == Removal::whole) {
      parent.Remove(name);
      continue;
    }
    // Subkeys go first, since a key with any left fails the test for emptiness below.
    UnregisterScript(*key, scripted.subkeys, replacements);
    // A shared key keeps its values too, those of the script included.
    if (scripted.removal == Removal::never) continue;
    for (const ScriptValue& value : scripted.values) key->RemoveValue(Expand(value.name, replacements));
    // Values or subkeys that the script does not name keep the key alive. After Remove, key points
    // to a destroyed object, so this must stay its last use.
    if (key->values().empty() && key->subkeys().empty()) parent.Remove(name);
  }
}

}  // namespace registry
