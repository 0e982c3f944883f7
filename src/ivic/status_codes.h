// The statuses of the C interface: what a COM status of the driver becomes, and the text of every status
// the C side knows.
#pragma once

#include "comrt/types.h"
#include "quvelle/vi_types.h"

// 0 stays 0; a status of the driver's message table becomes its C status; a VISA status (0xBFFF....
// errors, 0x3FFF.... warnings) is a C status already and stays itself; anything else, success codes other
// than 0 included, becomes VI_ERROR.
ViStatus ToViStatus(HRESULT hr);

// The status's text, inserts unfilled; "" for a status without one.
const char* ViStatusMessage(ViStatus status);
