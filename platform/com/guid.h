// GUIDs: the identifiers of interfaces and classes.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "comrt/types.h"

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];

  // Two words at once (the fields leave no padding): QueryInterface compares on every call.
  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    using Words = std::array<uint64_t, 2>;
    return std::bit_cast<Words>(a) == std::bit_cast<Words>(b);
  }
};
static_assert(sizeof(GUID) == 16, "a GUID compares as two words");
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL{};


namespace guid_detail {
constexpr uint32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  throw "not a hexadecimal digit";  // a compile-time error in a constant expression
}
constexpr uint32_t Hex(const char* s, int digits) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) v = v * 16 + HexDigit(s[i]);
  return v;
}
}  // namespace guid_detail

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", without braces; checked at compile time.
consteval GUID MakeGuid(const char (&text)[37]) {
  using guid_detail::Hex;
  if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') throw "badly formed GUID";
  GUID g{Hex(text, 8), static_cast<uint16_t>(Hex(text + 9, 4)), static_cast<uint16_t>(Hex(text + 14, 4)), {}};
  g.Data4[0] = static_cast<uint8_t>(Hex(text + 19, 2));
  g.Data4[1] = static_cast<uint8_t>(Hex(text + 21, 2));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(Hex(text + 24 + 2 * i, 2));
  return g;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, as the registry writes it.
std::string GuidToString(REFGUID guid);
// Reads the braced or bare form; false when the text is not a GUID.
bool GuidFromString(const std::string& text, GUID* guid);

struct GuidHash {
  size_t operator()(REFGUID g) const noexcept;
};
