// The VISA-COM session as its callers see it: the message session, and getters for the session's other
// faces (raw transfers, resource information, registers, direct access, events).
#pragma once

#include "io/visa_com_direct_io.h"
#include "io/visa_com_event_manager.h"
#include "io/visa_io_session.h"
#include "io/visa_low_level_io.h"
#include "io/visa_memory_io.h"
#include "io/visa_session_info.h"

class IVisaComLowLevelIo : public virtual IVisaLowLevelIo {
 protected:
  ~IVisaComLowLevelIo() = default;
};

class IVisaComSessionInfo : public virtual IVisaSessionInfo {
 protected:
  ~IVisaComSessionInfo() = default;
};

class IVisaComMemoryIo : public virtual IVisaMemoryIo {
 protected:
  ~IVisaComMemoryIo() = default;
};

class IVisaComSession : public virtual IVisaIoSession {
 public:
  // The same session object; none of them is reference counted.
  virtual IVisaComLowLevelIo* GetLowLevelIo() = 0;
  virtual IVisaComSessionInfo* GetSessionInfo() = 0;
  virtual IVisaComMemoryIo* GetMemoryIo() = 0;
  virtual IVisaComDirectIo* GetDirectIo() = 0;
  virtual IVisaComEventManager* GetEventManager() = 0;

 protected:
  ~IVisaComSession() = default;
};
