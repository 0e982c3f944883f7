// The array argument of the print side's block, raw binary and array conversions, and the SAFEARRAY
// target of the scan side.
//
// The element count comes from the specifier (written, or a "*" argument taken after width and
// precision) and is -1 when absent. A plain array is a pointer to count elements: a count below 0 is
// E_UNEXPECTED, never a huge one. A "$S" array is a one-dimensional, zero-based SAFEARRAY of the element's
// type, locked while it is printed: all its elements, or the first count when the count is smaller (0 is
// none).
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "comrt/safearray.h"
#include "comrt/types.h"
#include "comrt/variant.h"
#include "formatted_io/binary_elements.h"
#include "formatted_io/format_arg.h"
#include "formatted_io/format_token.h"

HRESULT TakePrintCount(const FormatDirective& directive, FormatArgs& args, int32_t* count);

// A "$S" argument's SAFEARRAY*: not null (E_INVALIDARG), one dimension, lower bound 0, element type vt
// (else E_INVALIDARG); locked on success, with the number of its elements.
HRESULT LockSafeArrayArgument(FormatArgs& args, VARTYPE vt, SAFEARRAY** ppsa, void** data, int32_t* available);

template <class T>
constexpr VARTYPE kArrayVarTypeOf = std::is_same_v<T, BSTR> ? VT_BSTR : kVarTypeOf<T>;

template <class T>
class CArrayArgument {
 public:
  CArrayArgument() = default;
  ~CArrayArgument() { Unlock(); }
  CArrayArgument(const CArrayArgument&) = delete;
  CArrayArgument& operator=(const CArrayArgument&) = delete;

  // The count, then the array.
  HRESULT Take(const FormatDirective& directive, FormatArgs& args) {
    int32_t count = -1;
    const HRESULT hrCount = TakePrintCount(directive, args, &count);
    if (FAILED(hrCount)) return hrCount;
    if (directive.safeArray) {
      void* data = nullptr;
      int32_t available = 0;
      const HRESULT hr = LockSafeArrayArgument(args, kArrayVarTypeOf<T>, &m_psa, &data, &available);
      if (FAILED(hr)) return hr;
      m_data = static_cast<const T*>(data);
      m_count = count >= 0 && count < available ? count : available;
      return S_OK;
    }
    if (count < 0) return E_UNEXPECTED;
    const HRESULT hr = args.TakeArray(&m_data);
    if (FAILED(hr)) return hr;
    if (!m_data) return E_INVALIDARG;
    m_count = count;
    return S_OK;
  }

  const T* Data() const { return m_data; }
  int32_t Count() const { return m_count; }

  // The status of the conversion, which a failure to unlock the SAFEARRAY replaces when it succeeded.
  HRESULT Finish(HRESULT hr) {
    const HRESULT hrUnlock = Unlock();
    return FAILED(hr) ? hr : FAILED(hrUnlock) ? hrUnlock : hr;
  }

 private:
  HRESULT Unlock() {
    SAFEARRAY* locked = std::exchange(m_psa, nullptr);
    return locked ? SafeArrayUnaccessData(locked) : S_OK;
  }

  const T* m_data = nullptr;
  int32_t m_count = 0;
  SAFEARRAY* m_psa = nullptr;
};

// Takes the "$S" target of a scan: a SAFEARRAY** that is not null (E_INVALIDARG).
HRESULT TakeSafeArrayTarget(FormatArgs& args, SAFEARRAY*** target);
// Hands a new array to a target: the target's previous array is destroyed first; when that fails the new
// one is destroyed instead and the target keeps its array.
HRESULT ReplaceSafeArray(SAFEARRAY** target, SAFEARRAY* fresh);
