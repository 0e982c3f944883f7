/*
 * Runs the checks of a SAFEARRAY argument in order, from null to element type, and returns at the
 * first that fails, so one call reports one failure.
 */
#include "formatted_io/validate_safe_array.h"

#include <string_view>

#include "comrt/variant.h"
#include "base/error_reporter.h"

HRESULT ValidateSafeArray(SAFEARRAY* psa, VARTYPE expected, IErrorReporter* reporter) {
  if (!psa) return reporter ? reporter->ReportNullPointer("SAFEARRAY is NULL.", "") : E_POINTER;
  auto invalid = [reporter](std::string_view sentence) {
    return reporter ? reporter->ReportInvalidValue("psa", "<Unknown Value>", sentence) : E_INVALIDARG;
  };
  if (SafeArrayGetDim(psa) != 1) return invalid("SAFEARRAY is not one-dimensional.");
  LONG lowerBound = 0;
  if (FAILED(SafeArrayGetLBound(psa, 1, &lowerBound)) || lowerBound != 0) {
    return invalid("SAFEARRAY is not zero-based.");
  }
  // VT_NULL returns before the type is asked for, so an array whose type cannot be read passes
  // too.
  if (expected == VT_NULL) return S_OK;
  VARTYPE type = VT_EMPTY;
  if (FAILED(SafeArrayGetVartype(psa, &type)) || type != expected) {
    return invalid("SAFEARRAY was not of the expected type.");
  }
  return S_OK;
}
