// Failures of the VISA-COM components: a status and the text that goes into the thread's error object.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "comrt/exception.h"

// Thrown inside this library only; the interface boundary turns it into an error object and a status.
struct VisaError {
  HRESULT status;
  std::string text;
};

[[noreturn]] inline void ThrowVisaError(HRESULT status, std::string text) { throw VisaError{status, std::move(text)}; }

// Leaves an error object with the text on the calling thread and returns status.
HRESULT PostVisaError(HRESULT status, std::string_view text) noexcept;

// The status of the exception being handled, with its error object posted: to be called in catch (...).
HRESULT PostCurrentException() noexcept;

// Runs body at an interface boundary: every failure leaves an error object and becomes the status.
template <class Body>
HRESULT AtVisaBoundary(Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return PostCurrentException();
  }
}
