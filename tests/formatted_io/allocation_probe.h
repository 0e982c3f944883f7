// Records the largest single operator-new allocation made on this thread while a probe lives, so a test
// can show that a read allocates what arrived, not what a reply or format claims.
#pragma once

#include <cstddef>

class AllocationProbe {
 public:
  AllocationProbe();
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  size_t Largest() const;
};
