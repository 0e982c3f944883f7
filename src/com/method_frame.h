// The one method frame every COM entry point runs: object lock, call context, initialization check,
// error-object reset, output checks, trace record, finite reals, simulated properties, command step,
// implementation; undone in reverse order on every way out. A transport timeout that ends the call becomes
// the driver's I/O timeout message, except in direct I/O.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "comrt/error_info.h"
#include "comrt/exception.h"
#include "com/method_descriptor.h"
#include "comrt/object_root.h"
#include "core/driver.h"
#include "core/method_trace.h"
#include "formatted_io/formatted_io.h"
#include "visa_com/visa_com.h"

namespace frame_detail {

// Outputs are pointers; BSTR and SAFEARRAY* are inputs.
template <class T>
inline constexpr bool kIsOutput = std::is_pointer_v<T> && !std::is_same_v<T, BSTR> && !std::is_same_v<T, SAFEARRAY*>;

// Numbers and enumerations are what the attribute cache holds.
template <class T>
inline constexpr bool kIsCacheable = std::is_arithmetic_v<std::remove_pointer_t<T>> ||
                                     std::is_enum_v<std::remove_pointer_t<T>>;

// The index of the first null output in declaration order, or -1. An input passed by reference is skipped.
template <class... Args>
int FirstNullOutput(const CMethodDescriptor& method, Args... args) {
  int index = 0, found = -1;
  [[maybe_unused]] auto test = [&](auto arg) {
    if constexpr (kIsOutput<decltype(arg)>)
      if (found < 0 && arg == nullptr && !method.IsInputByReference(index)) found = index;
    ++index;
  };
  (test(args), ...);
  return found;
}

// A method with exactly one output starts it empty: 0, VARIANT_FALSE, a null BSTR, array or interface.
// An input passed by reference is no output.
template <class... Args>
void ClearSingleOutput(const CMethodDescriptor& method, Args... args) {
  int index = 0, outputs = 0;
  [[maybe_unused]] auto isOutput = [&](auto arg) { return kIsOutput<decltype(arg)> && !method.IsInputByReference(index++); };
  ((outputs += isOutput(args) ? 1 : 0), ...);
  if (outputs != 1) return;
  index = 0;
  [[maybe_unused]] auto clear = [&](auto arg) {
    if constexpr (kIsOutput<decltype(arg)>)
      if (!method.IsInputByReference(index)) *arg = {};
    ++index;
  };
  (clear(args), ...);
}

// An input as a one-element tuple of its format argument; an output as an empty tuple.
template <class Arg>
auto InputOf(Arg arg) {
  if constexpr (kIsOutput<Arg>) return std::tuple<>();
  else return std::tuple<FormatArg>(arg);
}

// Answers a simulated property from the attribute cache: a getter reads (or gets the default), a setter
// stores the value unchecked.
template <class Arg>
void RunSimulatedProperty(CNode* node, const SimulatedProperty& property, Arg arg) {
  if constexpr (kIsOutput<Arg>) {
    using T = std::remove_pointer_t<Arg>;
    if (property.readOnly || !node->GetCacheEntry<T>(property.key)->GetValue(arg))
      *arg = static_cast<T>(property.defaultValue);
  } else {
    node->GetCacheEntry<Arg>(property.key)->SetValue(arg);
  }
}

// The first real input that is not finite, refused as an invalid value (message 8) that names its
// parameter; S_OK when every real input is finite.
template <class Driver, class... Args>
HRESULT RefuseNonFiniteReals(Driver* driver, const CMethodDescriptor& method, Args... args) {
  size_t index = 0;
  HRESULT hr = S_OK;
  [[maybe_unused]] auto test = [&](auto arg) {
    if constexpr (std::is_floating_point_v<decltype(arg)>)
      if (hr == S_OK && !std::isfinite(arg))
        hr = driver->ReportInvalidValue(method.m_context.m_strMethod, method.ParameterName(index), arg);
    ++index;
  };
  (test(args), ...);
  return hr;
}

// The trace record of one argument: enumerations as 32-bit integers, interfaces as IUnknown, an input
// array passed by reference as the array it refers to.
template <class Arg>
CTraceParameter TraceParameterOf(const CMethodDescriptor& method, size_t index, Arg arg) {
  const std::string_view name = method.ParameterName(index);
  using Target = std::remove_pointer_t<Arg>;
  if constexpr (std::is_enum_v<Arg>)
    return {name, static_cast<LONG>(arg)};
  else if constexpr (std::is_enum_v<Target>)
    return {name, reinterpret_cast<LONG*>(arg)};
  else if constexpr (std::is_pointer_v<Target> && std::is_base_of_v<IUnknown, std::remove_pointer_t<Target>>)
    return {name, reinterpret_cast<IUnknown**>(arg)};
  else if constexpr (std::is_same_v<Arg, SAFEARRAY**>)
    return method.IsInputByReference(static_cast<int>(index)) ? CTraceParameter(name, arg ? *arg : nullptr)
                                                               : CTraceParameter(name, arg);
  else
    return {name, arg};
}

template <size_t... Index, class... Args>
std::array<CTraceParameter, sizeof...(Args)> TraceParametersOf(const CMethodDescriptor& method,
                                                                std::index_sequence<Index...>, Args... args) {
  return {TraceParameterOf(method, Index, args)...};
}

}  // namespace frame_detail

