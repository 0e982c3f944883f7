/*
 * Carries a session's opening, settings, locking and raw or direct transfers to a VISA resource
 * through COM interfaces. OpenResource fills the interface pointers, the other methods test the
 * one they need before using it, and Close drops them all. Raw reads pass through ReadDevice,
 * which bounds them by the running call's deadline, while raw writes take only their waiting time
 * from it. Where the transport accepts no time per transfer, ApplyTimeLeft changes its timeout
 * setting and OperationEnded puts the old one back. Each raw write is also counted, so that writes
 * by others on the same resource can be noticed.
 */
#include "io/visa_com_session.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "comrt/class_table.h"
#include "comrt/error_info.h"
#include "comrt/exception.h"
#include "comrt/variant.h"
#include "base/error_reporter.h"
#include "base/read_limit.h"
#include "base/text_util.h"
#include "formatted_io/validate_safe_array.h"
#include "io/call_deadline.h"
#include "io/chunked_text.h"
#include "io/visa_value_maps.h"

namespace {

// Milliseconds that opening the resource may take; the timeout of later transfers is a separate
// setting, changed by SetTimeout.
constexpr LONG kOpenTimeout = 2000;

// VISA-COM's read statuses in the session's terms.
HRESULT MapReadStatus(HRESULT hr) {
  // Both codes are successes, but a read that filled its count may have left part of the reply
  // behind, so it needs a status of its own. Errors and other statuses pass through unchanged.
  if (hr == visa::kSuccessMaxCount) return MoreDataStatus;
  if (hr == visa::kSuccessTermChar) return S_OK;
  return hr;
}

// VARIANT_TRUE is -1, not 1, so a plain cast from bool would give COM a value that is neither of
// its two constants.
VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// The interface id is taken from T, so the interface asked for always matches the type of the
// pointer that receives it.
template <class T>
HRESULT CreateComponent(REFCLSID clsid, T** component) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, T::iid, reinterpret_cast<void**>(component));
}

}  // namespace

CVisaComSession::~CVisaComSession() { Close(); }

// ---- Open and close

HRESULT CVisaComSession::Open(std::string_view resourceDescriptor, IInstrErrorPoller* poller, IErrorReporter* reporter,
                              IEnumFormatter* formatter) {
  if (!poller || !reporter || !formatter) return E_POINTER;
  // Opening again on a live session first gives up the old resource, so no pointer from it can mix
  // with the new ones.
  Close();
  HRESULT hr = CIoSession::Open(resourceDescriptor, poller, reporter, formatter);
  if (FAILED(hr)) return hr;
  hr = CallAtBoundary([&] { return OpenResource(resourceDescriptor); });
  if (SUCCEEDED(hr)) hr = ApplyInterfaceDefaults();
  if (FAILED(hr)) {
    CComPtr<IErrorInfo> failure;  // the failure's text outlives the clean-up
    // GetErrorInfo takes the error object away from the thread, and the COM calls in Close may set
    // another. Putting it back afterwards lets the caller read why the open failed; if there was
    // none, SetErrorInfo with null clears whatever the clean-up left.
    GetErrorInfo(0, &failure);
    Close();
    SetErrorInfo(0, failure);
  }
  return hr;
}

