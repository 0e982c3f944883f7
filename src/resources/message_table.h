// The driver's message table: the error and warning texts, numbered 1 to 47, with their status codes and
// help contexts, built from base/messages.def. Texts are stored as the message resource holds them, ending
// with CR LF; formatting trims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "comrt/types.h"

struct MessageTableEntry {
  int32_t number;
  std::string_view name;  // "MSG_NOT_CONNECTED"
  HRESULT status;
  DWORD helpContext;
  std::string_view text;  // with "%1" to "%3" inserts
};

inline constexpr size_t kMessageCount = 0
#define MESSAGE(...) +1
#include "base/messages.def"
    ;

// Every message, in number order.
std::span<const MessageTableEntry, kMessageCount> MessageTable();
// The message with that number; null when the table holds none.
const MessageTableEntry* FindMessage(int32_t number);
