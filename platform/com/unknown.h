// IUnknown and the smart pointer that holds one reference.
#pragma once

#include <utility>

#include "comrt/guid.h"

// Interfaces are abstract classes in the platform's slot order; they have no virtual destructor, so an
// object is only ever destroyed by its own Release.
struct IUnknown {
  static constexpr IID iid = MakeGuid("00000000-0000-0000-C000-000000000046");
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};
inline constexpr IID IID_IUnknown = IUnknown::iid;

// Holds one counted reference on an interface of type T (T carries its IID as T::iid).
template <class T>
class CComPtr {
 public:
  CComPtr() = default;
  CComPtr(T* p) : p_(p) {  // NOLINT: implicit like the platform's
    if (p_) p_->AddRef();
  }
  CComPtr(const CComPtr& other) : CComPtr(other.p_) {}
  CComPtr(CComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~CComPtr() { Release(); }
  CComPtr& operator=(CComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }

  T* operator->() const { return p_; }
  operator T*() const { return p_; }  // NOLINT
  T* get() const { return p_; }
  // For an out parameter: the held reference is released first.
  T** operator&() {
    Release();
    return &p_;
  }
  T* Detach() { return std::exchange(p_, nullptr); }
  void Release() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Asks the held object for interface Q.
  template <class Q>
  HRESULT QueryInterface(Q** out) const {
    *out = nullptr;
    return p_ ? p_->QueryInterface(Q::iid, reinterpret_cast<void**>(out)) : E_POINTER;
  }

 private:
  T* p_ = nullptr;
};
