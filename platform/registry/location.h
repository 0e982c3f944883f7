// Where the two hives live. The machine hive holds what is registered for all users, the user hive what
// one user registered for himself; each file's place can be set in the environment:
//   QUVELLE_MACHINE_REGISTRY  default /var/lib/quvelle/registry
//   QUVELLE_REGISTRY          default $XDG_DATA_HOME/quvelle/registry, else ~/.local/share/quvelle/registry
//                             (the home from HOME, else from the user's account)
// A setting must be an absolute path; an empty one counts as unset.
#pragma once

#include <string>

namespace registry {

enum class Hive { machine, user };

// Throws Error (invalidParameter) for a relative setting, or when the user has no home for his hive.
std::string HivePath(Hive hive);

}  // namespace registry
