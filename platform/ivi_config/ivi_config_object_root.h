// What every COM class of the configuration server shares: the library's lock count, no aggregation, the
// source of its error objects, and how a property hands out its value.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "comrt/bstr.h"
#include "comrt/exception.h"
#include "comrt/module.h"
#include "comrt/object.h"
#include "comrt/object_root.h"
#include "ivi_config/store_model.h"

namespace ivi_config {

inline constexpr LPCOLESTR kErrorSource = u"IviConfigServer";

// The store every object of one load shares; it lives while any of them does.
using StorePtr = std::shared_ptr<const Store>;

class IviConfigObjectRoot : public CComObjectRoot {
 public:
  static ComModule& GetModule() {
    static ComModule module;
    return module;
  }
  static constexpr bool kNotAggregatable = true;
};

inline void Give(BSTR* out, const std::u16string& text) {
  *out = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
  if (!*out) AtlThrow(E_OUTOFMEMORY);
}
inline void Give(LONG* out, int32_t value) { *out = value; }
inline void Give(DOUBLE* out, double value) { *out = value; }
inline void Give(VARIANT_BOOL* out, bool value) { *out = value ? VARIANT_TRUE : VARIANT_FALSE; }

// A property getter's whole body: the value given out, failures left as the status and an error object.
template <class Out, class Value>
HRESULT GetProperty(Out* out, const Value& value) {
  return CallAtBoundary(kErrorSource, [&] {
    if (!out) AtlThrow(E_POINTER, "The output pointer is null.");
    Give(out, value);
    return S_OK;
  });
}

// A new Object made from args, handed out as I.
template <class Object, class I, class... Args>
HRESULT NewObject(I** out, Args&&... args) {
  if (!out) return E_POINTER;
  return CreateComObject<Object>(nullptr, I::iid, reinterpret_cast<void**>(out), std::forward<Args>(args)...);
}

}  // namespace ivi_config
