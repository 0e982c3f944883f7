// What the library keeps for one session: its lock, its data word and its error slot.
#pragma once

#include <mutex>

#include "ivic_shared/error_slot.h"
#include "ivic_shared/session_lock.h"
#include "quvelle/vi_types.h"

namespace ivic_shared {

struct Session {
  SessionLock lock;
  std::mutex fieldsMutex;  // guards data and error
  ViAddr data = nullptr;
  ErrorSlot error;
};

}  // namespace ivic_shared
