/*
 * Tracks one owner thread and its hold count under mutex_; waiters sleep on released_ until the
 * count is zero or the lock is closed.
 */
#include "ivic_shared/session_lock.h"

namespace ivic_shared {

bool SessionLock::Acquire() {
  std::unique_lock guard(mutex_);
  const std::thread::id caller = std::this_thread::get_id();
  if (holds_ == 0 || owner_ != caller) {
    ++waiters_;
    released_.wait(guard, [this] { return closed_ || holds_ == 0; });
    --waiters_;
  }
  // Re-entrant calls reach this too: after Close even the holder gains no further hold.
  if (closed_)
    return false;
  owner_ = caller;
  ++holds_;
  return true;
}

SessionLock::Release SessionLock::ReleaseOne() {
  std::lock_guard guard(mutex_);
  if (holds_ == 0 || owner_ != std::this_thread::get_id())
    return Release::kNotHeld;
  if (--holds_ > 0)
    return Release::kStillHeld;
  owner_ = std::thread::id();
  if (waiters_ > 0) released_.notify_one();
  return Release::kReleased;
}

void SessionLock::Close() {
  std::lock_guard guard(mutex_);
  closed_ = true;
  released_.notify_all();
}

}  // namespace ivic_shared
