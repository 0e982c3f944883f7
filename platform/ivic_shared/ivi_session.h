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

ViStatus IviSession_New(ViSession* newSession);
ViStatus IviSession_Dispose(ViSession session);
ViStatus IviSession_SetDataPtr(ViSession session, ViAddr data);
ViStatus IviSession_GetDataPtr(ViSession session, ViAddr* data);
/* callerHasLock may be null; when given, it says whether the calling thread holds the lock afterwards. */
ViStatus IviSession_Lock(ViSession session, ViBoolean* callerHasLock);
ViStatus IviSession_Unlock(ViSession session, ViBoolean* callerHasLock);
/* description may be null (no text). VI_NULL as the session is the calling thread's slot. */
ViStatus IviSession_SetError(ViSession session, ViStatus errorCode, ViConstString description);
ViStatus IviSession_GetError(ViSession session, ViInt32 bufferSize, ViStatus* errorCode, ViChar description[]);
ViStatus IviSession_ClearError(ViSession session);

#ifdef __cplusplus
}
#endif

#endif
