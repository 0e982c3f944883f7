// Whom the process trusts with what it reads its registrations from and with the libraries it loads: a file
// that only the process's user or root can change. The file and every folder above it must be owned by one
// of them and writable by no one else; a folder that others may write passes when it is sticky, since they
// cannot then remove or rename what they do not own.
#pragma once

#include <sys/stat.h>

#include <string>

namespace registry {

// The rule for one file or folder, from its status.
bool OnlyTrustedMayChange(const struct stat& status);
// The first of path (a regular file) and the folders above it that breaks the rule, or that cannot be
// examined; empty when none does. path is absolute, with its symbolic links resolved.
std::string FirstUntrustedStep(const std::string& path);

}  // namespace registry
