// A configuration store file of a test's own: written into a fresh temporary folder and named by the store
// setting for the test's life; at its end the folder goes and the setting is as it was.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

class ConfigStoreFile {
 public:
  // text null: the setting names a file that is not there.
  explicit ConfigStoreFile(const char* text) {
    if (const char* earlier = getenv(kSetting)) m_earlierSetting = earlier;
    std::string folder = (std::filesystem::temp_directory_path() / "quvelle-store-XXXXXX").string();
    m_folder = mkdtemp(folder.data()) ? folder : std::string();
    m_path = m_folder + "/IviConfigurationStore.xml";
    if (text) std::ofstream(m_path, std::ios::binary) << text;
    setenv(kSetting, m_path.c_str(), 1);
  }
  ~ConfigStoreFile() {
    if (m_earlierSetting) setenv(kSetting, m_earlierSetting->c_str(), 1);
    else unsetenv(kSetting);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  ConfigStoreFile(const ConfigStoreFile&) = delete;
  ConfigStoreFile& operator=(const ConfigStoreFile&) = delete;

  const std::string& Path() const { return m_path; }

 private:
  static constexpr char kSetting[] = "QUVELLE_IVI_CONFIG_STORE";
  std::optional<std::string> m_earlierSetting;
  std::string m_folder;
  std::string m_path;
};
