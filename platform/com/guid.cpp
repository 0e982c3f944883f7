/*
 * Converts GUIDs to and from registry text and hashes them for use as keys. Parsing checks every
 * character before any digit is converted.
 */
#include "comrt/guid.h"

#include <cstdio>

std::string GuidToString(REFGUID g) {
  // The text is 38 characters plus the terminator, so 40 bytes hold it.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1),
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return text;
}

bool GuidFromString(const std::string& text, GUID* guid) {
  std::string bare = text;
  // With only one brace the text keeps its length and fails the next test.
  if (bare.size() == 38 && bare.front() == '{' && bare.back() == '}') bare = bare.substr(1, 36);
  if (bare.size() != 36) return false;
  for (size_t i = 0; i < bare.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = bare[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    // HexDigit throws on a non-digit, so bad text must be refused here, with *guid still
    // untouched.
    if (dash ? c != '-' : !hex) return false;
  }
  auto hex = [&](size_t at, int digits) { return guid_detail::Hex(bare.c_str() + at, digits); };
  GUID g{hex(0, 8), static_cast<uint16_t>(hex(9, 4)), static_cast<uint16_t>(hex(14, 4)), {}};
  g.Data4[0] = static_cast<uint8_t>(hex(19, 2));
  g.Data4[1] = static_cast<uint8_t>(hex(21, 2));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(hex(24 + 2 * i, 2));
  *guid = g;
  return true;
}

size_t GuidHash::operator()(REFGUID g) const noexcept {
  size_t h = g.Data1 ^ (static_cast<size_t>(g.Data2) << 16) ^ (static_cast<size_t>(g.Data3) << 32);
  // Multiplying before each byte makes the order of Data4 count.
  for (uint8_t b : g.Data4) h = h * 131 + b;
  return h;
}
