// One session call's timeout and deadline. The outermost call on a session starts an operation (a query, a
// read, a scan) whose deadline is computed once; every call nested in it (the operation's steps and each
// of its device transfers) ends by that deadline too, or earlier when it has a shorter timeout of its own;
// only such a call reads the clock again. Device transfers take the milliseconds left; the session's own
// timeout setting is never changed.
//
// Timeout: -1 or more applies to the call (-1 without limit, 0 without waiting); below -1 keeps the
// enclosing call's timeout, or the session's for the outermost call.
#pragma once

#include <chrono>
#include <optional>
#include <utility>

#include "comrt/types.h"

class CIoSession;

class CCallDeadline {
 public:
  CCallDeadline(CIoSession* session, LONG timeout);
  ~CCallDeadline();
  CCallDeadline(const CCallDeadline&) = delete;
  CCallDeadline& operator=(const CCallDeadline&) = delete;

  // Claims the operation's first command: true once, for the first command that asks; only that one gets
  // back in step under a deadline of its own, so that an operation takes at most two timeouts.
  bool ClaimFirstCommand() { return !std::exchange(m_pOperation->m_bCommandBegun, true); }
  // Starts this call's deadline anew from now, and those of the calls it runs in: for getting back in step,
  // and for the command that follows. The next device read is again the first.
  void Restart();
  // Asked before each device read: false once the operation's deadline has passed, and the read must then
  // end as a timeout without waiting. The operation's first device read is always allowed (with no wait
  // when no time is left), so that a timeout of 0 still reads what has already arrived.
  bool MayReadDevice();
  bool DeadlinePassed() const;
  // The operation's timeout in milliseconds, for error texts.
  LONG OperationTimeout() const { return m_pOperation->m_callTimeout; }
  // The timeout this call runs under: what the session reports as its timeout while the call runs.
  LONG CallTimeout() const { return m_callTimeout; }
  // Milliseconds until this call's deadline, rounded up, for one device transfer; 0 once it passed, -1
  // without a deadline.
  LONG TimeLeft() const;

 private:
  static constexpr LONG kNoLimit = -1;

  // The deadline from now: the enclosing call's, or this call's own timeout when that ends earlier.
  void StartDeadline();

  CIoSession* m_pSession;
  CCallDeadline* m_pEnclosing;  // the call this one runs in; null for the outermost
  CCallDeadline* m_pOperation;  // the outermost call: this one or the one it runs in
  LONG m_callTimeout = kNoLimit;
  std::optional<std::chrono::steady_clock::time_point> m_deadline;
  bool m_bDeviceRead = false;  // kept by the outermost call only
  bool m_bCommandBegun = false;  // kept by the outermost call only
};
