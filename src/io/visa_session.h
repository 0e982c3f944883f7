// The session of a VISA resource, whatever reaches it: the base session plus the VISA faces, and the
// set-up that a resource's kind needs after it opened.
#pragma once

#include "io/base_session.h"
#include "io/visa_io_session.h"
#include "io/visa_low_level_io.h"
#include "io/visa_memory_io.h"
#include "io/visa_session_info.h"

class CVisaSession : public virtual CIoSession,
                     public virtual IVisaIoSession,
                     public virtual IVisaLowLevelIo,
                     public virtual IVisaSessionInfo,
                     public virtual IVisaMemoryIo {
 protected:
  // Line-oriented resources (serial ports, TCPIP sockets) end a reply at a line feed and send END; every
  // other resource is left as VISA opened it.
  HRESULT ApplyInterfaceDefaults() override;
};
