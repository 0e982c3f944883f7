// A registry of the test's own: both hive files in a new temporary folder, placed there through the
// settings for as long as the object lives; the settings are restored and the folder removed after.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

class ScopedSetting {
 public:
  ScopedSetting(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    Set(value);
  }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;
  ~ScopedSetting() { Set(m_old ? m_old->c_str() : nullptr); }

 private:
  void Set(const char* value) {
    if (value)
      ::setenv(m_name, value, 1);
    else
      ::unsetenv(m_name);
  }

  const char* m_name;
  std::optional<std::string> m_old;
};

class TemporaryRegistry {
 public:
  TemporaryRegistry() : m_folder(MakeFolder()) {}
  TemporaryRegistry(const TemporaryRegistry&) = delete;
  TemporaryRegistry& operator=(const TemporaryRegistry&) = delete;
  ~TemporaryRegistry() {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  const std::filesystem::path& folder() const { return m_folder; }
  std::filesystem::path machineHive() const { return m_folder / "machine/registry"; }
  std::filesystem::path userHive() const { return m_folder / "user/registry"; }

 private:
  static std::filesystem::path MakeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quvelle-registry-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "cannot create a temporary folder";
    return pattern;
  }

  std::filesystem::path m_folder;
  ScopedSetting m_machine{"QUVELLE_MACHINE_REGISTRY", machineHive().c_str()};
  ScopedSetting m_user{"QUVELLE_REGISTRY", userHive().c_str()};
};

