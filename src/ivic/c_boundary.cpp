/*
 * Turns COM failures, null pointers and C++ exceptions into IVI-C statuses. The helpers that
 * record an error end in SetSessionError; StatusOfCurrentException only returns a status, having
 * no session to record it in.
 */
#include "ivic/c_boundary.h"

#include <string>

#include "comrt/bstr.h"
#include "comrt/error_info.h"
#include "ivic/status_codes.h"
#include "ivic_shared/ivi_session.h"

namespace ivic {

ViStatus SetSessionError(ViSession vi, ViStatus status, const char* text) {
  IviSession_SetError(vi, status, text);
  return status;
}

ViStatus SetSessionErrorByStatus(ViSession vi, ViStatus status) {
  return SetSessionError(vi, status, ViStatusMessage(status));
}

ViStatus ConvertStatus(ViSession vi, HRESULT hr) {
  if (hr == S_OK) return VI_SUCCESS;
  const ViStatus status = ToViStatus(hr);
  CComPtr<IErrorInfo> error;
  // GetErrorInfo also clears the thread's error object, so its description can be fetched only
  // once; without one the status is returned and nothing is recorded.
  if (GetErrorInfo(0, &error) != S_OK || !error) return status;
  CComBSTR description;
  error->GetDescription(&description);
  return SetSessionError(vi, status, description.ToAnsi().c_str());
}

ViStatus RefuseNullPointer(ViSession vi, std::string_view name) {
  const std::string text = "Parameter " + std::string(name) + " is VI_NULL.";
  return SetSessionError(vi, IVI_ERROR_NULL_POINTER, text.c_str());
}

ViStatus StatusOfCurrentException() noexcept {
  try {
    // Rethrows to sort the exception by type; with none being handled this would end the program.
    throw;
  } catch (const std::bad_alloc&) {
    return IVI_ERROR_OUT_OF_MEMORY;
  } catch (const CAtlException& error) {
    return error.m_hr == E_OUTOFMEMORY ? IVI_ERROR_OUT_OF_MEMORY : ToViStatus(error.m_hr);
  } catch (...) {
    return VI_ERROR;
  }
}

}  // namespace ivic
