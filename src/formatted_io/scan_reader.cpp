/*
 * Steps through a response one byte at a time, keeping a single status that reads, skips and
 * push-backs update and that stops further reads once it is no longer MoreDataStatus.
 */
#include "formatted_io/scan_reader.h"

bool CScanReader::Next(char* ch) {
  if (m_status != MoreDataStatus) return false;
  LONG delivered = 0;
  const HRESULT hr = m_pBuffer->Read(ch, 1, &delivered, false);
  if (FAILED(hr)) {
    m_status = hr;
    return false;
  }
  if (delivered != 1) {
    m_status = S_OK;
    return false;
  }
  // The last byte comes with S_OK and still counts as read; only the next call returns false.
  m_status = hr;
  return true;
}

void CScanReader::Skip(size_t n) {
  m_pBuffer->SkipBuffered(static_cast<LONG>(n));
  if (PeekHoldsRest() && m_pBuffer->PeekBuffered().empty()) m_status = S_OK;
}

HRESULT CScanReader::Unget() {
  const HRESULT hr = m_pBuffer->UnreadChar();
  m_status = FAILED(hr) ? hr : MoreDataStatus;
  return m_status;
}

bool CScanReader::HasNext() {
  char ch = 0;
  return Next(&ch) && SUCCEEDED(Unget());
}

bool SkipWhiteSpace(CScanReader& reader, char* ch) {
  while (reader.Next(ch)) {
    if (!IsWhiteSpace(*ch)) return true;
  }
  return false;
}

HRESULT PeekResponse(IIoBuffer* buffer) {
  CScanReader reader(buffer);
  reader.HasNext();
  return reader.Status();
}
