/*
 * Appends formatted output to the string behind m_pString. The text, BSTR and SAFEARRAY overloads
 * reduce their input to a pointer and a length and pass it to the first Write, which does the
 * append.
 */
#include <cstring>

#include "comrt/exception.h"
#include "formatted_io/formatted_io.h"

using CCStringWriter = CFormattedIo::CCStringWriter;

HRESULT CCStringWriter::Write(const char* pBuf, LONG count, LONG* pActual, bool flush) {
  if (!pBuf) return E_POINTER;
  if (count < 0) return E_INVALIDARG;
  const HRESULT hr = CallAtBoundary([&] {
    m_pString->append(pBuf, static_cast<size_t>(count));
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  if (pActual) *pActual = count;
  return flush ? Flush(true) : S_OK;
}

HRESULT CCStringWriter::Write(const char* text, LONG* pActual, bool flush) {
  if (!text) return E_POINTER;
  return Write(text, static_cast<LONG>(std::strlen(text)), pActual, flush);
}

HRESULT CCStringWriter::Write(BSTR text, LONG* pActual, bool flush) {
  return CallAtBoundary([&] {
    const std::string ansi = BstrToAnsi(text);
    return Write(ansi.data(), static_cast<LONG>(ansi.size()), pActual, flush);
  });
}

HRESULT CCStringWriter::Write(SAFEARRAY* psa, LONG count, LONG* pActual, bool flush) {
  if (!psa) return E_POINTER;
  // The product is formed in 64 bits, so a large element count times its size cannot wrap.
  if (count < 0 || static_cast<uint64_t>(count) > uint64_t{SafeArrayElementCount(psa)} * SafeArrayGetElemsize(psa)) {
    return E_INVALIDARG;  // never reads past the array's data
  }
  void* data = nullptr;
  HRESULT hr = SafeArrayAccessData(psa, &data);
  if (FAILED(hr)) return hr;
  // An empty array may give no data pointer; "" then gets a count of 0 past Write's null check.
  // The flush waits until the array is unlocked.
  hr = Write(data ? static_cast<const char*>(data) : "", count, pActual, false);
  const HRESULT hrUnlock = SafeArrayUnaccessData(psa);
  if (SUCCEEDED(hr)) hr = hrUnlock;
  return SUCCEEDED(hr) && flush ? Flush(true) : hr;
}