HRESULT CVisaComSession::OpenResource(std::string_view resourceDescriptor) {
  CComPtr<IResourceManager> manager;
  HRESULT hr = CreateComponent(CLSID_ResourceManager, &manager);
  // The second class is tried only when the first cannot be created, and if both fail the status
  // reported is that of the second.
  if (FAILED(hr)) hr = CreateComponent(CLSID_ResourceManagerAlternate, &manager);
  if (FAILED(hr)) {
    return AtlSetErrorInfo(
        CLSID_ResourceManager,
        "Could not create instance of VISA-COM Global Resource Manager Component. Make sure it is installed "
        "properly.",
        0, nullptr, IResourceManager::iid, hr);
  }
  const CComBSTR resource(resourceDescriptor);
  const CComBSTR noOptions(std::string_view(""));
  // From here on a failure can leave some members filled. This method does not undo that itself:
  // it relies on Open to call Close on any failure.
  hr = manager->Open(resource, visa::kNoLock, kOpenTimeout, noOptions, &m_pVisaSession);
  if (FAILED(hr)) return ReportOpenFailure(hr);
  hr = m_pVisaSession.QueryInterface(&m_pMessage);
  if (FAILED(hr)) return hr;
  // The result is not checked because absence is allowed: the pointer stays null, and InputArrived
  // and OthersWrote test it before use.
  m_pMessage.QueryInterface(&m_pMessageInput);
  // Takes the current count as the starting point, so writes made before this session opened are
  // not mistaken for new ones by others.
  if (m_pMessageInput) m_pMessageInput->get_WritesSent(&m_nWritesSent);
  m_pMessage.QueryInterface(&m_pMessageBytes);
  // Unlike the interfaces queried below, this one is required, and a resource without it fails to
  // open.
  hr = m_pVisaSession.QueryInterface(&m_pEventManager);
  if (FAILED(hr)) return hr;
  // Optional: a resource without registers or asynchronous I/O refuses them.
  m_pVisaSession.QueryInterface(&m_pRegister);
  m_pVisaSession.QueryInterface(&m_pAsyncMessage);
  m_pVisaSession.QueryInterface(&m_pSharedRegister);
  hr = CreateComponent(CLSID_FormattedIO488, &m_pFormattedIO);
  if (FAILED(hr)) {
    return AtlSetErrorInfo(
        CLSID_FormattedIO488,
        "Could not create instance of VISA-COM FormattedIO488 Component. Make sure this component is properly "
        "installed.",
        0, nullptr, IFormattedIO488::iid, hr);
  }
  // The formatter works on the same IMessage as the raw transfers, so both talk through one VISA
  // session.
  return m_pFormattedIO->putref_IO(m_pMessage);
}

// VISA-COM's error object tells which resource and why; it becomes the message's insert.
HRESULT CVisaComSession::ReportOpenFailure(HRESULT hr) {
  if (hr != visa::kErrorInvalidResourceName) return ErrorReporter()->ReportIoError("Failed to open VISA resource.");
  CComPtr<IErrorInfo> failure;
  // Fetched before anything else is reported, since a new report could replace the error object
  // that holds the reason.
  GetErrorInfo(0, &failure);
  CComBSTR reason;
  if (failure) failure->GetDescription(&reason);
  return ErrorReporter()->ReportUnknownResource(reason.ToAnsi());
}

HRESULT CVisaComSession::Close() {
  // The base class closes first, while the interface pointers are still held.
  CIoSession::Close();
  m_pFormattedIO.Release();
  m_pMessage.Release();
  m_pMessageInput.Release();
  m_pMessageBytes.Release();
  m_pRegister.Release();
  m_pAsyncMessage.Release();
  m_pSharedRegister.Release();
  m_pEventManager.Release();
  // A session that never opened or is already closed ends here with S_OK, so Open, the destructor
  // and a caller may each call Close without keeping track.
  if (!m_pVisaSession) return S_OK;
  const HRESULT hr = m_pVisaSession->Close();
  m_pVisaSession.Release();
  return hr;
}

// ---- Transport settings

HRESULT CVisaComSession::ReadStatusByte(SHORT* psStatusByte) {
  if (!psStatusByte) return NullPointer("ReadStatusByte", "psStatusByte");
  if (!m_pMessage) return NotConnected();
  return m_pMessage->ReadSTB(psStatusByte);
}

HRESULT CVisaComSession::Clear() {
  if (!m_pMessage) return NotConnected();
  const HRESULT hr = m_pMessage->Clear();
  // Buffered input is dropped only once the device has accepted the clear; after a failed clear it
  // stays readable.
  if (SUCCEEDED(hr)) ForgetBufferedInput();
  return hr;
}

