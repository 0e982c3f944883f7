// The public header alone compiles as strict C++.
#include "quvelle/quvelle.h"

ViStatus (*const kOpen)(ViConstRsrc, ViBoolean, ViBoolean, ViConstString, ViSession*) = Quvelle_InitWithOptions;
