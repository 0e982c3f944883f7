/*
 * Applies one ownership and permission rule to a file and then to each folder above it, stopping
 * at the first that breaks it.
 */
#include "registry/file_trust.h"

#include <unistd.h>

#include "registry/file_path.h"

namespace registry {

bool OnlyTrustedMayChange(const struct stat& status) {
  const bool trustedOwner = status.st_uid == ::geteuid() || status.st_uid == 0;
  const bool othersMayWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return trustedOwner && (!othersMayWrite || (S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0));
}

std::string FirstUntrustedStep(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || !OnlyTrustedMayChange(status)) return path;
  // ParentFolder of an absolute path reaches "/" in the end, which is examined too before the loop
  // stops.
  for (std::string folder = ParentFolder(path);; folder = ParentFolder(folder)) {
    if (::stat(folder.c_str(), &status) != 0 || !OnlyTrustedMayChange(status)) return folder;
    if (folder == "/") return {};
  }
}

}  // namespace registry
