/* The IVI-C session library: session handles with one data word each, a re-entrant lock per session and an
 * error slot per session (and one per thread for VI_NULL). Every function returns 0 on success. */
#ifndef IVIC_SHARED_IVI_SESSION_H
#define IVIC_SHARED_IVI_SESSION_H

#include "quvelle/vi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The status of a handle the library never issued, or one already disposed. */
#define IVI_ERROR_INVALID_SESSION_HANDLE ((ViStatus)0xBFFA1190u)
/* The library's own failures. */
#define IVI_SESSION_ERROR_OUT_OF_MEMORY ((ViStatus)0xBFFA0056u)
#define IVI_SESSION_ERROR_NULL_POINTER ((ViStatus)0xBFFA0058u)
/* IviSession_Unlock by a thread that does not hold the session's lock. */
#define IVI_SESSION_ERROR_LOCK_NOT_HELD ((ViStatus)0xBFFA1191u)
/* Any other failure inside the library. */
#define IVI_SESSION_ERROR_UNEXPECTED VI_ERROR

ViStatus IviSession_New(ViSession* newSession);
ViStatus IviSession_Dispose(ViSession session);
ViStatus IviSession_SetDataPtr(ViSession session, ViAddr data);
ViStatus IviSession_GetDataPtr(ViSession session, ViAddr* data);
/* callerHasLock may be null; when given, it says whether the calling thread holds the lock afterwards. The lock
 * is re-entrant; a thread waiting for it when the session is disposed gets IVI_ERROR_INVALID_SESSION_HANDLE. */
ViStatus IviSession_Lock(ViSession session, ViBoolean* callerHasLock);
ViStatus IviSession_Unlock(ViSession session, ViBoolean* callerHasLock);
/* description may be null (no text). VI_NULL as the session is the calling thread's slot. */
ViStatus IviSession_SetError(ViSession session, ViStatus errorCode, ViConstString description);
/* errorCode is filled on every call it does not refuse. A null description, or bufferSize 0 or negative:
 * returns the size the whole text needs with its NUL, writes no text and keeps the error. Too small: copies
 * bufferSize - 1 bytes and a NUL, returns the needed size. Enough room: copies the text, returns 0. Either
 * copy hands the error over: the slot is empty afterwards. A null errorCode is refused with
 * IVI_SESSION_ERROR_NULL_POINTER; nothing is written or cleared. */
ViStatus IviSession_GetError(ViSession session, ViInt32 bufferSize, ViStatus* errorCode, ViChar description[]);
ViStatus IviSession_ClearError(ViSession session);

#ifdef __cplusplus
}
#endif

#endif
