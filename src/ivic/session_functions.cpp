// The exported functions of sessions, errors and locks. The error and lock functions hand their
// arguments to the IVI-C session library unchanged.
#include "ivic/c_boundary.h"
#include "ivic/session_bridge.h"
#include "ivic/error_message.h"
#include "ivic_shared/ivi_session.h"

using ivic::AtCBoundary;

extern "C" ViStatus Quvelle_InitWithOptions(ViConstRsrc ResourceName, ViBoolean IdQuery, ViBoolean Reset,
                                            ViConstString OptionString, ViSession* Vi) {
  // Refused before anything else, because the next line writes through the pointer; no session
  // exists yet to record the error against.
  if (!Vi) return IVI_ERROR_NULL_POINTER;
  *Vi = VI_NULL;
  return AtCBoundary([&] { return ivic::OpenSession(ResourceName, IdQuery, Reset, OptionString, Vi); });
}

extern "C" ViStatus Quvelle_init(ViConstRsrc ResourceName, ViBoolean IdQuery, ViBoolean Reset, ViSession* Vi) {
  // The null check, the reset of the handle and the exception boundary all come from the called
  // function.
  return Quvelle_InitWithOptions(ResourceName, IdQuery, Reset, "", Vi);
}

extern "C" ViStatus Quvelle_close(ViSession Vi) {
  return AtCBoundary([&] { return ivic::CloseSession(Vi); });
}

// The session argument is ignored, so a caller whose open failed can still get the text.
extern "C" ViStatus Quvelle_error_message(ViSession, ViStatus ErrorCode, ViChar ErrorMessage[256]) {
  return AtCBoundary([&] { return CopyErrorMessage(ErrorCode, ErrorMessage); });
}

extern "C" ViStatus Quvelle_GetError(ViSession Vi, ViStatus* ErrorCode, ViInt32 ErrorDescriptionBufferSize,
                                     ViChar ErrorDescription[]) {
  // The library takes the buffer size before the code pointer, unlike this function's own
  // parameter order.
  return IviSession_GetError(Vi, ErrorDescriptionBufferSize, ErrorCode, ErrorDescription);
}

extern "C" ViStatus Quvelle_ClearError(ViSession Vi) { return IviSession_ClearError(Vi); }

extern "C" ViStatus Quvelle_LockSession(ViSession Vi, ViBoolean* CallerHasLock) {
  // This is the lock that SessionLockHold takes for each driver call, so the holding thread's
  // calls nest inside it while other threads wait.
  return IviSession_Lock(Vi, CallerHasLock);
}

extern "C" ViStatus Quvelle_UnlockSession(ViSession Vi, ViBoolean* CallerHasLock) {
  return IviSession_Unlock(Vi, CallerHasLock);
}

// The meter reports no aperture time: nothing is written.
extern "C" ViStatus Quvelle_GetApertureTimeInfo(ViSession, ViReal64*, ViInt32*) { return VI_SUCCESS; }
