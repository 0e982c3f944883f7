// The argument list of the formatted I/O engine. Each argument carries its kind, and each conversion
// takes only the kinds it can use: a missing argument or one of another kind gives E_INVALIDARG.
//
// Print values:  int32_t (also short, char, bool and VARIANT_BOOL, which widen to it; "*" takes one too),
//                int64_t (the "I" size letter, which also accepts an int32_t), double (also float),
//                const char* / std::string_view / std::string (8-bit text), BSTR (the "$B" target).
// Scan targets:  uint8_t* ("b"), int16_t* ("h", VARIANT_BOOL enums), int32_t* (plain, "l", enums, "#"),
//                int64_t* ("I"), float* (real without size letter), double* ("l", "L"),
//                std::string* ("$C"), BSTR* ("$B"), a char buffer (std::span<char> or char[N]: "%c" and the
//                string conversions without target letter; its size bounds what is stored, NUL included).
// Arrays:        print and block data as const or plain pointers to the elements (uint8_t, int16_t,
//                int32_t, int64_t, float, double; const char* const*, const std::string*, const BSTR* for
//                string arrays), scan lists into plain pointers to count elements (a char list: one char
//                buffer of count elements of width + 1 bytes), SAFEARRAY* and SAFEARRAY** ("$S").
// The constructors are implicit so that a call lists plain values; an argument refers to the caller's
// value (text, buffer, target), which must outlive the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "comrt/safearray.h"
#include "comrt/types.h"

class FormatArg {
 public:
  using Value = std::variant<int32_t, int64_t, double, const char*, std::string_view, BSTR, uint8_t*, int16_t*,
                             int32_t*, int64_t*, float*, double*, std::string*, BSTR*, std::span<char>, SAFEARRAY*,
                             SAFEARRAY**, const uint8_t*, const int16_t*, const int32_t*, const int64_t*, const float*,
                             const double*, const char* const*, const std::string*, const BSTR*>;

  FormatArg(int32_t value) : m_value(value) {}
  FormatArg(int64_t value) : m_value(value) {}
  FormatArg(double value) : m_value(value) {} 
  FormatArg(const char* text) : m_value(text) {}
  FormatArg(std::string_view text) : m_value(text) {}
  FormatArg(const std::string& text) : m_value(std::string_view(text)) {}
  FormatArg(BSTR text) : m_value(text) {}
  FormatArg(uint8_t* target) : m_value(target) {}
  FormatArg(int16_t* target) : m_value(target) {}
  FormatArg(int32_t* target) : m_value(target) {}
  FormatArg(int64_t* target) : m_value(target) {}
  FormatArg(float* target) : m_value(target) {}
  FormatArg(double* target) : m_value(target) {}
  FormatArg(std::string* target) : m_value(target) {}
  FormatArg(BSTR* target) : m_value(target) {}
  FormatArg(std::span<char> buffer) : m_value(buffer) {}
  template <size_t N>
  FormatArg(char (&buffer)[N]) : m_value(std::span<char>(buffer)) {}
  FormatArg(SAFEARRAY* array) : m_value(array) {}
  FormatArg(SAFEARRAY** target) : m_value(target) {}
  FormatArg(const uint8_t* data) : m_value(data) {}
  FormatArg(const int16_t* data) : m_value(data) {}
  FormatArg(const int32_t* data) : m_value(data) {}
  FormatArg(const int64_t* data) : m_value(data) {}
  FormatArg(const float* data) : m_value(data) {}
  FormatArg(const double* data) : m_value(data) {}
  FormatArg(const char* const* texts) : m_value(texts) {}
  FormatArg(const std::string* texts) : m_value(texts) {}
  FormatArg(const BSTR* texts) : m_value(texts) {}

  const Value& value() const { return m_value; }

 private:
  Value m_value;
};

// The running position in an argument list. A query prints and then scans with the same list, so the
// read targets follow the write arguments.
class FormatArgs {
  template <class T, class Variant>
  struct Holds;
  template <class T, class... Kinds>
  struct Holds<T, std::variant<Kinds...>> : std::bool_constant<(std::is_same_v<T, Kinds> || ...)> {};
  template <class T>
  static constexpr bool kHolds = Holds<T, FormatArg::Value>::value;

 public:
  explicit FormatArgs(std::span<const FormatArg> args) : m_args(args) {}

  // The next argument when it holds a T; nothing is consumed on failure.
  template <class T>
  HRESULT Take(T* value) {
    const T* held = m_next < m_args.size() ? std::get_if<T>(&m_args[m_next].value()) : nullptr;
    if (!held) return E_INVALIDARG;
    *value = *held;
    ++m_next;
    return S_OK;
  }
  // The elements of an array to print: a const or a plain pointer to T.
  template <class T>
  HRESULT TakeArray(const T** data) {
    if (SUCCEEDED(Take(data))) return S_OK;
    if constexpr (kHolds<T*>) {
      T* plain = nullptr;
      const HRESULT hr = Take(&plain);
      *data = plain;
      return hr;
    }
    return E_INVALIDARG;
  }
  // A 64-bit value; a 32-bit one is widened.
  HRESULT TakeInt64(int64_t* value);
  // 8-bit text: a non-null const char*, a string view, or a char buffer up to its first NUL.
  HRESULT TakeText(std::string_view* text);

  size_t ConsumedCount() const { return m_next; }

 private:
  std::span<const FormatArg> m_args;
  size_t m_next = 0;
};
