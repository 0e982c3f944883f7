/*
 * Replaces the global operator new and delete with versions over malloc and free that look at each
 * request while a probe is active on the calling thread. The probe's constructor sets the
 * thread-local variables, Allocate reads them and raises the largest size, and the destructor only
 * clears the active flag. There is one set of variables per thread, so probes on a thread must
 * follow one another, not nest.
 */
#include "support/allocation_probe/allocation_probe.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

thread_local bool t_active = false;
thread_local size_t t_largest = 0;
thread_local size_t t_failFrom = 0;

}  // namespace

AllocationProbe::AllocationProbe(size_t failFrom) {
  t_largest = 0;
  t_failFrom = failFrom;
  t_active = true;
}

AllocationProbe::~AllocationProbe() { t_active = false; }

size_t AllocationProbe::Largest() const { return t_largest; }

namespace {

void* Allocate(size_t size) noexcept {
  if (t_active) {
    // Recorded before the refusal, so Largest also covers a request that was made to fail.
    t_largest = std::max(t_largest, size);
    if (size >= t_failFrom) return nullptr;
  }
  // malloc may return null for 0 bytes, which AllocateOrThrow would take for exhausted memory, so
  // at least one byte is asked for.
  return std::malloc(size ? size : 1);
}

void* AllocateOrThrow(size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}

}  // namespace

// Every replaceable form without alignment, so allocation and release always pair.
void* operator new(size_t size) { return AllocateOrThrow(size); }
void* operator new[](size_t size) { return AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
