// What the typed families need to know of each element type: its SAFEARRAY type, the text a value is
// written as, and the range a number read from the instrument must lie in to be stored.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "comrt/types.h"
#include "comrt/variant.h"
#include "base/c_locale.h"
#include "base/error_reporter.h"
#include "comrt/safearray.h"
#include "formatted_io/validate_safe_array.h"
#include "formatted_io/number_scanner.h"

// How a number is read from a reply: decimal text, at most 100 bytes after leading white space.
inline constexpr NumberScanSpec kReplyNumberSpec{0, 'e', 100};

template <class T>
struct NumberElement;

template <class T>
struct IntegerElement {
  static constexpr const char* kWriteFormat = "%d";
  static bool InRange(double value) {
    return value >= static_cast<double>(T{std::numeric_limits<T>::min()}) &&
           value <= static_cast<double>(T{std::numeric_limits<T>::max()});
  }
  // Truncated toward zero, as a C cast does.
  static T Store(double value) { return static_cast<T>(value); }
};

template <class T>
struct RealElement {
  static constexpr const char* kWriteFormat = "%f";
  static T Store(double value) { return static_cast<T>(value); }
};

template <>
struct NumberElement<BYTE> : IntegerElement<BYTE> {
  static constexpr VARTYPE kVarType = VT_UI1;
  static constexpr std::string_view kName = "a BYTE";
};
template <>
struct NumberElement<SHORT> : IntegerElement<SHORT> {
  static constexpr VARTYPE kVarType = VT_I2;
  static constexpr std::string_view kName = "a short";
};
template <>
struct NumberElement<LONG> : IntegerElement<LONG> {
  static constexpr VARTYPE kVarType = VT_I4;
  static constexpr std::string_view kName = "a long";
};
template <>
struct NumberElement<float> : RealElement<float> {
  static constexpr VARTYPE kVarType = VT_R4;
  static constexpr std::string_view kName = "a single-precision float";
  // Magnitudes between the smallest normal double and the smallest normal float are refused; below
  // that they read as 0.
  static bool InRange(double value) {
    const double magnitude = std::fabs(value);
    return magnitude <= 3.4028234663852886e+38 &&
           (magnitude <= 2.2250738585072014e-308 || magnitude >= 1.1754943508222875e-38);
  }
};
template <>
struct NumberElement<double> : RealElement<double> {
  static constexpr VARTYPE kVarType = VT_R8;
  static constexpr std::string_view kName = "a double";
  static bool InRange(double) { return true; }
};

// The refusal text for a value read from the instrument that does not fit T; empty when it fits.
template <class T>
std::string ReadRangeRefusal(double value) {
  if (NumberElement<T>::InRange(value)) return {};
  std::string number;
  PrintfInCLocale(&number, "%e", value);
  return "Overflow or underflow reading value of '" + number + "' into " + std::string(NumberElement<T>::kName) + ".";
}

// Runs visit(std::type_identity<T>{}) for the element type of a SAFEARRAY; unknown() for any other type.
template <class Visit, class Unknown>
HRESULT VisitNumberType(VARTYPE vt, Visit&& visit, Unknown&& unknown) {
  switch (vt) {
    case VT_UI1:
      return visit(std::type_identity<BYTE>{});
    case VT_I2:
      return visit(std::type_identity<SHORT>{});
    case VT_I4:
      return visit(std::type_identity<LONG>{});
    case VT_R4:
      return visit(std::type_identity<float>{});
    case VT_R8:
      return visit(std::type_identity<double>{});
    default:
      return unknown();
  }
}

// Runs write(data, count) with the elements of a SAFEARRAY of BYTE, short, long, float or double, locked
// meanwhile: one dimension and lower bound 0 (ValidateSafeArray); any other element type is an invalid
// value (message 8) of "pszValues". A failure to unlock replaces success.
template <class Write>
HRESULT WithSafeArrayNumbers(SAFEARRAY* psa, IErrorReporter* reporter, Write&& write) {
  HRESULT hr = ValidateSafeArray(psa, VT_NULL, reporter);
  if (FAILED(hr)) return hr;
  VARTYPE vt = VT_EMPTY;
  hr = SafeArrayGetVartype(psa, &vt);
  if (FAILED(hr)) return hr;
  void* data = nullptr;
  hr = SafeArrayAccessData(psa, &data);
  if (FAILED(hr)) return hr;
  LONG upperBound = -1;
  hr = SafeArrayGetUBound(psa, 1, &upperBound);
  if (SUCCEEDED(hr)) {
    hr = VisitNumberType(
        vt,
        [&](auto type) {
          using T = typename decltype(type)::type;
          return write(static_cast<const T*>(data), upperBound + 1);
        },
        [&] {
          return reporter->ReportInvalidValue("pszValues", "<Unknown Array Type>",
                                              "Unknown type of array passed to WriteList function.");
        });
  }
  const HRESULT hrUnlock = SafeArrayUnaccessData(psa);
  return FAILED(hr) ? hr : hrUnlock;
}

// The target of a SAFEARRAY read: not null (message 22, "ppsaData"); an array already in it is destroyed.
inline HRESULT ClearSafeArrayTarget(SAFEARRAY** ppsaData, IErrorReporter* reporter) {
  if (!ppsaData) return reporter->ReportNullPointer("ppsaData", "");
  if (*ppsaData) {
    const HRESULT hr = SafeArrayDestroy(*ppsaData);
    if (FAILED(hr)) return hr;
    *ppsaData = nullptr;
  }
  return S_OK;
}
