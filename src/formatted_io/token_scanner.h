// The token reader of the string, enumeration and list scans: collects bytes up to a terminator, a set
// boundary, a maximum or the end of the response.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "comrt/types.h"
#include "formatted_io/scan_reader.h"

// The bytes that end a token, as a table built once per conversion.
class CTokenTerminators {
 public:
  static CTokenTerminators None() { return CTokenTerminators(); }
  // Each byte of the list ends a token, and so does a NUL byte.
  static CTokenTerminators Bytes(std::string_view bytes);
  // The bytes outside a scanf set (the text between the brackets, a leading "^" included), with glibc's
  // reading of ranges, and NUL, which never belongs to a set; "^" and one byte is that one terminator (and
  // NUL).
  static CTokenTerminators FromSet(std::string_view set);

  bool Contains(char c) const { return m_table[static_cast<unsigned char>(c)]; }
  bool IsSingleBlank() const { return m_bSingleBlank; }

 private:
  std::bitset<256> m_table;
  bool m_bSingleBlank = false;
};

enum TokenFlags : uint32_t {
  SkipLeadingSpace = 0x01,    // white space before the token is skipped (not counted, not stored)
  ReadOnAtMaximum = 0x02,     // at the maximum, read on and drop up to and including the next terminator
  QuoteAware = 0x08,          // quoted text never ends at a terminator, and only quoted text is stored
  StripQuotes = 0x10,         // with QuoteAware: the quote characters are not stored
  NoPushBack = 0x40,          // the terminator that ends the token is consumed
  KeepTerminator = 0x80,      // the terminator is stored behind the text and consumed
};

struct ScannedToken {
  std::string text;    // the stored bytes, and the kept terminator
  int32_t stored = 0;  // stored bytes without the kept terminator
};

// maximum: bytes consumed at most (-1: no limit; 0: nothing is read). The result is the reader's status,
// or E_OUTOFMEMORY with an error object naming the read limit once the stored text reaches it.
HRESULT ScanToken(CScanReader& reader, int32_t maximum, const CTokenTerminators& terminators, uint32_t flags,
                  ScannedToken* token);
