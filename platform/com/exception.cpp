#include "comrt/exception.h"

#include <cstdio>
#include <new>

#include "comrt/error_info.h"

namespace {

// The error object's text for the exception being handled, whose status is status.
std::string DescribeCurrentException(HRESULT status) {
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

}  // namespace

HRESULT HResultFromCurrentException() noexcept {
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

HRESULT ReportCurrentException(LPCOLESTR source) noexcept {
  const HRESULT status = HResultFromCurrentException();
  try {
    SetErrorObject(status, GUID_NULL, source, DescribeCurrentException(status));
  } catch (const std::bad_alloc&) {
    // The status still tells what happened.
  }
  return status;
}
