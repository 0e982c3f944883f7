// Gives one call its own I/O timeout: -1 or more is set for the lifetime of the record and the session's
// previous timeout put back when it ends, on every path; below -1 leaves the session's timeout alone.
#pragma once

#include "com/types.h"

class IIoSession;

class CTemporaryTimeout {
 public:
  CTemporaryTimeout(IIoSession* session, LONG timeout);
  ~CTemporaryTimeout();
  CTemporaryTimeout(const CTemporaryTimeout&) = delete;
  CTemporaryTimeout& operator=(const CTemporaryTimeout&) = delete;

 private:
  static constexpr LONG kNothingSaved = -2;

  LONG m_savedTimeout = kNothingSaved;
  IIoSession* m_pSession;
};