HRESULT CVisaComSession::SetTimeout(LONG ms) {
  if (!m_pVisaSession) return NotConnected();
  // -1 and 0 are valid settings, so -2 is the first value refused.
  if (ms < -1) {
    return IoError("The I/O timeout " + std::to_string(ms) +
                   " is not valid: give milliseconds, 0 to not wait or -1 to wait without limit.");
  }
  // During an operation the saved timeout must be forgotten once the new one is set, or
  // OperationEnded would overwrite it with the old value. A later transfer in the same operation
  // then saves the new setting instead.
  const HRESULT hr = m_pVisaSession->put_Timeout(ms);
  // The setting stays after the running operation, if any.
  if (SUCCEEDED(hr)) m_savedTimeout.reset();
  return hr;
}

HRESULT CVisaComSession::GetTimeout(LONG* plTimeout) {
  if (!plTimeout) return NullPointer("GetTimeout", "plTimeout");
  if (!m_pVisaSession) return NotConnected();
  // While a call runs, the transport's setting may hold just the time left for one transfer, so
  // the answer comes from the call and not from the transport.
  if (!RunningCall()) return m_pVisaSession->get_Timeout(plTimeout);
  *plTimeout = RunningCall()->CallTimeout();
  return S_OK;
}

HRESULT CVisaComSession::SetTerminationCharacter(BYTE ch) {
  if (!m_pMessage) return NotConnected();
  return m_pMessage->put_TerminationCharacter(ch);
}

HRESULT CVisaComSession::GetTerminationCharacter(BYTE* pcTermChar) {
  if (!pcTermChar) return NullPointer("GetTerminationCharacter", "pcTermChar");
  if (!m_pMessage) return NotConnected();
  return m_pMessage->get_TerminationCharacter(pcTermChar);
}

HRESULT CVisaComSession::SetTerminationCharacterEnabled(bool on) {
  if (!m_pMessage) return NotConnected();
  return m_pMessage->put_TerminationCharacterEnabled(ToVariantBool(on));
}

HRESULT CVisaComSession::GetTerminationCharacterEnabled(bool* pbEnabled) {
  if (!pbEnabled) return NullPointer("GetTerminationCharacterEnabled", "pbEnabled");
  if (!m_pMessage) return NotConnected();
  VARIANT_BOOL enabled = VARIANT_FALSE;
  const HRESULT hr = m_pMessage->get_TerminationCharacterEnabled(&enabled);
  // The caller's value is written only on success, and any nonzero VARIANT_BOOL counts as true.
  if (SUCCEEDED(hr)) *pbEnabled = enabled != VARIANT_FALSE;
  return hr;
}

HRESULT CVisaComSession::SetSendEndEnabled(bool on) {
  if (!m_pMessage) return NotConnected();
  return m_pMessage->put_SendEndEnabled(ToVariantBool(on));
}

HRESULT CVisaComSession::GetSendEndEnabled(bool* pbEnabled) {
  if (!pbEnabled) return NullPointer("GetSendEndEnabled", "pbEnabled");
  if (!m_pMessage) return NotConnected();
  VARIANT_BOOL enabled = VARIANT_FALSE;
  const HRESULT hr = m_pMessage->get_SendEndEnabled(&enabled);
  if (SUCCEEDED(hr)) *pbEnabled = enabled != VARIANT_FALSE;
  return hr;
}

// VISA-COM would read past the end of a shorter array.
HRESULT CVisaComSession::CheckArrayHolds(SAFEARRAY* array, VARTYPE vt, LONG count) {
  const HRESULT hr = ValidateSafeArray(array, vt, ErrorReporter());
  if (FAILED(hr)) return hr;
  // A count equal to the number of elements still fits: for an array of 10, counts 0 to 10 pass,
  // while 11 and -1 are reported as invalid.
  if (count >= 0 && static_cast<ULONG>(count) <= SafeArrayElementCount(array)) return S_OK;
  return ErrorReporter()->ReportInvalidValue("count", count, "%d", "The array holds fewer elements than count.");
}

HRESULT CVisaComSession::Lock(LONG accessMode, LONG timeout, std::string_view requestedKey, std::string* pAccessKey) {
  if (!m_pVisaSession) return NotConnected();
  const std::optional<LONG> lockType = ToVisa(kLockTypes, accessMode);
  if (!lockType) return IoError("Unsupported VISA session access mode.");
  return CallAtBoundary([&] {
    const CComBSTR key(requestedKey);
    CComBSTR granted;
    const HRESULT hr = m_pVisaSession->LockRsrc(*lockType, timeout, key, &granted);
    // The key is optional for the caller, and a refused lock leaves the caller's string as it was.
    if (SUCCEEDED(hr) && pAccessKey) *pAccessKey = granted.ToAnsi();
    return hr;
  });
}

