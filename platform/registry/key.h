// One registry key: named string values (the default value has the empty name) and subkeys. Names compare
// without regard to ASCII letter case and keep the case they were first written with. A path is names
// joined by backslashes, relative to the key it is given to.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace registry {

// The platform's limits, which also bound the work of reading a registry file.
inline constexpr size_t kMaxKeyNameLength = 255;
inline constexpr size_t kMaxValueNameLength = 16383;
inline constexpr int kMaxKeyDepth = 512;

struct NameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};

class Key {
 public:
  using Values = std::map<std::string, std::string, NameLess>;
  using Subkeys = std::map<std::string, std::unique_ptr<Key>, NameLess>;

  Key() = default;
  Key(Key&&) noexcept = default;
  Key& operator=(Key&&) noexcept = default;

  // Null when a key of the path is missing.
  const Key* Find(std::string_view path) const;
  Key* Find(std::string_view path);
  // Opens the key, creating the keys of the path that are missing.
  Key& Create(std::string_view path);
  // Removes the key with everything below it; false when it was not there.
  bool Remove(std::string_view path);

  // Null when the key has no such value.
  const std::string* GetValue(std::string_view name) const;
  void SetValue(std::string_view name, std::string_view data);
  bool RemoveValue(std::string_view name);

  const Values& values() const { return m_values; }
  const Subkeys& subkeys() const { return m_subkeys; }

 private:
  explicit Key(int depth) : m_depth(depth) {}

  int m_depth = 0;  // 0 for a hive's root
  Values m_values;
  Subkeys m_subkeys;
};

}  // namespace registry
