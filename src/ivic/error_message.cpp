/*
 * Joins the status text lookup to the C interface's string copy rule.
 */
#include "ivic/error_message.h"

#include "ivic/status_codes.h"
#include "ivic/vi_string_copy.h"

ViStatus CopyErrorMessage(ViStatus status, ViChar* buffer) {
  return CopyToViString(ViStatusMessage(status), kErrorMessageBufferSize, buffer);
}
