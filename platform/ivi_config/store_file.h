// Where the configuration store file is and how it is read: the QUVELLE_IVI_CONFIG_STORE setting names it
// for a process; otherwise the per-user store, $XDG_CONFIG_HOME/ivi/IviConfigurationStore.xml
// (~/.config/ivi/... when XDG_CONFIG_HOME is unset), when it exists, else the system-wide one,
// /etc/ivi/IviConfigurationStore.xml.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace ivi_config {

inline constexpr char kStoreSetting[] = "QUVELLE_IVI_CONFIG_STORE";
inline constexpr size_t kStoreFileSizeMax = 16 * 1024 * 1024;

inline constexpr char kSystemLocation[] = "/etc/ivi/IviConfigurationStore.xml";

// The setting's value; empty when it is unset.
std::string ProcessDefaultLocation();
// $XDG_CONFIG_HOME/ivi/IviConfigurationStore.xml, or ~/.config/ivi/...; empty without either setting.
std::string PerUserLocation();
// The per-user store when it exists, else kSystemLocation.
std::string MasterLocation();
// The whole file; nothing when there is no file at path, the usual case, which costs no exception. Throws
// CAtlException kErrorStoreInvalid, naming the file and the reason, when it cannot be read or is bigger
// than kStoreFileSizeMax.
std::optional<std::string> ReadStoreFile(const std::string& path);

}  // namespace ivi_config
