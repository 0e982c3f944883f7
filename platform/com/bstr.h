// BSTR: a length-prefixed char16_t string; a null BSTR reads as the empty string. The thread's ANSI code
// page is ISO-8859-1, so instrument bytes survive every round trip through a BSTR.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "comrt/types.h"

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length);
// length bytes of text (or zeroed bytes when text is null); the byte length may be odd.
BSTR SysAllocStringByteLen(const char* text, uint32_t length);
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);
uint32_t SysStringByteLen(BSTR text);

// ANSI <-> UTF-16 with the code page above: byte b <-> code unit b; a code unit above 0xFF becomes '?'.
std::string ToAnsi(std::u16string_view text);
std::string ToAnsi(const OLECHAR* text);  // null gives ""
std::string BstrToAnsi(BSTR text);        // the whole BSTR, embedded nulls included
std::u16string ToWide(std::string_view text);
// A new BSTR of the text; throws E_OUTOFMEMORY when it cannot be allocated.
BSTR AnsiToBstr(std::string_view text);

// Owns one BSTR.
class CComBSTR {
 public:
  CComBSTR() = default;
  explicit CComBSTR(std::string_view ansi);
  explicit CComBSTR(const OLECHAR* text);
  CComBSTR(const CComBSTR& other);
  CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
  ~CComBSTR() { SysFreeString(m_str); }
  CComBSTR& operator=(CComBSTR other) noexcept {
    std::swap(m_str, other.m_str);
    return *this;
  }

  operator BSTR() const { return m_str; }  // NOLINT
  // For an out parameter: the held string is freed first.
  BSTR* operator&() {
    Empty();
    return &m_str;
  }
  uint32_t Length() const { return SysStringLen(m_str); }
  void Empty() { SysFreeString(std::exchange(m_str, nullptr)); }
  BSTR Detach() { return std::exchange(m_str, nullptr); }
  std::string ToAnsi() const { return BstrToAnsi(m_str); }

  BSTR m_str = nullptr;
};
