/*
 * Serves a response from a text in memory by moving one index, m_next, which never passes the
 * text's end.
 */
#include "formatted_io/string_reader.h"

#include <algorithm>
#include <cstring>

HRESULT CStringReader::Read(char* pBuf, LONG count, LONG* pActual, bool discardRest) {
  if (count < 0) return E_INVALIDARG;
  if (!pBuf && count > 0) return E_POINTER;
  // With 10 bytes and 4 already taken, a count of 8 yields 6 and the result is S_OK.
  const size_t taken = std::min(static_cast<size_t>(count), m_text.size() - m_next);
  if (taken > 0) std::memcpy(pBuf, m_text.data() + m_next, taken);
  m_next += taken;
  if (pActual) *pActual = static_cast<LONG>(taken);
  if (discardRest) m_next = m_text.size();
  return m_next < m_text.size() ? MoreDataStatus : S_OK;
}

// The scan side gives back only the byte it has just read.
HRESULT CStringReader::UnreadChar() {
  if (m_next == 0) return E_FAIL;
  --m_next;
  return S_OK;
}
