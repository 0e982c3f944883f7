#include "resources/message_table.h"

#include <array>

#include "base/message_ids.h"
#include "quvelle/quvelle_enums.h"

namespace {

constexpr std::array<MessageTableEntry, kMessageCount> kMessages{{
#define MESSAGE(id, number, status, helpContext, text, ...) \
  {number, #id, static_cast<HRESULT>(status), helpContext, text},
#include "base/messages.def"
}};

// Lookup by number relies on the rows being numbered 1, 2, 3, ... in order.
constexpr bool NumberedInOrder() {
  for (size_t i = 0; i < kMessages.size(); ++i)
    if (kMessages[i].number != static_cast<int32_t>(i + 1)) return false;
  return true;
}
static_assert(NumberedInOrder());

// The type library publishes the status codes of three messages in its own enumeration.
constexpr HRESULT StatusOf(MessageId id) { return kMessages[static_cast<size_t>(id - 1)].status; }
static_assert(E_QUVELLE_IO_GENERAL == StatusOf(MSG_IO_ERROR));
static_assert(E_QUVELLE_IO_TIMEOUT == StatusOf(MSG_IO_TIMEOUT));
static_assert(E_QUVELLE_MODEL_NOT_SUPPORTED == StatusOf(MSG_MODEL_NOT_SUPPORTED));

}  // namespace

std::span<const MessageTableEntry, kMessageCount> MessageTable() { return kMessages; }

const MessageTableEntry* FindMessage(int32_t number) {
  if (number < 1 || number > static_cast<int32_t>(kMessageCount)) return nullptr;
  return &kMessages[static_cast<size_t>(number - 1)];
}
