// The one exception type inside the driver and its components: it carries an HRESULT, and the text of the
// error object when the thrower has one, and never crosses an interface.
#pragma once

#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "comrt/error_info.h"
#include "comrt/types.h"

class CAtlException {
 public:
  explicit CAtlException(HRESULT hr, std::string description = {}) : m_hr(hr), m_description(std::move(description)) {}
  operator HRESULT() const { return m_hr; }  // NOLINT: read like the platform's
  HRESULT m_hr;
  std::string m_description;  // empty when the thrower leaves the text to the boundary
};

[[noreturn]] inline void AtlThrow(HRESULT hr) { throw CAtlException(hr); }
// Throws hr with the text that a reporting boundary puts into the thread's error object.
[[noreturn]] inline void AtlThrow(HRESULT hr, std::string description) {
  throw CAtlException(hr, std::move(description));
}

// Throws when hr is a failure; returns it otherwise.
inline HRESULT ThrowIfFailed(HRESULT hr) {
  if (FAILED(hr)) AtlThrow(hr);
  return hr;
}

// Inline, like every function that rethrows the exception being handled: each library may carry its own
// C++ run time, and only the run time that caught the exception can rethrow it.

// The status of the exception being handled: to be called inside catch (...).
inline HRESULT HResultFromCurrentException() noexcept {
  try {
    throw;
  } catch (const CAtlException& e) {
    return e.m_hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// The error object's text for the exception being handled, whose status is status.
inline std::string DescribeCurrentException(HRESULT status) {
  try {
    throw;
  } catch (const CAtlException& e) {
    if (!e.m_description.empty()) return e.m_description;
  } catch (...) {
  }
  if (status == E_OUTOFMEMORY) return "Out of memory.";
  char text[64];
  std::snprintf(text, sizeof text, "Internal failure 0x%08X.", static_cast<unsigned>(status));
  return text;
}

// The status of the exception being handled, leaving an error object from source on the thread: the
// exception's description, or a text that names the status. To be called inside catch (...).
inline HRESULT ReportCurrentException(LPCOLESTR source) noexcept {
  const HRESULT status = HResultFromCurrentException();
  try {
    SetErrorObject(status, GUID_NULL, source, DescribeCurrentException(status));
  } catch (const std::bad_alloc&) {
    // The status still tells what happened.
  }
  return status;
}

// Runs body at an interface boundary: its exceptions become the returned status.
template <class Body>
HRESULT CallAtBoundary(Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return HResultFromCurrentException();
  }
}

// The same at the boundary of a component whose every failure leaves an error object from source.
template <class Body>
HRESULT CallAtBoundary(LPCOLESTR errorSource, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return ReportCurrentException(errorSource);
  }
}
