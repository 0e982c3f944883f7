// The VISA-COM session's asynchronous transfers (on IAsyncMessage) and trigger assertion (on IMessage).
#include <cstring>
#include <optional>

#include "base/error_reporter.h"
#include "io/owned_safe_array.h"
#include "io/visa_com_session.h"
#include "io/visa_value_maps.h"

namespace {

constexpr std::string_view kNoAsyncMessage =
    "The VISA-COM session does not support asynchronous messaging operations.";

}  // namespace

HRESULT CVisaComSession::ReadAsync(BYTE* pBuf, LONG count, LONG* pJobId) {
  if (!pBuf) return NullPointer("ReadAsync", "pBuf");
  if (!pJobId) return NullPointer("ReadAsync", "pJobId");
  const HRESULT hr = Offered(m_pAsyncMessage, kNoAsyncMessage);
  if (FAILED(hr)) return hr;
  return m_pAsyncMessage->ReadAsync(count, pJobId);
}

HRESULT CVisaComSession::WriteAsync(SAFEARRAY** ppsaBuf, LONG count, LONG* pJobId) {
  if (!ppsaBuf) return NullPointer("WriteAsync", "ppsaBuf");
  if (!pJobId) return NullPointer("WriteAsync", "pJobId");
  HRESULT hr = Offered(m_pAsyncMessage, kNoAsyncMessage);
  if (FAILED(hr)) return hr;
  // The array is checked before the transfer is handed over, so a failed check starts no job.
  hr = CheckArrayHolds(*ppsaBuf, VT_UI1, count);
  return FAILED(hr) ? hr : m_pAsyncMessage->WriteAsync(ppsaBuf, count, pJobId);
}

// Copies the caller's bytes into a new byte array and goes on through the overload above, which
// repeats its checks on that array.
HRESULT CVisaComSession::WriteAsync(const BYTE* pBuf, LONG count, LONG* pJobId) {
  if (!pBuf) return NullPointer("WriteAsync", "pBuf");
  if (!pJobId) return NullPointer("WriteAsync", "pJobId");
  HRESULT hr = Offered(m_pAsyncMessage, kNoAsyncMessage);
  if (FAILED(hr)) return hr;
  // Must come before the cast below: -1 as ULONG would ask for 4294967295 elements.
  if (count < 0) return E_INVALIDARG;
  OwnedSafeArray array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(count)));
  if (!array) return ErrorReporter()->ReportOutOfMemory("Could not allocate SAFEARRAY memory for WriteAsync.");
  void* data = nullptr;
  hr = SafeArrayAccessData(array.get(), &data);
  if (SUCCEEDED(hr)) {
    if (count > 0) std::memcpy(data, pBuf, static_cast<size_t>(count));
    // Accessing the data locked the array, and a locked array can be neither resized nor
    // destroyed, so the lock is released before the array is used further.
    hr = SafeArrayUnaccessData(array.get());
  }
  if (FAILED(hr)) return IoError("WriteAsync function failed to copy data from the user buffer.");
  // The overload wants the address of a SAFEARRAY pointer; ownership stays with array, which frees
  // it on return.
  SAFEARRAY* bytes = array.get();
  return WriteAsync(&bytes, count, pJobId);
}

HRESULT CVisaComSession::AssertTrigger(LONG protocol) {
  if (!m_pMessage) return NotConnected();
  // A protocol without a row in kTriggerProtocols is refused here and never reaches VISA-COM.
  const std::optional<LONG> visaProtocol = ToVisa(kTriggerProtocols, protocol);
  if (!visaProtocol) return IoError("Unsupported VISA trigger protocol.");
  return m_pMessage->AssertTrigger(*visaProtocol);
}
