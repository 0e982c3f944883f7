/*
 * Splits, joins and normalises paths as text, and asks the system only for the working folder and
 * to make or examine folders. AbsoluteNormalPath builds on JoinPath; the other functions stand
 * alone. A failed system call does not throw here: CreateFolders hands the errno back to its
 * caller.
 */
#include "registry/file_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace registry {

std::string ParentFolder(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

std::string JoinPath(std::string_view base, std::string_view name) {
  std::string joined(base);
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

std::string AbsoluteNormalPath(std::string_view path) {
  std::string absolute;
  if (path.empty() || path.front() != '/') {
    std::string folder(256, '\0');
    while (!::getcwd(folder.data(), folder.size())) {
      // ERANGE means the buffer is too small, so it doubles from 256 bytes until the folder fits.
      if (errno != ERANGE) break;
      folder.resize(folder.size() * 2);
    }
    absolute = folder.c_str();
  }
  absolute = JoinPath(absolute, path);
  std::vector<std::string_view> steps;
  for (std::string_view rest = absolute; !rest.empty();) {
    const size_t slash = rest.find('/');
    const std::string_view step = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      // At the root there is no step to drop, so "/../a" gives "/a".
      if (!steps.empty()) steps.pop_back();
      continue;
    }
    steps.push_back(step);
  }
  std::string normal;
  for (const std::string_view step : steps) normal.append("/").append(step);
  return normal.empty() ? "/" : normal;
}

int CreateFolders(const std::string& folder) {
  if (folder.empty()) return 0;  // the working folder
  // The search starts at 1 to pass over a leading slash: "/a/b" makes "/a", then "/a/b".
  for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string step = folder.substr(0, end);
    if (!step.empty() && ::mkdir(step.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    if (end == std::string::npos) break;
  }
  // mkdir also reports EEXIST for a plain file, so the result is examined.
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return errno;
  return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

}  // namespace registry
