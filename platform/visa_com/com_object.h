// Reference counting, QueryInterface and creation for the few COM classes of this library.
#pragma once

#include <atomic>
#include <new>
#include <utility>

#include "comrt/unknown.h"

// Derived lists the interfaces it implements as Interfaces and answers FindInterface(riid) with the
// matching face (or null); it is destroyed by the last Release, so its destructor may be private as long
// as ComObject is a friend.
template <class Derived, class... Interfaces>
class ComObject : public Interfaces... {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    IUnknown* found = static_cast<Derived*>(this)->FindInterface(riid);
    *ppv = found;
    if (!found) return E_NOINTERFACE;
    found->AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 protected:
  ComObject() = default;
  ~ComObject() = default;

 private:
  std::atomic<ULONG> refs_{1};  // the creator's reference
};

// Creates a Derived from args and hands out its riid face; the object goes away when that fails.
template <class Derived, class... Args>
HRESULT CreateComObject(REFIID riid, void** ppv, Args&&... args) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  Derived* object = new (std::nothrow) Derived(std::forward<Args>(args)...);
  if (!object) return E_OUTOFMEMORY;
  const HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}
