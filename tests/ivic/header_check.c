/* The public header alone compiles as C99 with every warning an error. */
#include "quvelle/quvelle.h"

ViStatus (*const kOpen)(ViConstRsrc, ViBoolean, ViBoolean, ViConstString, ViSession*) = Quvelle_InitWithOptions;
