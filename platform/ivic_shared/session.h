// What the library keeps for one session: its lock, its data word and its error slot.
#pragma once

#include <atomic>
#include <mutex>

#include "ivic_shared/error_slot.h"
#include "ivic_shared/session_lock.h"
#include "quvelle/vi_types.h"

namespace ivic_shared {

struct Session {
  SessionLock lock;
  std::mutex fieldsMutex;  // guards error
  std::atomic<ViAddr> data{nullptr};  // read on every call of a session: no lock of its own
  ErrorSlot error;
};

}  // namespace ivic_shared
