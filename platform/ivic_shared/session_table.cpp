/*
 * Maps handles to shared sessions under one mutex, with a per-thread shortcut around it. Add and
 * Remove raise version_, which outdates whatever Find remembered in any thread.
 */
#include "ivic_shared/session_table.h"

namespace ivic_shared {

SessionTable& SessionTable::Instance() {
  static SessionTable* const table = new SessionTable;
  return *table;
}

ViSession SessionTable::Add() {
  auto session = std::make_shared<Session>();
  std::lock_guard guard(mutex_);
  const ViSession handle = handles_.Next([this](ViSession candidate) { return sessions_.contains(candidate); });
  sessions_.emplace(handle, std::move(session));
  version_.fetch_add(1, std::memory_order_release);
  return handle;
}

std::shared_ptr<Session> SessionTable::Find(ViSession handle) {
  // The session this thread found last, and the table's version then.
  struct LastFound {
    ViSession handle = VI_NULL;
    std::uint64_t version = 0;
    std::shared_ptr<Session> session;
  };
  thread_local LastFound last;
  // If a thread remembered a session at version 7, adding or removing any session makes it 8, and
  // its next Find goes back to the map.
  if (handle != VI_NULL && handle == last.handle && last.version == version_.load(std::memory_order_acquire))
    return last.session;
  std::lock_guard guard(mutex_);
  const auto found = sessions_.find(handle);
  if (found == sessions_.end())
    return nullptr;
  // Relaxed is enough here, as version_ changes only under mutex_, which this thread holds.
  last = {handle, version_.load(std::memory_order_relaxed), found->second};
  return found->second;
}

std::shared_ptr<Session> SessionTable::Remove(ViSession handle) {
  std::lock_guard guard(mutex_);
  const auto found = sessions_.find(handle);
  if (found == sessions_.end())
    return nullptr;
  // Taken out before the erase, so the caller can still close the session's lock.
  std::shared_ptr<Session> session = std::move(found->second);
  sessions_.erase(found);
  version_.fetch_add(1, std::memory_order_release);
  return session;
}

}  // namespace ivic_shared
