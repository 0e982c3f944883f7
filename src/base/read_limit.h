// The most one read of the driver holds: a reply that never ends, or ends only after gigabytes, fails at
// this bound instead of growing memory while its timeout runs.
#pragma once

#include <cstddef>
#include <string>

inline constexpr size_t kMaxReadBytes = size_t{64} << 20;

// The failure's description, naming the bound.
inline std::string ReadLimitExceeded() {
  return "The reply is longer than the read limit of " + std::to_string(kMaxReadBytes) +
         " bytes (64 MiB); the rest of it is dropped.";
}
