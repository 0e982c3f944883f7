/*
 * Bounds each call's I/O timeout by the time its whole operation has left. The first record on a
 * session enters itself in the session's operation pointer and sets the deadline; a later one
 * finds that pointer taken and asks its owner for the time left. The destructor undoes both, so
 * nested records must end before the outer one.
 */
#include "io/temporary_timeout.h"

#include <algorithm>
#include <utility>

#include "io/base_session.h"

namespace {

// The smaller of two VISA timeouts, where -1 is no limit.
LONG Shorter(LONG a, LONG b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace

CTemporaryTimeout::CTemporaryTimeout(CIoSession* session, LONG timeout)
    : m_pSession(session), m_pOperation(session->m_pOperation ? session->m_pOperation : this) {
  LONG inForce = kNothingSaved;
  const bool known = SUCCEEDED(m_pSession->GetTimeout(&inForce));
  // With 5000 in force, a request of -2 gives 5000. If the session cannot tell its timeout, -2
  // stays and is raised to -1 below: no deadline.
  const LONG wanted = timeout >= kNoLimit || !known ? timeout : inForce;
  if (m_pOperation == this) {
    m_pSession->m_pOperation = this;
    m_operationTimeout = std::max(wanted, kNoLimit);
    if (m_operationTimeout >= 0)
      m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_operationTimeout);
  }
  if (!known) return;
  // With 5000 wanted and 1200 left, 1200 is set.
  const LONG bounded = Shorter(std::max(wanted, kNoLimit), m_pOperation->TimeLeft());
  if (bounded == inForce) return;
  m_savedTimeout = inForce;
  // A refusal leaves the session's timeout in force, which is all that can be done here.
  m_pSession->SetTimeout(bounded);
}

CTemporaryTimeout::~CTemporaryTimeout() {
  if (m_savedTimeout != kNothingSaved) m_pSession->SetTimeout(m_savedTimeout);
  if (m_pOperation == this) m_pSession->m_pOperation = nullptr;
}

bool CTemporaryTimeout::MayReadDevice() {
  // The flag sits in the outermost record, so the free first read is granted once per operation,
  // not once per nested record.
  const bool first = !std::exchange(m_pOperation->m_bDeviceRead, true);
  return first || !DeadlinePassed();
}

bool CTemporaryTimeout::DeadlinePassed() const {
  const auto& deadline = m_pOperation->m_deadline;
  return deadline && std::chrono::steady_clock::now() >= *deadline;
}

LONG CTemporaryTimeout::TimeLeft() const {
  if (!m_deadline) return kNoLimit;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_deadline - std::chrono::steady_clock::now());
  // A passed deadline must give 0, because Shorter takes a negative value for no limit.
  return static_cast<LONG>(std::max<decltype(left.count())>(left.count(), 0));
}
