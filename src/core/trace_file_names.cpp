#include "core/trace_file_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

// Where the extension of the last path component starts, or npos.
size_t ExtensionStart(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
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
  if (::localtime_r(&time, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  return Combine(GetCurrentDirectoryPath(), identifier + "_" + stamp + ".xml");
}

std::string NumberedFileName(const std::string& path, int number) {
  const size_t extension = ExtensionStart(path);
  const size_t stemEnd = extension == std::string::npos ? path.size() : extension;
  return path.substr(0, stemEnd) + "_" + std::to_string(number) + path.substr(stemEnd);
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