// Formats an own-interface method's command template (its text, or its tokens) with its inputs, in
// declaration order. The argument list lives on the stack: the frame allocates nothing for it.
template <class Template, class... Args>
HRESULT FormatInstrumentCommand(CDriver* driver, const Template& commandTemplate, std::string* text, Args... args) {
  const auto inputs = std::apply([](auto... input) { return std::array<FormatArg, sizeof...(input)>{input...}; },
                                 std::tuple_cat(frame_detail::InputOf(args)...));
  FormatArgs list(inputs);
  return CFormattedIo::FormatStringV(text, driver, commandTemplate, list);
}

// Runs the frame around implementation(driver) for a call with args.
template <class Driver, class Implementation>
struct MethodFrame {
  Driver* driver;
  const CMethodDescriptor& method;
  Implementation& implementation;

  template <class... Args>
  HRESULT operator()(Args... args) const {
    using namespace frame_detail;
    return CallAtBoundary([&]() -> HRESULT {
      CComObjectRoot::ObjectLock lock(driver);
      CCallContextGuard context(driver->GetDriver(), &method.m_context);
      if (!method.IsExempt() && !driver->IsInitialized()) return driver->ReportError(MSG_NOT_CONNECTED);
      SetErrorInfo(0, nullptr);
      const int nullOutput = FirstNullOutput(method, args...);
      if (nullOutput >= 0)
        return driver->ReportError(MSG_NULL_POINTER, {method.m_context.m_strMethod, method.ParameterName(nullOutput)});
      ClearSingleOutput(method, args...);
      HRESULT hr = S_OK;
      const auto parameters = TraceParametersOf(method, std::index_sequence_for<Args...>(), args...);
      const CMethodTrace trace(driver->GetTraceWriter(), method.m_context, &hr, parameters);
      hr = CallAtBoundary([&] { return RunImplementation(args...); });
      // A timeout that ends the operation, wherever the exchange ran out of time, is the driver's I/O
      // timeout, with the transport's account of it as the insert.
      if (hr == visa::kErrorTimeout && !method.IsDirectIo()) hr = driver->GetErrorReporter()->ReportIoTimeout("");
      return hr;
    });
  }

  // The simulated property, or the command step, or the implementation alone.
  template <class... Args>
  HRESULT RunImplementation(Args... args) const {
    using namespace frame_detail;
    // A real that is not finite is neither a setting nor a command argument: refused before it is kept or sent.
    if ((method.m_pSimulated && driver->IsSimulating()) || method.m_pCommand)
      if (const HRESULT hr = RefuseNonFiniteReals(driver, method, args...); FAILED(hr)) return hr;
    if constexpr (sizeof...(Args) == 1 && (kIsCacheable<Args> && ...)) {
      if (method.m_pSimulated && driver->IsSimulating()) {
        RunSimulatedProperty(driver, *method.m_pSimulated, args...);
        return S_OK;
      }
    }
    if (!method.m_pCommand) return implementation(driver);
    return RunCommandStep(args...);
  }

  // An own-interface method: its formatted command (and a query's reply format) is pending while the
  // implementation runs, and popped on every way out. In simulation, where nothing is sent, a command
  // that cannot fail to format is left unformatted and nothing is pending.
  template <class... Args>
  HRESULT RunCommandStep(Args... args) const {
    if (method.m_skipsFormattingInSimulation && driver->IsSimulating()) return implementation(driver);
    struct PopPending {
      Driver* driver;
      bool query = false;
      ~PopPending() {
        driver->PopCommand();
        if (query) driver->PopResponseFormat();
      }
    };
    std::string& command = driver->PushEmptyCommand();
    PopPending pop{driver};
    const HRESULT formatted = FormatInstrumentCommand(driver, *method.m_commandFormat, &command, args...);
    if (*method.m_pCommand->reply != '\0') {
      driver->PushResponseFormat(*method.m_replyFormat);
      pop.query = true;
    }
    return FAILED(formatted) ? formatted : implementation(driver);
  }
};
