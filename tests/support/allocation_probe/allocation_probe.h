// Records the largest single operator-new allocation made on this thread while a probe lives, so a test
// can show that a read allocates what arrived, not what a reply or format claims. A probe can also make
// the thread's allocations from a given size on fail, as when memory runs out. A test program that links
// this library replaces operator new for the whole process; other threads are not probed.
#pragma once

#include <cstddef>
#include <limits>

class AllocationProbe {
 public:
  // Allocations of failFrom bytes or more fail: std::bad_alloc, or null from the nothrow forms.
  explicit AllocationProbe(size_t failFrom = std::numeric_limits<size_t>::max());
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  size_t Largest() const;
};
