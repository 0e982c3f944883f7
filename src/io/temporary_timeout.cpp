#include "io/temporary_timeout.h"

#include "io/io_session.h"

CTemporaryTimeout::CTemporaryTimeout(IIoSession* session, LONG timeout) : m_pSession(session) {
  if (timeout < -1) return;
  if (FAILED(m_pSession->GetTimeout(&m_savedTimeout))) {
    m_savedTimeout = kNothingSaved;
    return;
  }
  // A refusal leaves the session's timeout in force, which is all that can be done here.
  m_pSession->SetTimeout(timeout);
}

CTemporaryTimeout::~CTemporaryTimeout() {
  if (m_savedTimeout != kNothingSaved) m_pSession->SetTimeout(m_savedTimeout);
}
