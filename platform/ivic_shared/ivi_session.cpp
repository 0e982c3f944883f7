// The exported functions: each finds its session (or the calling thread's error slot), does its work inside a
// try block and answers with a status; no exception leaves the library.
#pragma GCC visibility push(default)
#include "ivic_shared/ivi_session.h"
#pragma GCC visibility pop

#include <new>

#include "ivic_shared/session_table.h"

namespace ivic_shared {
namespace {

template <class Body>
ViStatus Guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return IVI_SESSION_ERROR_OUT_OF_MEMORY;
  } catch (...) {
    return IVI_SESSION_ERROR_UNEXPECTED;
  }
}

// Runs body(session) on the session named by handle, or answers that the handle is invalid. A call that
// finds the session just before another thread disposes it takes effect as if it came first.
template <class Body>
ViStatus WithSession(ViSession handle, Body body) noexcept {
  return Guarded([&] {
    const std::shared_ptr<Session> session = SessionTable::Instance().Find(handle);
    return session != nullptr ? body(*session) : IVI_ERROR_INVALID_SESSION_HANDLE;
  });
}

ErrorSlot& ThreadErrorSlot() {
  thread_local ErrorSlot slot;
  return slot;
}

// Runs body(slot) on the error slot of the handle: the calling thread's for VI_NULL, else the session's.
template <class Body>
ViStatus WithErrorSlot(ViSession handle, Body body) noexcept {
  if (handle == VI_NULL)
    return Guarded([&] { return body(ThreadErrorSlot()); });
  return WithSession(handle, [&](Session& session) {
    std::lock_guard guard(session.fieldsMutex);
    return body(session.error);
  });
}

void Report(ViBoolean* callerHasLock, bool holds) {
  if (callerHasLock != nullptr)
    *callerHasLock = holds ? VI_TRUE : VI_FALSE;
}

}  // namespace
}  // namespace ivic_shared

using namespace ivic_shared;

extern "C" {

ViStatus IviSession_New(ViSession* newSession) {
  if (newSession == nullptr)
    return IVI_SESSION_ERROR_NULL_POINTER;
  *newSession = VI_NULL;
  return Guarded([&] {
    *newSession = SessionTable::Instance().Add();
    return VI_SUCCESS;
  });
}

ViStatus IviSession_Dispose(ViSession session) {
  return Guarded([&] {
    const std::shared_ptr<Session> removed = SessionTable::Instance().Remove(session);
    if (removed == nullptr)
      return IVI_ERROR_INVALID_SESSION_HANDLE;
    removed->lock.Close();
    return VI_SUCCESS;
  });
}

ViStatus IviSession_SetDataPtr(ViSession session, ViAddr data) {
  return WithSession(session, [&](Session& found) {
    found.data.store(data, std::memory_order_release);
    return VI_SUCCESS;
  });
}

ViStatus IviSession_GetDataPtr(ViSession session, ViAddr* data) {
  if (data == nullptr)
    return IVI_SESSION_ERROR_NULL_POINTER;
  return WithSession(session, [&](Session& found) {
    *data = found.data.load(std::memory_order_acquire);
    return VI_SUCCESS;
  });
}

ViStatus IviSession_Lock(ViSession session, ViBoolean* callerHasLock) {
  Report(callerHasLock, false);
  return WithSession(session, [&](Session& found) {
    if (!found.lock.Acquire())
      return IVI_ERROR_INVALID_SESSION_HANDLE;
    Report(callerHasLock, true);
    return VI_SUCCESS;
  });
}

ViStatus IviSession_Unlock(ViSession session, ViBoolean* callerHasLock) {
  Report(callerHasLock, false);
  return WithSession(session, [&](Session& found) {
    const SessionLock::Release result = found.lock.ReleaseOne();
    Report(callerHasLock, result == SessionLock::Release::kStillHeld);
    return result == SessionLock::Release::kNotHeld ? IVI_SESSION_ERROR_LOCK_NOT_HELD : VI_SUCCESS;
  });
}

ViStatus IviSession_SetError(ViSession session, ViStatus errorCode, ViConstString description) {
  return WithErrorSlot(session, [&](ErrorSlot& slot) {
    slot.Set(errorCode, description);
    return VI_SUCCESS;
  });
}

ViStatus IviSession_GetError(ViSession session, ViInt32 bufferSize, ViStatus* errorCode, ViChar description[]) {
  return WithErrorSlot(session, [&](ErrorSlot& slot) { return slot.Take(bufferSize, errorCode, description); });
}

ViStatus IviSession_ClearError(ViSession session) {
  return WithErrorSlot(session, [&](ErrorSlot& slot) {
    slot.Clear();
    return VI_SUCCESS;
  });
}

}  // extern "C"
