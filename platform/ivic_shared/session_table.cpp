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
  return handle;
}

std::shared_ptr<Session> SessionTable::Find(ViSession handle) {
  std::lock_guard guard(mutex_);
  const auto found = sessions_.find(handle);
  return found != sessions_.end() ? found->second : nullptr;
}

std::shared_ptr<Session> SessionTable::Remove(ViSession handle) {
  std::lock_guard guard(mutex_);
  const auto found = sessions_.find(handle);
  if (found == sessions_.end())
    return nullptr;
  std::shared_ptr<Session> session = std::move(found->second);
  sessions_.erase(found);
  return session;
}

}  // namespace ivic_shared