HRESULT CVisaComSession::Unlock() {
  if (!m_pVisaSession) return NotConnected();
  return m_pVisaSession->UnlockRsrc();
}

bool CVisaComSession::InputArrived() {
  VARIANT_BOOL waiting = VARIANT_TRUE;
  // Answers no only when the transport says so. Without the interface, or when the query fails,
  // input is assumed to be possible.
  return !m_pMessageInput || FAILED(m_pMessageInput->get_InputWaiting(&waiting)) || waiting != VARIANT_FALSE;
}

bool CVisaComSession::OthersWrote() {
  ULONG sent = 0;
  if (!m_pMessageInput || FAILED(m_pMessageInput->get_WritesSent(&sent))) return false;
  // The exchange stores the latest count while comparing it with the previous one, so a foreign
  // write is reported once. With 5 stored, an own write makes it 6; if the transport then says 7,
  // the result is true, and the next call, still at 7, gives false.
  return std::exchange(m_nWritesSent, sent) != sent;
}

void CVisaComSession::NoteOwnWrite(LONG written) {
  // Adds one for a whole write, however many bytes it sent, to stay in step with the transport's
  // count of writes.
  if (written > 0) ++m_nWritesSent;
}

// ---- Raw transfers

template <class Read>
HRESULT CVisaComSession::ReadDevice(LONG timeout, Read&& read) {
  CCallDeadline call(this, timeout);
  // Starting from the timeout status makes a read that is skipped because the deadline has passed
  // take the same path as one that timed out on the device.
  HRESULT hr = visa::kErrorTimeout;
  if (call.MayReadDevice()) hr = MapReadStatus(read(call));
  if (hr != visa::kErrorTimeout) return hr;
  AbandonReply();
  // The error object is rewritten only if the operation's own deadline has passed; otherwise the
  // transport's status goes back as it came.
  return call.DeadlinePassed() ? OperationTimedOut(call) : hr;
}

// Example: the session's timeout is 5000 and 3000 is left. The first transfer saves 5000 and sets
// 3000; a second one with 1200 left sets 1200 and keeps 5000 as the saved value, which
// OperationEnded restores. With 5000 still left, nothing is set at all.
void CVisaComSession::ApplyTimeLeft(const CCallDeadline& call) {
  const LONG timeLeft = call.TimeLeft();
  if (!m_savedTimeout) {
    LONG inForce = 0;
    if (FAILED(m_pVisaSession->get_Timeout(&inForce))) return;  // the transport keeps its own
    m_savedTimeout = inForce;
    m_transportTimeout = inForce;
  }
  // A refusal leaves the timeout in force, which is all that can be done here.
  if (timeLeft != m_transportTimeout && SUCCEEDED(m_pVisaSession->put_Timeout(timeLeft))) m_transportTimeout = timeLeft;
}

void CVisaComSession::OperationEnded() {
  // Emptying the saved value here makes the next operation read the session's timeout afresh. The
  // pointer is tested below because the session may have been closed in the meantime.
  const std::optional<LONG> saved = std::exchange(m_savedTimeout, std::nullopt);
  if (saved && *saved != m_transportTimeout && m_pVisaSession) m_pVisaSession->put_Timeout(*saved);
}

// VISA-COM's timeout status with an error object that tells the operation's timeout, not the time that
// was left for the read that ended at the deadline.
HRESULT CVisaComSession::OperationTimedOut(const CCallDeadline& operation) {
  CComBSTR name;
  const std::string resource =
      SUCCEEDED(m_pVisaSession->get_ResourceName(&name)) ? name.ToAnsi() : std::string("the instrument");
  return SetErrorObject(visa::kErrorTimeout, IMessage::iid, nullptr,
                        "Read from " + resource + " timed out after " + std::to_string(operation.OperationTimeout()) +
                            " ms: no complete reply arrived within the I/O timeout.");
}

