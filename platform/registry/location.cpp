#include "registry/location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "registry/error.h"
#include "registry/file_path.h"

namespace registry {
namespace {

// The setting's absolute path, or empty when it is unset.
std::string AbsoluteSetting(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return {};
  if (*value != '/') throw Error(Status::invalidParameter, std::string(name) + " is not an absolute path: " + value);
  return value;
}

}  // namespace

std::string HivePath(Hive hive) {
  if (hive == Hive::machine) {
    std::string set = AbsoluteSetting("QUVELLE_MACHINE_REGISTRY");
    return set.empty() ? "/var/lib/quvelle/registry" : set;
  }
  if (std::string set = AbsoluteSetting("QUVELLE_REGISTRY"); !set.empty()) return set;
  // A relative XDG_DATA_HOME is to be ignored.
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data == '/') return JoinPath(data, "quvelle/registry");
  std::string home = AbsoluteSetting("HOME");
  if (home.empty()) {
    // A service started without HOME still has the home of its user.
    const passwd* user = ::getpwuid(::geteuid());
    if (!user || !user->pw_dir || *user->pw_dir != '/')
      throw Error(Status::invalidParameter, "neither QUVELLE_REGISTRY nor a home folder is set");
    home = user->pw_dir;
  }
  return JoinPath(home, ".local/share/quvelle/registry");
}

}  // namespace registry
