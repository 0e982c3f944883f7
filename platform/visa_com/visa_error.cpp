/*
 * Turns a failure into the calling thread's COM error object plus the status to return.
 * PostCurrentException sorts the exception in flight by type and hands its status and text to
 * PostVisaError.
 */
#include "visa_com/visa_error.h"

#include <cstdio>
#include <new>

#include "comrt/bstr.h"
#include "comrt/error_info.h"

HRESULT PostVisaError(HRESULT status, std::string_view text) noexcept {
  try {
    CComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(&create))) return status;
    create->SetSource(u"VISA-COM");
    create->SetDescription(ToWide(text).c_str());
    CComPtr<IErrorInfo> info;
    if (SUCCEEDED(create.QueryInterface(&info))) SetErrorInfo(0, info);
  } catch (const std::bad_alloc&) {
    // The status still tells what happened.
  }
  return status;
}

HRESULT PostCurrentException() noexcept {
  try {
    // Rethrows the exception being handled so that the handlers below can pick by type; with none
    // in flight this would end in std::terminate.
    throw;
  } catch (const VisaError& error) {
    return PostVisaError(error.status, error.text);
  } catch (...) {
    const HRESULT status = HResultFromCurrentException();
    if (status == E_OUTOFMEMORY) return PostVisaError(status, "Out of memory.");
    char text[64];
    std::snprintf(text, sizeof text, "Internal failure 0x%08X.", static_cast<unsigned>(status));
    return PostVisaError(status, text);
  }
}