HRESULT CVisaComSession::LowLevelReadNoPoll(SAFEARRAY** ppsaBuf, LONG count, LONG timeout) {
  if (!ppsaBuf) return NullPointer("LowLevelReadNoPoll", "ppsaBuf");
  if (!m_pMessage) return NotConnected();
  *ppsaBuf = nullptr;
  // If the deadline has already passed, the lambda does not run and the caller's array pointer
  // stays null.
  return ReadDevice(timeout, [&](const CCallDeadline& call) {
    ApplyTimeLeft(call);
    return m_pMessage->Read(count, ppsaBuf);
  });
}

HRESULT CVisaComSession::LowLevelReadNoPoll(BYTE* pBuf, LONG count, LONG* pcbRead, LONG timeout) {
  if (!pBuf) return NullPointer("LowLevelReadNoPoll", "pBuf");
  if (!m_pMessage) return NotConnected();
  if (pcbRead) *pcbRead = 0;
  if (m_pMessageBytes) {
    return ReadDevice(timeout, [&](const CCallDeadline& call) {
      LONG got = 0;
      // The time left goes along as an argument, so this path leaves the transport's timeout
      // setting alone and has nothing to restore.
      const HRESULT hr = m_pMessageBytes->ReadBytes(count, call.TimeLeft(), pBuf, &got);
      // Set even when the read fails, so bytes that came in before a timeout are still counted.
      // The clamp keeps the figure within the caller's buffer.
      if (pcbRead) *pcbRead = std::clamp(got, LONG{0}, count);
      return hr;
    });
  }
  SAFEARRAY* array = nullptr;
  // The array overload applies the deadline and maps the status itself, so this path must not go
  // through ReadDevice a second time.
  HRESULT hr = LowLevelReadNoPoll(&array, count, timeout);
  if (SUCCEEDED(hr)) {
    // The copy has its own status so that a successful copy leaves hr alone: a read that stopped
    // at count still returns MoreDataStatus.
    HRESULT hrCopy = ValidateSafeArray(array, VT_UI1, nullptr);
    const ULONG got = SUCCEEDED(hrCopy) ? SafeArrayElementCount(array) : 0;
    // An array larger than asked for is refused, not cut: with a count of 100, an array of 120
    // bytes would overrun pBuf.
    if (SUCCEEDED(hrCopy) && got > static_cast<ULONG>(count)) hrCopy = E_FAIL;
    void* data = nullptr;
    if (SUCCEEDED(hrCopy)) hrCopy = SafeArrayAccessData(array, &data);
    if (SUCCEEDED(hrCopy)) {
      if (got > 0) std::memcpy(pBuf, data, got);
      SafeArrayUnaccessData(array);
      if (pcbRead) *pcbRead = static_cast<LONG>(got);
    } else {
      hr = IoError("Read function failed to copy data into the user buffer.");
    }
  }
  // Reached after failed reads and failed copies too, so an array that was handed over is freed on
  // each path. A failure to free it shows only when everything before it succeeded.
  if (array) {
    const HRESULT hrDestroy = SafeArrayDestroy(array);
    if (SUCCEEDED(hr) && FAILED(hrDestroy)) hr = hrDestroy;
  }
  return hr;
}

HRESULT CVisaComSession::LowLevelReadStringNoPoll(BSTR* pbstrBuf, LONG count, LONG timeout) {
  if (!pbstrBuf) return NullPointer("LowLevelReadStringNoPoll", "pbstrBuf");
  if (!m_pMessage) return NotConnected();
  *pbstrBuf = nullptr;
  return ReadDevice(timeout, [&](const CCallDeadline& call) {
    ApplyTimeLeft(call);
    return m_pMessage->ReadString(count, pbstrBuf);
  });
}

HRESULT CVisaComSession::LowLevelReadStringNoPoll(std::string* pText, LONG count, LONG timeout) {
  if (!pText) return NullPointer("LowLevelReadStringNoPoll", "pText");
  return CallAtBoundary([&] {
    CComBSTR text;
    const HRESULT hr = LowLevelReadStringNoPoll(&text, count, timeout);
    // On failure the caller's string keeps its earlier content.
    if (SUCCEEDED(hr)) *pText = text.ToAnsi();
    return hr;
  });
}

