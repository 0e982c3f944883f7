/*
 * Builds trace and stylesheet paths as plain strings and creates trace files without replacing an
 * existing one. An unreadable directory or unset root becomes an empty folder, which Combine
 * leaves out, so the path stays relative. CreateFileAtFreeName tries the plain name, then has
 * FindFreeNumber probe numbered ones; the exclusive open decides, because another process can take
 * a name between the probe and the open.
 */
#include "core/trace_file_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

// Where the extension of the last path component starts, or npos.
size_t ExtensionStart(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  // A dot before the last slash belongs to a folder: "/a.b/trace" has no extension, while "run.1"
  // has ".1" and so gets no ".xml".
  return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string::npos : dot;
}

std::string Combine(const std::string& folder, const std::string& name) {
  if (folder.empty() || (!name.empty() && name.front() == '/')) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string WithExtension(const std::string& name, const char* extension) {
  return ExtensionStart(name) == std::string::npos ? name + extension : name;
}

bool Exists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

// A link at the name takes it too, also one that leads nowhere.
bool NameTaken(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

// path with "_number" before its extension.
std::string NumberedFileName(const std::string& path, uint64_t number) {
  // "/d/run.xml" with 2 gives "/d/run_2.xml"; without an extension, "/d/run" gives "/d/run_2".
  const size_t extension = ExtensionStart(path);
  const size_t stemEnd = extension == std::string::npos ? path.size() : extension;
  return path.substr(0, stemEnd) + "_" + std::to_string(number) + path.substr(stemEnd);
}

int CreateNewFile(const std::string& path) {
  // Exclusive creation never follows a link at the name and never opens an existing file.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

}  // namespace

std::string GetCurrentDirectoryPath() {
  std::vector<char> buffer(4096);
  return ::getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string();
}

std::string ResolveTraceFileName(const std::string& name) {
  return Combine(GetCurrentDirectoryPath(), WithExtension(name, ".xml"));
}

std::string MakeDefaultTraceFileName(const std::string& identifier, time_t time) {
  struct tm local;
  char stamp[32] = "";
  // If the time cannot be converted, the stamp stays empty and the name ends in "_.xml".
  if (::localtime_r(&time, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  return Combine(GetCurrentDirectoryPath(), identifier + "_" + stamp + ".xml");
}

int CreateFileAtFreeName(const std::string& path, std::string* created) {
  *created = path;
  int fd = CreateNewFile(path);
  // The plain name is the first; each round starts above the number another process took meanwhile.
  for (uint64_t lastTaken = 1; fd < 0 && errno == EEXIST;) {
    const std::optional<uint64_t> number =
        FindFreeNumber(lastTaken, [&path](uint64_t n) { return NameTaken(NumberedFileName(path, n)); });
    if (!number) {
      // The probes may have changed errno, so the reason is set again for the caller.
      errno = EEXIST;
      return -1;
    }
    *created = NumberedFileName(path, *number);
    // The loop condition reads errno from this open, so no call that could change it may come
    // between. An error other than EEXIST ends the loop with -1.
    fd = CreateNewFile(*created);
    lastTaken = *number;
  }
  return fd;
}

// With 2 to 6 taken and lastTaken 1, the probes are 2, 4, 8, then 6 and 7, and 7 is returned. Gaps
// can be passed over: if 2 and 4 are taken but 3 is free, the answer lies above 4.
std::optional<uint64_t> FindFreeNumber(uint64_t lastTaken, const std::function<bool(uint64_t)>& taken) {
  constexpr uint64_t kLargestStep = uint64_t{1} << 61;
  uint64_t step = 1;
  uint64_t free = lastTaken + 1;
  for (; taken(free); free = lastTaken + step) {
    if (step == kLargestStep) return std::nullopt;
    lastTaken = free;
    step *= 2;
  }
  // Here lastTaken is taken and free is free. Each round keeps that and narrows the span, until
  // the two are neighbours.
  while (free - lastTaken > 1) {
    const uint64_t middle = lastTaken + (free - lastTaken) / 2;
    (taken(middle) ? lastTaken : free) = middle;
  }
  return free;
}

std::string GetIviStandardRootDir() {
  const char* root = std::getenv("IVIROOTDIR");
  return root ? root : "";
}

std::string GetTransformFolder(const std::string& companyName) {
  const std::string components = Combine(GetIviStandardRootDir(), "Components");
  const std::string folder = Combine(components, companyName);
  return Exists(folder) ? folder : Combine(components, "Tessaline");
}

std::string ResolveTransformPath(const std::string& name, const std::string& companyName) {
  return Combine(GetTransformFolder(companyName), WithExtension(name, ".xslt"));
}

bool IsBareFileName(const std::string& name) { return name.find('/') == std::string::npos; }

std::string FileUrl(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (unreserved) {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 0xF];
    }
  }
  return url;
}
