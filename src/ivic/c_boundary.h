// What every exported function shares: its body runs inside AtCBoundary, so no exception leaves it; COM
// statuses become IVI-C statuses with the thread's error text recorded in the session; a null output
// pointer is refused with the parameter's name before the session is touched.
#pragma once

#include <new>
#include <string_view>

#include "comrt/exception.h"
#include "comrt/types.h"
#include "quvelle/quvelle.h"

namespace ivic {

// Records the status and a copy of the text (null: none) in the session's error slot, VI_NULL's being the
// calling thread's; returns the status.
ViStatus SetSessionError(ViSession vi, ViStatus status, const char* text);

// Records the status with its text from the status table, inserts unfilled; returns the status.
ViStatus SetSessionErrorByStatus(ViSession vi, ViStatus status);

// The IVI-C status of hr (0 stays 0 and records nothing); the description of the thread's error object,
// when there is one, is recorded with it.
ViStatus ConvertStatus(ViSession vi, HRESULT hr);

// 0xBFFA0058 with "Parameter <name> is VI_NULL." recorded in the session.
ViStatus RefuseNullPointer(ViSession vi, std::string_view name);

// The status of the exception being handled; to be called inside catch (...).
ViStatus StatusOfCurrentException() noexcept;

template <class Body>
ViStatus AtCBoundary(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return StatusOfCurrentException();
  }
}

}  // namespace ivic
