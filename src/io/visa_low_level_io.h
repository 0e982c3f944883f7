// The raw transfers of a VISA resource beyond ILowLevelIo: asynchronous reads and writes, which report
// their completion through VISA's I/O completion event, and trigger assertion.
#pragma once

#include "formatted_io/low_level_io.h"

// The framework's trigger protocols.
enum VisaTriggerProtocol : LONG { kTriggerDefault = 0, kTriggerOn = 1, kTriggerOff = 2, kTriggerSync = 3 };

class IVisaLowLevelIo : public virtual ILowLevelIo {
 public:
  // Starts a read of count bytes; *pJobId names the job. The data come with the job's completion event,
  // not into pBuf, which must only be given.
  virtual HRESULT ReadAsync(BYTE* pBuf, LONG count, LONG* pJobId) = 0;
  // Starts a write of the first count bytes of the array.
  virtual HRESULT WriteAsync(SAFEARRAY** ppsaBuf, LONG count, LONG* pJobId) = 0;
  virtual HRESULT WriteAsync(const BYTE* pBuf, LONG count, LONG* pJobId) = 0;
  virtual HRESULT AssertTrigger(LONG protocol) = 0;  // a VisaTriggerProtocol

 protected:
  ~IVisaLowLevelIo() = default;
};
