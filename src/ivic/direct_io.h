// Direct I/O of the C interface: Quvelle_viRead and Quvelle_viWrite. A reply longer than the caller's
// buffer is not dropped: its rest waits, per session, for the next Quvelle_viRead.
#pragma once

#include "quvelle/vi_types.h"

namespace ivic {

// Drops what a closed session's replies left unread.
void ForgetPendingBytes(ViSession vi);

}  // namespace ivic
