// The process's sessions by handle. A session lives as long as someone uses it: a thread still waiting on
// the lock of a disposed session keeps it alive until it wakes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "ivic_shared/handle_counter.h"
#include "ivic_shared/session.h"
#include "quvelle/vi_types.h"

namespace ivic_shared {

class SessionTable {
 public:
  // The one table of the process, built on first use and never destroyed, so calls made while the process
  // exits still find it.
  static SessionTable& Instance();

  // May throw std::bad_alloc; no session is added then.
  ViSession Add();
  // Null for a handle that names no session. A thread that finds the same session again while no session
  // was added or removed meanwhile takes it without the table's lock (every call of a session finds it).
  std::shared_ptr<Session> Find(ViSession handle);
  std::shared_ptr<Session> Remove(ViSession handle);

 private:
  std::mutex mutex_;
  std::unordered_map<ViSession, std::shared_ptr<Session>> sessions_;
  std::atomic<std::uint64_t> version_{0};  // counts the changes of sessions_, raised after each under mutex_
  HandleCounter handles_;
};

}  // namespace ivic_shared
