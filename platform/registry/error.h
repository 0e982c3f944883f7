// The one failure of the registry: its text names the file (and the line, for a malformed one), and its
// code is the platform's registry status, which a COM caller turns into an HRESULT.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace registry {

enum class Status : int32_t {
  accessDenied = 5,       // ERROR_ACCESS_DENIED: the file or its folder may not be written or read
  invalidParameter = 87,  // ERROR_INVALID_PARAMETER: a name or value that the registry cannot hold
  corrupt = 1009,         // ERROR_BADDB: a registry file that is not in the registry's format
  ioFailed = 1016,        // ERROR_REGISTRY_IO_FAILED: reading or writing the file failed
};

class Error : public std::runtime_error {
 public:
  Error(Status status, const std::string& text) : std::runtime_error(text), m_status(status) {}
  Status status() const noexcept { return m_status; }
  // The status as a COM caller sees it: facility Win32, severity error.
  int32_t AsHResult() const noexcept { return static_cast<int32_t>(0x80070000u | static_cast<uint32_t>(m_status)); }

 private:
  Status m_status;
};

}  // namespace registry
