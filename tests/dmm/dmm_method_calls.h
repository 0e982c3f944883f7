// Every COM method of the driver as a row that a test can call with made-up arguments, so that one loop
// covers all methods of an interface. Inputs come from an Inputs record; each output is a fresh variable
// that starts at kUntouched (numbers) or null (strings, arrays, interfaces), so a test sees what the call
// wrote. The same arguments can also go through the command step's formatting, to read the command text
// that a method would send.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "com/method_frame.h"
#include "com_client/driver_fixture.h"
#include "comrt/safearray.h"
#include "dmm/method_facts.h"
#include "dmm/quvelle.h"
#include "visa_com/visa_com.h"

// The inputs of a call: the first and second double (Range and Resolution, or a put's value), every 32-bit
// integer or enumeration, every VARIANT_BOOL. A BSTR input is null.
struct Inputs {
  double reals[2] = {10.0, 0.001};
  int32_t integer = 10;
  VARIANT_BOOL flag = VARIANT_TRUE;
};

// A put's value in every form the property's type can take.
inline Inputs Value(double value) {
  const auto integer = static_cast<int32_t>(value);
  return Inputs{{value, value}, integer, static_cast<VARIANT_BOOL>(integer)};
}

// What a numeric output holds before the call.
inline constexpr double kUntouched = 77;

struct CallResult {
  HRESULT hr = E_FAIL;
  std::vector<double> numbers;    // the numeric outputs after the call, in declaration order
  IUnknown* face = nullptr;       // an interface output as handed out (compare only: already released)
  bool pointerHandedOut = false;  // a string, array or interface output is not null
};

struct FormattedCommand {
  bool hasCommand = false;  // the method has a command step
  HRESULT hr = E_FAIL;
  std::string text;
  std::string reply;  // the reply format the method pushes
};

// The driver object behind its default interface.
inline Quvelle* DriverObject(IQuvelle* driver) {
  return static_cast<Quvelle*>(static_cast<InterfaceAdapter<IQuvelle, Quvelle>*>(driver));
}

namespace method_calls_detail {

// Outputs are pointers; a BSTR is an input. WriteBytes' Buffer (an input by reference) is held like an output.
template <class T>
inline constexpr bool kIsOutput = std::is_pointer_v<T> && !std::is_same_v<T, BSTR>;

template <class T>
struct Output {
  using Value = std::remove_pointer_t<T>;
  Value value = Initial();
  static Value Initial() {
    if constexpr (std::is_pointer_v<Value>)
      return nullptr;
    else
      return static_cast<Value>(kUntouched);
  }
};
struct NoOutput {};

template <class T>
using Storage = std::conditional_t<kIsOutput<T>, Output<T>, NoOutput>;

// The index of parameter Index among the parameters of type T.
template <class T, size_t Index, class... Params>
constexpr size_t SameTypeBefore() {
  constexpr bool same[] = {std::is_same_v<T, Params>..., false};
  size_t count = 0;
  for (size_t i = 0; i < Index; ++i) count += same[i] ? 1 : 0;
  return count;
}

template <class T, size_t Index, class... Params>
T Argument(Storage<T>& storage, const Inputs& inputs, bool nullOutputs) {
  if constexpr (kIsOutput<T>) {
    return nullOutputs ? nullptr : &storage.value;
  } else if constexpr (std::is_same_v<T, double>) {
    constexpr size_t index = SameTypeBefore<double, Index, Params...>();
    static_assert(index < 2, "no method takes more than two doubles");
    return inputs.reals[index];
  } else if constexpr (std::is_same_v<T, VARIANT_BOOL>) {
    return inputs.flag;
  } else if constexpr (std::is_same_v<T, BSTR>) {
    return nullptr;
  } else {
    return static_cast<T>(inputs.integer);
  }
}

template <class T>
void Collect(Output<T>& output, CallResult* result) {
  auto& value = output.value;
  using Value = std::remove_reference_t<decltype(value)>;
  if constexpr (std::is_same_v<Value, BSTR>) {
    result->pointerHandedOut |= value != nullptr;
    SysFreeString(value);
  } else if constexpr (std::is_same_v<Value, SAFEARRAY*>) {
    result->pointerHandedOut |= value != nullptr;
    if (value) SafeArrayDestroy(value);
  } else if constexpr (std::is_pointer_v<Value>) {
    static_assert(std::is_base_of_v<IUnknown, std::remove_pointer_t<Value>>);
    result->pointerHandedOut |= value != nullptr;
    result->face = value;
    if (value) value->Release();
  } else {
    result->numbers.push_back(static_cast<double>(value));
  }
}
inline void Collect(NoOutput&, CallResult*) {}

template <class I, class... Params, size_t... Index>
CallResult CallWith(IQuvelle* driver, HRESULT (I::*method)(Params...), [[maybe_unused]] const Inputs& inputs,
                    [[maybe_unused]] bool nullOutputs, std::index_sequence<Index...>) {
  CallResult result;
  CComPtr<I> face;
  result.hr = driver->QueryInterface(I::iid, reinterpret_cast<void**>(&face));
  if (FAILED(result.hr)) return result;
  std::tuple<Storage<Params>...> storage;
  result.hr = (face.get()->*method)(
      Argument<Params, Index, Params...>(std::get<Index>(storage), inputs, nullOutputs)...);
  (Collect(std::get<Index>(storage), &result), ...);
  return result;
}

template <class I, class... Params, size_t... Index>
HRESULT FormatWith(CDriver* driver, const char* commandTemplate, std::string* text, HRESULT (I::*)(Params...),
                   [[maybe_unused]] const Inputs& inputs, std::index_sequence<Index...>) {
  std::tuple<Storage<Params>...> storage;
  return FormatInstrumentCommand(driver, commandTemplate, text,
                                 Argument<Params, Index, Params...>(std::get<Index>(storage), inputs, false)...);
}

template <class I, class... Params>
constexpr int CountOutputs(HRESULT (I::*)(Params...)) {
  return (0 + ... + (kIsOutput<Params> ? 1 : 0));
}

template <class T>
constexpr bool IsInterfaceOutput() {
  if constexpr (std::is_pointer_v<T> && std::is_pointer_v<std::remove_pointer_t<T>>)
    return std::is_base_of_v<IUnknown, std::remove_pointer_t<std::remove_pointer_t<T>>>;
  return false;
}

template <class I, class... Params>
constexpr bool HandsOutInterface(HRESULT (I::*)(Params...)) {
  return (false || ... || IsInterfaceOutput<Params>());
}

template <auto Method>
CallResult Call(IQuvelle* driver, const Inputs& inputs, bool nullOutputs) {
  return [&]<class I, class... Params>(HRESULT (I::*method)(Params...)) {
    return CallWith(driver, method, inputs, nullOutputs, std::index_sequence_for<Params...>());
  }(Method);
}

template <auto Method>
HRESULT Format(CDriver* driver, const char* commandTemplate, std::string* text, const Inputs& inputs) {
  return [&]<class I, class... Params>(HRESULT (I::*method)(Params...)) {
    return FormatWith(driver, commandTemplate, text, method, inputs, std::index_sequence_for<Params...>());
  }(Method);
}

}  // namespace method_calls_detail

