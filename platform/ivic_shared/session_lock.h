// A session's lock: re-entrant, it knows the thread that holds it, and it can be closed while threads wait on
// it (when the session is disposed), which sends every waiter away empty-handed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace ivic_shared {

class SessionLock {
 public:
  enum class Release { kReleased, kStillHeld, kNotHeld };

  // Blocks until the calling thread holds the lock, one hold more if it held it already. False once closed.
  bool Acquire();
  // Gives up one hold of the calling thread.
  Release ReleaseOne();
  // Wakes every waiter; no thread acquires the lock afterwards.
  void Close();

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::thread::id owner_;
  std::uint64_t holds_ = 0;
  std::uint64_t waiters_ = 0;  // threads in Acquire's wait: a release without any signals nobody
  bool closed_ = false;
};

}  // namespace ivic_shared
