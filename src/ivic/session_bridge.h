// Between IVI-C sessions and driver objects: a session's data word is the Global Interface Table cookie of
// its driver object, whose registration keeps it alive from open to close. Every call takes the driver
// from the table for the calling thread, under the session's lock, and calls it outside the lock. The
// table is the process's one table, fetched once.
#pragma once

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

// The interface iid of the session's driver object for the calling thread, taken from the table in one
// step (one reference, for the caller). A driver without that interface gives its converted status.
ViStatus GetSessionDriver(ViSession vi, REFIID iid, void** face);

template <class I>
ViStatus GetSessionInterface(ViSession vi, I** face) {
  return GetSessionDriver(vi, I::iid, reinterpret_cast<void**>(face));
}

// As GetSessionInterface; with VI_NULL, the identity of a new driver object that is never initialized.
ViStatus GetDriverIdentity(ViSession vi, IIviDriverIdentity** identity);

}  // namespace ivic
