// The driver's instrument-status poll, called by the I/O session after each polled operation.
#pragma once

#include "comrt/types.h"

class IInstrErrorPoller {
 public:
  virtual HRESULT PollForErrors() = 0;

 protected:
  ~IInstrErrorPoller() = default;
};
