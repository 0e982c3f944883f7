/*
 * Looks a class value up hive by hive, the user's first, and stops at the first hit.
 */
#include "registry/classes.h"

#include "registry/hive_file.h"
#include "registry/location.h"

namespace registry {

std::optional<std::string> ReadClassesValue(std::string_view path, std::string_view valueName) {
  for (const Hive hive : {Hive::user, Hive::machine}) {
    const Key hiveRoot = ReadHive(HivePath(hive));
    const Key* classes = hiveRoot.Find(kClassesPath);
    const Key* key = classes ? classes->Find(path) : nullptr;
    // A user key without this value does not end the search.
    if (const std::string* value = key ? key->GetValue(valueName) : nullptr) return *value;
  }
  return std::nullopt;
}

}  // namespace registry
