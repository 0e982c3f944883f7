// The one exception type inside the driver: it carries an HRESULT and never crosses an interface.
#pragma once

#include <utility>

#include "comrt/types.h"

class CAtlException {
 public:
  explicit CAtlException(HRESULT hr) : m_hr(hr) {}
  operator HRESULT() const { return m_hr; }  // NOLINT: read like the platform's
  HRESULT m_hr;
};

[[noreturn]] inline void AtlThrow(HRESULT hr) { throw CAtlException(hr); }

// Throws when hr is a failure; returns it otherwise.
inline HRESULT ThrowIfFailed(HRESULT hr) {
  if (FAILED(hr)) AtlThrow(hr);
  return hr;
}

// The status of the exception being handled: to be called inside catch (...).
HRESULT HResultFromCurrentException() noexcept;

// Runs body at an interface boundary: its exceptions become the returned status.
template <class Body>
HRESULT CallAtBoundary(Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return HResultFromCurrentException();
  }
}
