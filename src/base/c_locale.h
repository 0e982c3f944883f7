// Number text in the "C" locale, whatever locale the host program set: "0.1" never becomes "0,1".
#pragma once

#include <locale.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "comrt/types.h"

// The process's "C" locale object, made on first use; null when it cannot be made.
locale_t CLocale();

// Switches the calling thread to the "C" locale for its lifetime (a missing locale object changes nothing).
class CCLocaleScope {
 public:
  CCLocaleScope();
  ~CCLocaleScope();
  CCLocaleScope(const CCLocaleScope&) = delete;
  CCLocaleScope& operator=(const CCLocaleScope&) = delete;

 private:
  locale_t m_previous;
};

// printf of one specifier that the engine built itself (never a caller's text). E_INVALIDARG when the
// C library refuses it (a field too wide for an int).
template <class... Args>
HRESULT PrintfInCLocale(std::string* out, const std::string& spec, Args... args) {
  CCLocaleScope scope;
  const int length = std::snprintf(nullptr, 0, spec.c_str(), args...);
  if (length < 0) return E_INVALIDARG;
  out->resize(static_cast<size_t>(length));
  std::snprintf(out->data(), out->size() + 1, spec.c_str(), args...);
  return S_OK;
}

// strtod in the "C" locale over a text without NUL: the value of the longest prefix that is a number,
// and how many bytes that prefix has (0 when none).
double StrtodInCLocale(std::string_view text, size_t* used);
