// An environment setting of the test's own: set (or unset, for a null value) for as long as the object
// lives, and as it was after.
#pragma once

#include <cstdlib>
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
