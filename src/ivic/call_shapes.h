// The bodies of the generated C functions, one template per shape. Each refuses a null output pointer
// first, then takes the session's interface with the session's lock, calls the member, converts its status
// and writes the caller's outputs only when the status is not negative, all before the lock is released. An
// IVI DMM class member that is not implemented records a text naming what does its job instead.
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "comrt/bstr.h"
#include "comrt/safearray.h"
#include "ivic/buffer_rules.h"
#include "ivic/c_boundary.h"
#include "ivic/class_counterparts.h"
#include "ivic/session_bridge.h"
#include "ivic/status_codes.h"
#include "ivic/vi_string_copy.h"

namespace ivic {

// Who calls a shape: the C function or attribute by name, and the names of the C function's arguments,
// "(Vi, Range, Val)", for the null-pointer texts.
struct CallSite {
  std::string_view name;
  std::string_view arguments;
};

// The IVI-C status of the member's hr, recorded as ConvertStatus does; the not-implemented status of an IVI
// DMM class member records the text that names what does the job instead.
inline ViStatus ConvertMemberStatus(const CallSite& site, ViSession vi, HRESULT hr) {
  if (hr == E_NOTIMPL)
    if (const ClassCounterpart* row = FindClassCounterpart(site.name))
      return SetSessionError(vi, ToViStatus(hr), NotImplementedText(*row).c_str());
  return ConvertStatus(vi, hr);
}

// The index-th name of a stringized argument list "(Vi, Range, Val)".
constexpr std::string_view ArgumentName(std::string_view names, size_t index) {
  names = names.substr(1, names.size() - 2);
  for (; index > 0; --index) names = names.substr(names.find(',') + 1);
  names = names.substr(names.find_first_not_of(' '));
  return names.substr(0, names.find(','));
}

// A value as the other side takes it: a boolean is VARIANT_TRUE or VI_TRUE when not 0; numbers and
// enumerations keep their value.
template <class To, class From>
To ConvertValue(From value) {
  if constexpr (std::is_same_v<To, VARIANT_BOOL>)
    return value ? VARIANT_TRUE : VARIANT_FALSE;
  else if constexpr (std::is_same_v<From, VARIANT_BOOL>)
    return value ? VI_TRUE : VI_FALSE;
  else
    return static_cast<To>(value);
}

// One argument of a member call: an input passes its converted value; an output (a pointer) passes a
// variable of the member's type, zero until the member writes it, and stores it into the caller's.
template <class P, class C>
struct Argument {
  P value;
  explicit Argument(C input) : value(ConvertValue<P>(input)) {}
  P Pass() { return value; }
  void Store() const {}
};
template <class P, class C>
struct Argument<P*, C*> {
  C* caller;
  P local{};
  explicit Argument(C* output) : caller(output) {}
  P* Pass() { return &local; }
  void Store() const { *caller = ConvertValue<C>(local); }
};

// The first null output pointer among args, refused with its name from names; else 0.
template <class... C>
ViStatus CheckOutputs(std::string_view names, ViSession vi, C... args) {
  size_t index = 0;
  ViStatus status = VI_SUCCESS;
  [[maybe_unused]] auto check = [&](auto arg) {
    ++index;  // names start with the session's
    if constexpr (std::is_pointer_v<decltype(arg)>)
      if (status == VI_SUCCESS && !arg) status = RefuseNullPointer(vi, ArgumentName(names, index));
  };
  (check(args), ...);
  return status;
}

// The text of a member that did not fail, copied by the string rule; a warning outranks a truncation.
inline ViStatus TextResult(ViStatus status, const CComBSTR& text, ViInt32 bufferSize, ViChar* buffer) {
  const ViStatus copied = CopyToViString(text.ToAnsi(), bufferSize, buffer);
  return status == VI_SUCCESS ? copied : status;
}

// ACTION and VALUE: the member of interface I, which Face finds for the session, takes the C arguments one
// for one.
template <class I, auto Face = &GetSessionInterface<I>, class Declaring, class... P, class... C>
ViStatus CallMember(const CallSite& site, HRESULT (Declaring::*member)(P...), ViSession vi, C... args) noexcept {
  static_assert(sizeof...(P) == sizeof...(C), "one C parameter per COM parameter");
  return AtCBoundary([&] {
    if (const ViStatus status = CheckOutputs(site.arguments, vi, args...)) return status;
    LockedInterface<I> face;
    if (const ViStatus status = Face(vi, &face)) return status;
    std::tuple<Argument<P, C>...> arguments{Argument<P, C>(args)...};
    const ViStatus status = ConvertMemberStatus(
        site, vi, std::apply([&](auto&... a) { return (face.get()->*member)(a.Pass()...); }, arguments));
    if (status >= 0) std::apply([](const auto&... a) { (a.Store(), ...); }, arguments);
    return status;
  });
}

// TEXT: the member's text goes into the caller's buffer by the string rule.
template <class I, auto Face = &GetSessionInterface<I>, class Declaring>
ViStatus CallTextMember(const CallSite& site, HRESULT (Declaring::*member)(BSTR*), ViSession vi, ViInt32 bufferSize,
                        ViChar* buffer) noexcept {
  return AtCBoundary([&] {
    LockedInterface<I> face;
    if (const ViStatus status = Face(vi, &face)) return status;
    CComBSTR text;
    const HRESULT hr = (face.get()->*member)(&text);
    const ViStatus status = ConvertMemberStatus(site, vi, hr);
    return FAILED(hr) ? status : TextResult(status, text, bufferSize, buffer);
  });
}

// ARRAY: at most arraySize readings of the member go into the caller's array. A negative size is an
// invalid value: it never lifts the limit that the caller's array sets.
template <class I, class Declaring>
ViStatus CallArrayMember(const CallSite& site, HRESULT (Declaring::*member)(LONG, SAFEARRAY**), ViSession vi,
                         ViInt32 maxTimeMilliseconds, ViInt32 arraySize, ViReal64* readings,
                         ViInt32* actualPoints) noexcept {
  return AtCBoundary([&] {
    if (!actualPoints) return RefuseNullPointer(vi, ArgumentName(site.arguments, 4));
    if (arraySize < 0) return SetSessionError(vi, IVI_ERROR_INVALID_VALUE, "Parameter ArraySize is negative.");
    LockedInterface<I> face;
    if (const ViStatus status = GetSessionInterface(vi, &face)) return status;
    SAFEARRAY* values = nullptr;
    const ViStatus status = ConvertMemberStatus(site, vi, (face.get()->*member)(maxTimeMilliseconds, &values));
    const ViStatus copied = status < 0 ? status : CopyReadings(values, arraySize, readings, actualPoints);
    SafeArrayDestroy(values);
    return status == VI_SUCCESS ? copied : status;
  });
}

}  // namespace ivic
