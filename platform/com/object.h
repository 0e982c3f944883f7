// The COM objects built around a class T: CComObject<T> on its own, CComAggObject<T> aggregated into an
// outer object, and CreateComObject, the creator behind a class factory.
//
// T derives from CComObjectRoot and its interfaces and leaves the IUnknown methods to these classes. It
// provides `static std::span<const InterfaceMapEntry<T>> GetInterfaceMap()` (interface_map.h) and
// `static ComModule& GetModule()` (module.h), the module whose lock every live object holds, and may hide
// CComObjectRoot's FinalConstruct and FinalRelease with public ones of its own. A class that refuses
// aggregation says so with `static constexpr bool kNotAggregatable = true;`.
#pragma once

#include <new>
#include <utility>

#include "comrt/exception.h"
#include "comrt/interface_map.h"
#include "comrt/module.h"
#include "comrt/object_root.h"

namespace com_object_detail {

// Holds one lock on T's module from before the object's construction to after its destruction.
template <class T>
class ModuleLock {
 protected:
  ModuleLock() noexcept { T::GetModule().Lock(); }
  ~ModuleLock() { T::GetModule().Unlock(); }
  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;
};

// Runs object.FinalConstruct() with the count raised by one, so that references taken and dropped during
// it cannot destroy the object; exceptions become the status.
template <class T>
HRESULT ProtectedFinalConstruct(RefCount& count, T& object) {
  count.Increment();
  const HRESULT hr = CallAtBoundary([&] { return object.FinalConstruct(); });
  count.Decrement();
  return hr;
}

}  // namespace com_object_detail

template <class T>
class CComObject final : private com_object_detail::ModuleLock<T>, public T {
 public:
  template <class... Args>
  explicit CComObject(Args&&... args) : T(std::forward<Args>(args)...) {}
  ~CComObject() {
    this->m_refCount.MarkDestroying();
    T::FinalRelease();
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return QueryInterfaceFromMap<T>(this, riid, ppv); }
  ULONG AddRef() override { return this->InternalAddRef(); }
  ULONG Release() override {
    const ULONG count = this->InternalRelease();
    if (count == 0) delete this;
    return count;
  }

  HRESULT InternalFinalConstruct() {
    return com_object_detail::ProtectedFinalConstruct(this->m_refCount, static_cast<T&>(*this));
  }
};

// T inside an aggregate: its IUnknown methods are the outer object's.
template <class T>
class CComContainedObject final : public T {
 public:
  template <class... Args>
  explicit CComContainedObject(IUnknown* outer, Args&&... args) : T(std::forward<Args>(args)...), m_outer(outer) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return m_outer->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return m_outer->AddRef(); }
  ULONG Release() override { return m_outer->Release(); }

 private:
  IUnknown* m_outer;  // holds no reference: the outer object owns the aggregate
};

// The aggregate's own unknown, which the outer object holds: it counts its own references, answers IUnknown
// with itself and every other interface from T's map, whose pointers delegate to the outer object.
template <class T>
class CComAggObject final : private com_object_detail::ModuleLock<T>, public IUnknown {
 public:
  template <class... Args>
  explicit CComAggObject(IUnknown* outer, Args&&... args) : m_contained(outer, std::forward<Args>(args)...) {}
  ~CComAggObject() {
    m_refCount.MarkDestroying();
    m_contained.FinalRelease();
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IUnknown::iid) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return QueryInterfaceFromMap<T>(&m_contained, riid, ppv);
  }
  ULONG AddRef() override { return m_refCount.Increment(); }
  ULONG Release() override {
    const ULONG count = m_refCount.Decrement();
    if (count == 0) delete this;
    return count;
  }

  HRESULT InternalFinalConstruct() {
    return com_object_detail::ProtectedFinalConstruct(m_refCount, static_cast<T&>(m_contained));
  }

 private:
  RefCount m_refCount;
  CComContainedObject<T> m_contained;
};

namespace com_object_detail {

template <class Object, class... Args>
HRESULT CreateAndQuery(REFIID riid, void** ppv, Args&&... args) {
  Object* object = nullptr;
  HRESULT hr = CallAtBoundary([&] {
    object = new Object(std::forward<Args>(args)...);
    return S_OK;
  });
  if (!object) return hr;  // the construction threw
  hr = object->InternalFinalConstruct();
  if (SUCCEEDED(hr)) hr = object->QueryInterface(riid, ppv);
  if (FAILED(hr)) delete object;
  return hr;
}

}  // namespace com_object_detail

template <class T>
concept NotAggregatable = T::kNotAggregatable;

// Creates T from args, aggregated when outer is given (only IUnknown may then be asked for, and T must
// allow it), runs its final construction and hands out riid. A failure leaves nothing behind: the object
// is destroyed again.
template <class T, class... Args>
HRESULT CreateComObject(IUnknown* outer, REFIID riid, void** ppv, Args&&... args) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!outer) return com_object_detail::CreateAndQuery<CComObject<T>>(riid, ppv, std::forward<Args>(args)...);
  if constexpr (NotAggregatable<T>) {
    return CLASS_E_NOAGGREGATION;
  } else {
    if (riid != IUnknown::iid) return CLASS_E_NOAGGREGATION;
    return com_object_detail::CreateAndQuery<CComAggObject<T>>(riid, ppv, outer, std::forward<Args>(args)...);
  }
}
