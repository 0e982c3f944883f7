// The shared check of a SAFEARRAY argument: non-null, one dimension, lower bound 0, element type.
#pragma once

#include "comrt/safearray.h"
#include "comrt/types.h"

class IErrorReporter;

// expected VT_NULL accepts any element type. With a reporter the failure is reported (null pointer or
// invalid value of "psa"); without one the result is E_POINTER or E_INVALIDARG.
HRESULT ValidateSafeArray(SAFEARRAY* psa, VARTYPE expected, IErrorReporter* reporter);
