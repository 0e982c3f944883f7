/*
 * Links the calls running on a session into a chain through its m_pCall, with the operation's
 * flags kept in the outermost one. Construction settles timeout and deadline before the call
 * becomes current; destruction reinstates the enclosing call, so calls must end in reverse order,
 * as nested locals do. MayReadDevice tests the operation's deadline, TimeLeft the call's own.
 */
#include "io/call_deadline.h"

#include <algorithm>
#include <utility>

#include "io/base_session.h"

CCallDeadline::CCallDeadline(CIoSession* session, LONG timeout)
    : m_pSession(session),
      m_pEnclosing(session->m_pCall),
      m_pOperation(m_pEnclosing ? m_pEnclosing->m_pOperation : this) {
  if (timeout >= kNoLimit) {
    m_callTimeout = timeout;
  } else if (m_pEnclosing) {
    m_callTimeout = m_pEnclosing->m_callTimeout;
  } else {
    LONG sessionTimeout = kNoLimit;
    if (SUCCEEDED(m_pSession->GetTimeout(&sessionTimeout))) m_callTimeout = std::max(sessionTimeout, kNoLimit);
  }
  StartDeadline();
  m_pSession->m_pCall = this;
}

void CCallDeadline::StartDeadline() {
  m_deadline = m_pEnclosing ? m_pEnclosing->m_deadline : std::nullopt;
  // A timeout no shorter than the enclosing call's ends no earlier than its deadline: no clock to read.
  const bool withinEnclosing =
      m_pEnclosing && m_pEnclosing->m_callTimeout >= 0 && m_callTimeout >= m_pEnclosing->m_callTimeout;
  if (m_callTimeout >= 0 && !withinEnclosing) {
    const auto own = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_callTimeout);
    // With 1000 ms left outside, an own timeout of 2000 ms still ends after 1000.
    m_deadline = m_deadline ? std::min(*m_deadline, own) : own;
  }
}

void CCallDeadline::Restart() {
  // Enclosing calls restart first, because StartDeadline copies their deadline.
  if (m_pEnclosing) m_pEnclosing->Restart();
  StartDeadline();
  if (!m_pEnclosing) m_bDeviceRead = false;
}

CCallDeadline::~CCallDeadline() {
  m_pSession->m_pCall = m_pEnclosing;
  if (!m_pEnclosing) m_pSession->OperationEnded();
}

bool CCallDeadline::MayReadDevice() {
  const bool first = !std::exchange(m_pOperation->m_bDeviceRead, true);
  return first || !DeadlinePassed();
}

bool CCallDeadline::DeadlinePassed() const {
  const auto& deadline = m_pOperation->m_deadline;
  return deadline && std::chrono::steady_clock::now() >= *deadline;
}

LONG CCallDeadline::TimeLeft() const {
  if (!m_deadline) return kNoLimit;
  // Rounding up turns 0.4 ms into 1; 0 would mean no wait.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_deadline - std::chrono::steady_clock::now());
  return static_cast<LONG>(std::max<decltype(left.count())>(left.count(), 0));
}
