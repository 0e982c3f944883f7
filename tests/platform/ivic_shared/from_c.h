/* A session's round trip written in C: new, set and read an error, dispose. */
#pragma once

#include "quvelle/vi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

ViStatus RoundTripFromC(void);

#ifdef __cplusplus
}
#endif
