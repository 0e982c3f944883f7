// What every COM object carries: an interlocked reference count, a recursive object lock, and the
// final-construction hooks, which a class hides with its own (they are called on the class, not virtually).
#pragma once

#include <atomic>
#include <mutex>

#include "comrt/types.h"

class RefCount {
 public:
  ULONG Increment() noexcept { return ++m_count; }
  ULONG Decrement() noexcept { return --m_count; }
  // Set before the final release runs, so that references it takes and drops cannot destroy the object a
  // second time.
  void MarkDestroying() noexcept { m_count = kDestroying; }

 private:
  static constexpr ULONG kDestroying = 1u << 30;
  std::atomic<ULONG> m_count{0};
};

class CComObjectRoot {
 public:
  CComObjectRoot() = default;
  CComObjectRoot(const CComObjectRoot&) = delete;
  CComObjectRoot& operator=(const CComObjectRoot&) = delete;

  ULONG InternalAddRef() noexcept { return m_refCount.Increment(); }
  ULONG InternalRelease() noexcept { return m_refCount.Decrement(); }

  // The object lock; the same thread may take it again.
  void Lock() { m_lock.lock(); }
  void Unlock() { m_lock.unlock(); }

  // Holds the object lock for a scope.
  class ObjectLock {
   public:
    explicit ObjectLock(CComObjectRoot* object) : m_object(object) { m_object->Lock(); }
    ~ObjectLock() { m_object->Unlock(); }
    ObjectLock(const ObjectLock&) = delete;
    ObjectLock& operator=(const ObjectLock&) = delete;

   private:
    CComObjectRoot* m_object;
  };

  // Runs once the object is fully constructed; a failure destroys it (FinalRelease runs then too).
  HRESULT FinalConstruct() { return S_OK; }
  // Runs when the last reference goes, before the destructors.
  void FinalRelease() {}

 protected:
  ~CComObjectRoot() = default;

  RefCount m_refCount;

 private:
  std::recursive_mutex m_lock;
};
