// A registry of the test's own: both hive files in a new temporary folder, placed there through the
// settings for as long as the object lives; the settings are restored and the folder removed after.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/scoped_setting.h"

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

