// Between IVI-C sessions and driver objects: a session's data word is the Global Interface Table cookie of
// its driver object, whose registration keeps it alive from open to close. Every call takes the session's
// lock, then the driver from the table for the calling thread, and holds both until it returns, so that the
// calls of other threads stay out of it and out of a sequence locked with Quvelle_LockSession. The table is
// the process's one table, fetched once.
#pragma once

#include <cstdint>

#include "comrt/unknown.h"
#include "ivic/c_boundary.h"
#include "quvelle/quvelle_com.h"

namespace ivic {

// Starts COM on the calling thread in the multithreaded apartment unless the thread already has COM;
// 0, or the failure of the start-up.
HRESULT InitializeComForThread();

// Creates, initializes and registers a driver object; *vi is its new session, VI_NULL on failure (the
// text is then recorded against VI_NULL).
ViStatus OpenSession(const char* resourceName, ViBoolean idQuery, ViBoolean reset, const char* optionString,
                     ViSession* vi);
// Closes the driver object, removes it from the table and disposes of the session, also when the
// driver's Close fails (its status is then the result).
ViStatus CloseSession(ViSession vi);

// What a short Quvelle_viRead left of a reply has arrived: the next read takes it, and a call that sends the
// meter a command drops it, as the driver drops arrived input before each command; a call that sends
// nothing keeps it.
enum class ReadRest { kDrop, kKeep };

// One call's hold of a session's lock, from Take to its destruction; VI_NULL has no lock. With kDrop, a
// call that began a command on the calling thread while the lock was held drops what a short read left,
// before the lock goes.
class SessionLockHold {
 public:
  SessionLockHold() = default;
  SessionLockHold(const SessionLockHold&) = delete;
  SessionLockHold& operator=(const SessionLockHold&) = delete;
  ~SessionLockHold();

  // Waits for the lock (the calling thread may hold it already). A session that is closed meanwhile, or
  // was never open, gives the session library's status and nothing is held.
  ViStatus Take(ViSession vi, ReadRest rest);

 private:
  ViSession m_vi = VI_NULL;  // the session held, VI_NULL for none
  ReadRest m_rest = ReadRest::kKeep;
  uint64_t m_commandsAtTake = 0;  // the thread's count of commands begun when the lock came
};

// Takes the session's lock into lock, then the interface iid of the session's driver object for the calling
// thread from the table in one step (one reference, for the caller). A driver without that interface gives
// its converted status.
ViStatus GetSessionDriver(ViSession vi, SessionLockHold* lock, ReadRest rest, REFIID iid, void** face);

// An interface of a session's driver for one call, with the session's lock held as long as the reference:
// the lock comes first, before the driver object's own lock, and goes last.
template <class I>
class LockedInterface {
 public:
  I* get() const { return m_face.get(); }
  I* operator->() const { return m_face.get(); }

  // The session's lock, then the interface (GetSessionDriver).
  ViStatus Take(ViSession vi, ReadRest rest) {
    return GetSessionDriver(vi, &m_lock, rest, I::iid, reinterpret_cast<void**>(&m_face));
  }

 private:
  friend ViStatus GetDriverIdentity(ViSession vi, LockedInterface<IIviDriverIdentity>* identity);

  SessionLockHold m_lock;  // declared first: released after the reference
  CComPtr<I> m_face;
};

template <class I>
ViStatus GetSessionInterface(ViSession vi, LockedInterface<I>* face) {
  return face->Take(vi, ReadRest::kDrop);
}

// As GetSessionInterface for Quvelle_viRead, which takes what the last read left.
inline ViStatus GetSystemForDirectRead(ViSession vi, LockedInterface<IQuvelleSystem>* system) {
  return system->Take(vi, ReadRest::kKeep);
}

// As GetSessionInterface; with VI_NULL, the identity of a new driver object that is never initialized.
ViStatus GetDriverIdentity(ViSession vi, LockedInterface<IIviDriverIdentity>* identity);

}  // namespace ivic