struct MethodCase {
  std::string_view interfaceName;
  std::string_view methodName;
  IID iid;
  quvelle::InterfaceCategory category;
  const InstrumentCommand* command;  // null when the method sends none
  int outputs;             // pointer parameters, WriteBytes' Buffer included
  bool handsOutInterface;  // a child getter, or IQuvelleSystem::get_DirectIO
  CallResult (*call)(IQuvelle* driver, const Inputs& inputs, bool nullOutputs);
  HRESULT (*format)(CDriver* driver, const char* commandTemplate, std::string* text, const Inputs& inputs);

  std::string Name() const { return std::string(interfaceName) + "::" + std::string(methodName); }
  bool IsProperty() const { return methodName.starts_with("get_") || methodName.starts_with("put_"); }
};

inline constexpr MethodCase kMethodCases[] = {
#define QUVELLE_METHOD(Interface, Method, Flags, Params, Args)                                                 \
  {#Interface, #Method, Interface::iid, Interface::category, InstrumentCommandOf(#Interface, #Method),          \
   method_calls_detail::CountOutputs(&Interface::Method), method_calls_detail::HandsOutInterface(&Interface::Method), \
   &method_calls_detail::Call<&Interface::Method>, &method_calls_detail::Format<&Interface::Method>},
#include "quvelle/quvelle_methods.def"
};

inline const MethodCase& FindMethod(std::string_view interfaceName, std::string_view methodName) {
  for (const MethodCase& method : kMethodCases)
    if (method.interfaceName == interfaceName && method.methodName == methodName) return method;
  ADD_FAILURE() << "no method " << interfaceName << "::" << methodName;
  return kMethodCases[0];
}

// The groups of methods that the tests run through, by the category of the declaring interface. The direct
// I/O methods of IQuvelleSystem are the driver's own but never talk through the command step.
inline bool DirectIoMethod(const MethodCase& method) { return method.iid == IQuvelleSystem::iid; }
inline bool OwnInstrumentMethod(const MethodCase& method) {
  return method.category == quvelle::InterfaceCategory::OWN && !DirectIoMethod(method);
}
inline bool DmmClassMethod(const MethodCase& method) { return method.category == quvelle::InterfaceCategory::CLASS; }

// The methods of any of the groups, in table order.
template <class... Groups>
std::vector<const MethodCase*> MethodsOf(Groups... groups) {
  std::vector<const MethodCase*> methods;
  for (const MethodCase& method : kMethodCases)
    if ((groups(method) || ...)) methods.push_back(&method);
  return methods;
}

// The command the method's command step would format for these inputs, under the method's call context
// as the frame has it while the step runs.
inline FormattedCommand FormatCommand(IQuvelle* driver, const MethodCase& method, const Inputs& inputs) {
  FormattedCommand formatted;
  if (!method.command) return formatted;
  formatted.hasCommand = true;
  formatted.reply = method.command->reply;
  Quvelle* object = DriverObject(driver);
  const CCallContext context(method.iid, std::string(method.interfaceName), std::string(method.methodName));
  CCallContextGuard running(object, &context);
  formatted.hr = method.format(object, method.command->command, &formatted.text, inputs);
  return formatted;
}

inline std::string NullPointerText(std::string_view method, std::string_view parameter) {
  return "Quvelle: Null pointer passed for method '" + std::string(method) + "', parameter '" +
         std::string(parameter) + "'.";
}
