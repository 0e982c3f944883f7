// Gives one call its own I/O timeout, and one session operation (a query, a read, a scan) its deadline.
//
// Timeout: -1 or more is set for the lifetime of the record and the session's previous timeout put back
// when it ends, on every path; below -1 keeps the session's timeout.
//
// Deadline: the outermost record on a session starts an operation, whose deadline is computed once from
// the record's timeout (or else the session's); -1 has none. Every record nested in it (the operation's
// steps and each of its device transfers) bounds the timeout it sets by the time left, so that a reply
// that keeps coming cannot give each device read the full timeout again.
#pragma once

#include <chrono>
#include <optional>

#include "comrt/types.h"

class CIoSession;

class CTemporaryTimeout {
 public:
  CTemporaryTimeout(CIoSession* session, LONG timeout);
  ~CTemporaryTimeout();
  CTemporaryTimeout(const CTemporaryTimeout&) = delete;
  CTemporaryTimeout& operator=(const CTemporaryTimeout&) = delete;

  // Asked before each device read: false once the operation's deadline has passed, and the read must then
  // end as a timeout without waiting. The operation's first device read is always allowed (with no wait
  // when no time is left), so that a timeout of 0 still reads what has already arrived.
  bool MayReadDevice();
  bool DeadlinePassed() const;
  // The operation's timeout in milliseconds, for error texts.
  LONG OperationTimeout() const { return m_pOperation->m_operationTimeout; }

 private:
  static constexpr LONG kNothingSaved = -2;
  static constexpr LONG kNoLimit = -1;

  // Milliseconds until the operation's deadline, rounded up; 0 once it passed, kNoLimit without one.
  LONG TimeLeft() const;

  CIoSession* m_pSession;
  CTemporaryTimeout* m_pOperation;  // the outermost record: this one or the one it runs in
  LONG m_savedTimeout = kNothingSaved;
  // Kept by the outermost record only.
  LONG m_operationTimeout = kNoLimit;
  std::optional<std::chrono::steady_clock::time_point> m_deadline;
  bool m_bDeviceRead = false;
};
