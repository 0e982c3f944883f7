// The lock count of one component library: one lock per live object and per LockServer(TRUE) call of its
// class factories. The library may be unloaded only while the count is zero.
#pragma once

#include <atomic>

#include "comrt/types.h"

class ComModule {
 public:
  void Lock() noexcept { m_lockCount.fetch_add(1); }
  void Unlock() noexcept { m_lockCount.fetch_sub(1); }
  int32_t GetLockCount() const noexcept { return m_lockCount.load(); }
  // DllCanUnloadNow's answer.
  HRESULT CanUnloadNow() const noexcept { return GetLockCount() == 0 ? S_OK : S_FALSE; }

 private:
  std::atomic<int32_t> m_lockCount{0};
};
