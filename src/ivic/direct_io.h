// Direct I/O of the C interface: Quvelle_viRead and Quvelle_viWrite. A reply longer than the caller's
// buffer is not dropped: its rest waits, per session, for the next Quvelle_viRead, unless a call that sends
// the meter a command comes first: the rest has arrived, and the driver drops what has arrived before each
// command. A call that sends nothing keeps it.
#pragma once

#include "quvelle/vi_types.h"

namespace ivic {

// Drops what the session's last Quvelle_viRead left unread.
void ForgetPendingBytes(ViSession vi);

}  // namespace ivic
