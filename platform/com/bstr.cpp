/*
 * Builds, measures and frees length-prefixed strings, and converts them to and from single-byte
 * text. The length-taking allocators go through Allocate and hand out a pointer just past the
 * prefix, so SysFreeString and SysStringByteLen step back to the block's start through Block. The
 * Sys allocators report failure as null, which AnsiToBstr and the CComBSTR constructors turn into
 * an exception.
 */
#include "comrt/bstr.h"

#include <cstdlib>
#include <cstring>

#include "comrt/exception.h"

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

// Layout: a 32-bit byte length, the characters, then a two-byte terminator.
BSTR Allocate(uint32_t byteLength) {
  // The extra byte keeps a whole zero code unit at an even offset when the length is odd: with 3
  // bytes of text, the unit at text offsets 4 and 5 still lies inside the 4 + 3 + 2 + 1 = 10 byte
  // block.
  const size_t total = kPrefix + size_t{byteLength} + sizeof(OLECHAR) + 1;
  auto* block = static_cast<char*>(std::calloc(1, total));
  if (!block) return nullptr;
  std::memcpy(block, &byteLength, kPrefix);
  return reinterpret_cast<BSTR>(block + kPrefix);
}

char* Block(BSTR text) { return reinterpret_cast<char*>(text) - kPrefix; }

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<uint32_t>(std::char_traits<char16_t>::length(text)));
}

BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length) {
  // Bounding the count first keeps the byte length within 32 bits, so the multiplication below
  // cannot wrap.
  if (length > (UINT32_MAX - 16) / sizeof(OLECHAR)) return nullptr;
  BSTR result = Allocate(length * static_cast<uint32_t>(sizeof(OLECHAR)));
  if (result && text) std::memcpy(result, text, length * sizeof(OLECHAR));
  return result;
}

BSTR SysAllocStringByteLen(const char* text, uint32_t length) {
  if (length > UINT32_MAX - 16) return nullptr;
  BSTR result = Allocate(length);
  if (result && text) std::memcpy(result, text, length);
  return result;
}

void SysFreeString(BSTR text) {
  if (text) std::free(Block(text));
}

uint32_t SysStringByteLen(BSTR text) {
  if (!text) return 0;
  uint32_t length;
  std::memcpy(&length, Block(text), kPrefix);
  return length;
}

uint32_t SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

std::string ToAnsi(std::u16string_view text) {
  std::string result(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) result[i] = text[i] <= 0xFF ? static_cast<char>(text[i]) : '?';
  return result;
}

std::string ToAnsi(const OLECHAR* text) { return text ? ToAnsi(std::u16string_view(text)) : std::string(); }

std::string BstrToAnsi(BSTR text) { return ToAnsi(std::u16string_view(text ? text : u"", SysStringLen(text))); }

std::u16string ToWide(std::string_view text) {
  std::u16string result(text.size(), u'\0');
  // Going through unsigned char prevents sign extension, so byte 0xE9 becomes 0x00E9 and not
  // 0xFFE9.
  for (size_t i = 0; i < text.size(); ++i) result[i] = static_cast<unsigned char>(text[i]);
  return result;
}

BSTR AnsiToBstr(std::string_view text) {
  const std::u16string wide = ToWide(text);
  BSTR result = SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
  if (!result) AtlThrow(E_OUTOFMEMORY);
  return result;
}

CComBSTR::CComBSTR(std::string_view ansi) : m_str(AnsiToBstr(ansi)) {}

CComBSTR::CComBSTR(const OLECHAR* text) : m_str(SysAllocString(text)) {
  if (text && !m_str) AtlThrow(E_OUTOFMEMORY);
}

CComBSTR::CComBSTR(const CComBSTR& other) : m_str(nullptr) {
  if (other.m_str) {
    // Taking the stored length, not searching for a terminator, carries embedded nulls into the
    // copy.
    m_str = SysAllocStringLen(other.m_str, other.Length());
    if (!m_str) AtlThrow(E_OUTOFMEMORY);
  }
}
