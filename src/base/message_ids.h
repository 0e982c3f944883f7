// The numbers of the driver's messages (base/messages.def holds their rows).
#pragma once

#include <cstdint>

enum MessageId : int32_t {
#define MESSAGE(id, number, ...) id = number,
#include "base/messages.def"
};
