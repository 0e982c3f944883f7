/* Calls the library from C, through its header alone: the header stays C and the functions link from C. */
#include <string.h>

#include "from_c.h"
#include "ivic_shared/ivi_session.h"

ViStatus RoundTripFromC(void) {
  ViSession session = VI_NULL;
  ViStatus status = IviSession_New(&session);
  if (status != VI_SUCCESS)
    return status;
  ViStatus code = VI_SUCCESS;
  ViChar text[8];
  status = IviSession_SetError(session, VI_ERROR, "from C");
  if (status == VI_SUCCESS)
    status = IviSession_GetError(session, (ViInt32)sizeof text, &code, text);
  if (status == VI_SUCCESS && (code != VI_ERROR || strcmp(text, "from C") != 0))
    status = VI_ERROR;
  const ViStatus disposed = IviSession_Dispose(session);
  return status != VI_SUCCESS ? status : disposed;
}