HRESULT CVisaComSession::LowLevelWriteNoPoll(SAFEARRAY* psaBuf, LONG count, LONG* pcbWritten, LONG timeout) {
  if (!psaBuf) return NullPointer("LowLevelWriteNoPoll", "psaBuf");
  if (!m_pMessage) return NotConnected();
  const CCallDeadline call(this, timeout);
  ApplyTimeLeft(call);
  LONG written = 0;
  const HRESULT hr = m_pMessage->Write(&psaBuf, count, &written);
  // Noted before the status is looked at, because a write that failed part-way may have sent bytes
  // and been counted by the transport.
  NoteOwnWrite(written);
  if (pcbWritten) *pcbWritten = written;
  return hr;
}

HRESULT CVisaComSession::LowLevelWriteNoPoll(const BYTE* pBuf, LONG count, LONG* pcbWritten, LONG timeout) {
  if (!pBuf) return NullPointer("LowLevelWriteNoPoll", "pBuf");
  if (!m_pMessage) return NotConnected();
  // Must come before the cast to an unsigned element count below, where -1 would become a huge
  // size.
  if (count < 0) return E_INVALIDARG;
  if (m_pMessageBytes) {
    const CCallDeadline call(this, timeout);
    LONG written = 0;
    const HRESULT hr = m_pMessageBytes->WriteBytes(pBuf, count, call.TimeLeft(), &written);
    NoteOwnWrite(written);
    if (pcbWritten) *pcbWritten = written;
    return hr;
  }
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(count));
  if (!array) return IoError("Write could not allocate SAFEARRAY.");
  void* data = nullptr;
  HRESULT hr = SafeArrayAccessData(array, &data);
  if (SUCCEEDED(hr)) {
    if (count > 0) std::memcpy(data, pBuf, static_cast<size_t>(count));
    hr = SafeArrayUnaccessData(array);
  }
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return IoError("Write could not copy data to SAFEARRAY.");
  }
  // The array overload sets the timeout and notes the write, so doing either here as well would
  // count one write twice.
  hr = LowLevelWriteNoPoll(array, count, pcbWritten, timeout);
  const HRESULT hrDestroy = SafeArrayDestroy(array);
  // The write's failure outranks a failure to free the array, which is returned only after a
  // successful write.
  return FAILED(hr) ? hr : hrDestroy;
}

HRESULT CVisaComSession::LowLevelWriteStringNoPoll(BSTR bstrBuf, LONG* pcbWritten, LONG timeout) {
  if (!bstrBuf) return NullPointer("LowLevelWriteStringNoPoll", "bstrBuf");
  if (!m_pMessage) return NotConnected();
  const CCallDeadline call(this, timeout);
  ApplyTimeLeft(call);
  LONG written = 0;
  const HRESULT hr = m_pMessage->WriteString(bstrBuf, &written);
  NoteOwnWrite(written);
  if (pcbWritten) *pcbWritten = written;
  return hr;
}

HRESULT CVisaComSession::LowLevelWriteStringNoPoll(const std::string& text, LONG* pcbWritten, LONG timeout) {
  return CallAtBoundary([&] {
    const CComBSTR wide{std::string_view(text)};
    return LowLevelWriteStringNoPoll(wide.m_str, pcbWritten, timeout);
  });
}

// ---- Direct I/O

template <class Interface>
HRESULT CVisaComSession::HandOut(const CComPtr<Interface>& held, Interface** ppOut, const char* getter,
                                 const char* outName, HRESULT statusWhenNone) {
  if (!ppOut) return NullPointer(getter, outName);
  *ppOut = held;
  // Null goes out with the status chosen for that pointer. Otherwise the caller receives a
  // reference of its own and must release it, and the pointer stays valid after this session
  // closes.
  if (!*ppOut) return statusWhenNone;
  (*ppOut)->AddRef();
  return S_OK;
}

