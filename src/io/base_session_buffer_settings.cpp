// The base session's pass-throughs to its buffer's settings.
#include "io/base_session.h"

bool CIoSession::GetSwapBytes() const { return m_pBuffer ? m_pBuffer->GetSwapBytes() : true; }

// The flag is kept in the buffer, not in the session, so without a buffer there is nowhere to
// store it and the call fails rather than remember the value.
HRESULT CIoSession::SetSwapBytes(bool swap) {
  if (!m_pBuffer) return NotConnected();
  m_pBuffer->SetSwapBytes(swap);
  return S_OK;
}

HRESULT CIoSession::GetReadBufferSize(LONG* pSize) {
  if (!m_pBuffer) return NotConnected();
  return m_pBuffer->GetReadBufferSize(pSize);
}

HRESULT CIoSession::GetWriteBufferSize(LONG* pSize) {
  if (!m_pBuffer) return NotConnected();
  return m_pBuffer->GetWriteBufferSize(pSize);
}
