/*
 * Writes statuses as eight hexadecimal digits and GUIDs through GuidToString, for gtest's failure
 * messages.
 */
#include "support/printers.h"

#include <cstdio>

void PrintTo(const Status& status, std::ostream* os) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status.value));
  *os << text;
}

void PrintTo(const GUID& guid, std::ostream* os) { *os << GuidToString(guid); }