// Each entry of the included list becomes one getter, and the header expands the same list into
// the declarations. The macro must be defined before the include; the stringized names feed the
// null pointer message.
#define VISA_COM_POINTER(interface, field, outName, statusWhenNone)                                   \
  HRESULT CVisaComSession::Get##interface##Pointer(interface** outName) {                               \
    return HandOut(field, outName, "Get" #interface "Pointer", #outName, statusWhenNone);               \
  }
#include "io/visa_com_pointers.def"

HRESULT CVisaComSession::ReadBytes(SAFEARRAY** ppsaData) {
  if (!ppsaData) return NullPointer("ReadBytes", "ppsaData");
  *ppsaData = nullptr;
  // The length of the reply is not known beforehand, so it is gathered in pieces and copied once
  // into an array of the exact size.
  CChunkedText<char> reply;
  const HRESULT hr = ReadDirect(&reply);
  if (FAILED(hr)) return hr;
  SAFEARRAY* result = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(reply.size()));
  if (!result) return E_OUTOFMEMORY;
  reply.CopyTo(static_cast<char*>(result->pvData));
  *ppsaData = result;
  // Returns the status of the read, not a plain S_OK, so that a success code with further meaning
  // is not lost.
  return hr;
}

HRESULT CVisaComSession::ReadString(BSTR* pbstrData) {
  if (!pbstrData) return NullPointer("ReadString", "pbstrData");
  *pbstrData = nullptr;
  return CallAtBoundary([&] {
    CChunkedText<char> reply;
    const HRESULT hr = ReadDirect(&reply);
    if (FAILED(hr)) return hr;
    std::string text(reply.size(), '\0');
    reply.CopyTo(text.data());
    *pbstrData = AnsiToBstr(text);  // each byte one character, as VISA-COM reads text
    return *pbstrData ? hr : E_OUTOFMEMORY;
  });
}

// The transfer is complete before Polled runs, because its status is Polled's argument.
HRESULT CVisaComSession::ReadString(std::string* pText) { return Polled(ReadStringNoPoll(pText, kKeepTimeout)); }

HRESULT CVisaComSession::WriteBytes(SAFEARRAY** ppsaBuffer, LONGLONG* pcbActual) {
  if (!pcbActual) return NullPointer("WriteBytes", "pcbActual");
  *pcbActual = 0;
  if (!ppsaBuffer) return NullPointer("WriteBytes", "ppsaBuffer");
  if (!m_pMessage) return NotConnected();
  HRESULT hr = ValidateSafeArray(*ppsaBuffer, VT_UI1, ErrorReporter());
  if (FAILED(hr)) return hr;
  LONG upperBound = -1;
  hr = SafeArrayGetUBound(*ppsaBuffer, 1, &upperBound);
  if (FAILED(hr)) return hr;
  // For a zero-based array, an upper bound of 9 gives 10 bytes, and an empty one has -1 and gives
  // 0.
  const LONG count = upperBound + 1;
  // A view into the array, not a copy, so the array must stay unchanged until WriteDirect returns.
  const std::string_view bytes(static_cast<const char*>((*ppsaBuffer)->pvData), static_cast<size_t>(count));
  return WriteDirect(bytes, [&](LONG* pWritten) {
    const HRESULT hrWrite = LowLevelWriteNoPoll(*ppsaBuffer, count, pWritten, kKeepTimeout);
    // After a failed write the caller sees the 0 set at the start, even if some bytes were sent.
    if (SUCCEEDED(hrWrite)) *pcbActual = *pWritten;
    return hrWrite;
  });
}

HRESULT CVisaComSession::WriteString(std::string_view text) {
  return Polled(WriteStringNoPoll(text, true, kKeepTimeout));
}

HRESULT CVisaComSession::WriteString(BSTR bstrData) {
  if (!bstrData) return NullPointer("WriteString", "bstrData");
  if (!m_pMessage) return NotConnected();
  return CallAtBoundary([&] {
    // WriteDirect receives the narrow text, while the callback sends the caller's original BSTR.
    // The converted temporary lives until the whole return expression is done.
    return WriteDirect(BstrToAnsi(bstrData), [&](LONG* pWritten) {
      return LowLevelWriteStringNoPoll(bstrData, pWritten, kKeepTimeout);
    });
  });
}
