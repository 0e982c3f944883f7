/*
 * Works out which configuration store file applies and reads it whole into memory. The location
 * functions look at environment settings and, for the per-user store, at whether the file exists;
 * none of them opens it. ReadStoreFile keeps a missing file apart from an unusable one: the first
 * gives no value, the second throws through FailToRead.
 */
#include "ivi_config/store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "comrt/exception.h"
#include "ivi_config/ivi_config_server.h"

namespace ivi_config {
namespace {

// An unset variable and one set to empty text look the same to the callers.
std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

[[noreturn]] void FailToRead(const std::string& path, const std::string& reason) {
  AtlThrow(kErrorStoreInvalid, "The IVI configuration store " + path + " cannot be read: " + reason + ".");
}

// Closes the file on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

}  // namespace

std::string ProcessDefaultLocation() { return Setting(kStoreSetting); }

std::string PerUserLocation() {
  std::string configHome = Setting("XDG_CONFIG_HOME");
  // With XDG_CONFIG_HOME empty and HOME=/root this gives /root/.config, hence
  // /root/.config/ivi/IviConfigurationStore.xml.
  if (configHome.empty() && !Setting("HOME").empty()) configHome = Setting("HOME") + "/.config";
  return configHome.empty() ? std::string() : configHome + "/ivi/IviConfigurationStore.xml";
}

std::string MasterLocation() {
  const std::string perUser = PerUserLocation();
  // Tests existence, not readability: an unreadable per-user store is still chosen, and reading it
  // then fails instead of falling back to the system one.
  if (!perUser.empty() && access(perUser.c_str(), F_OK) == 0) return perUser;
  return kSystemLocation;
}

std::optional<std::string> ReadStoreFile(const std::string& path) {
  // Not blocking: a FIFO or a device at the path is refused below rather than waited on.
  const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    FailToRead(path, std::strerror(errno));
  }
  struct stat status {};
  // Asks the open descriptor, not the path, so the check concerns the very file that is read.
  if (fstat(file.get(), &status) != 0) FailToRead(path, std::strerror(errno));
  if (!S_ISREG(status.st_mode)) FailToRead(path, "it is no regular file");
  // Read to the end rather than trust the size: the file may grow meanwhile.
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t got = read(file.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) FailToRead(path, std::strerror(errno));
    if (got == 0) return text;
    // Checked before appending, so text stays within the limit; exactly 16 MiB passes.
    if (text.size() + static_cast<size_t>(got) > kStoreFileSizeMax)
      FailToRead(path, "it is bigger than " + std::to_string(kStoreFileSizeMax / (1024 * 1024)) + " MiB");
    text.append(chunk, static_cast<size_t>(got));
  }
}

}  // namespace ivi_config
