// The IVI inherent operations: close, reset, self test, error query, identity, the operation flags, and
// the instrument steps of Initialize and Close.
#include <utility>

#include "comrt/error_info.h"
#include "core/driver.h"
#include "core/fixed_replies.h"
#include "quvelle/quvelle_com.h"
#include "resources/message_table.h"

namespace {

// VARIANT_TRUE is -1, not 1, so a plain cast from bool would give a value that fails a comparison
// with VARIANT_TRUE.
VARIANT_BOOL ToVariantBool(bool flag) { return flag ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// val is a pure out parameter: whatever it held is overwritten without being freed, unlike the
// message parameters of ErrorQuery and SelfTest.
HRESULT CDriver::CopyToBstr(const std::string& text, BSTR* val, const char* method) {
  if (!val) return GetErrorReporter()->ReportNullPointer(method, "val", "");
  *val = AnsiToBstr(text);
  return S_OK;
}

HRESULT CDriver::CopyFlag(bool flag, VARIANT_BOOL* val, const char* method) {
  if (!val) return GetErrorReporter()->ReportNullPointer(method, "val", "");
  *val = ToVariantBool(flag);
  return S_OK;
}

HRESULT CDriver::NotSupported(const char* method) { return GetErrorReporter()->ReportMethodNotSupported(method, ""); }

// Needs an initialized session, so a second Close reports "not connected". The connection goes
// first, while the nodes still exist, and its result is dropped so that a failing session does not
// stop the teardown. The flag falls before the nodes are closed, so GetModel is empty from then
// on. The node steps stop at the first failure, and that failure is returned.
HRESULT CDriver::Close() {
  if (!m_bInitialized) return GetErrorReporter()->ReportNotConnected("");
  m_traceWriter.RequestClose();
  CloseIo();
  ClearAttributeCache();
  m_bInitialized = false;
  HRESULT hr = CloseChildNodes();
  if (SUCCEEDED(hr)) hr = CloseNode();
  if (SUCCEEDED(hr)) hr = ReleaseChildNodes();
  return hr;
}

HRESULT CDriver::get_Initialized(VARIANT_BOOL* val) { return CopyFlag(m_bInitialized, val, "get_Initialized"); }

// Sends the same command as a reset; only the timeout differs, and under simulation nothing is
// sent.
HRESULT CDriver::Disable() { return m_flags.simulate ? S_OK : ResetQuery(m_info.m_lDisableTimeout); }

// The instrument answers *OPC? only once the reset has finished, so reading the reply is the wait.
// The number itself is not looked at; success means that a reply arrived in time.
HRESULT CDriver::ResetQuery(LONG timeout) {
  LONG complete = 0;
  return GetIoSession()->QueryNumber("*RST;*OPC?", &complete, true, timeout);
}

HRESULT CDriver::ErrorQuery(LONG* ErrorCode, BSTR* ErrorMessage) {
  if (!ErrorMessage) return GetErrorReporter()->ReportNullPointer("ErrorQuery", "ErrorMessage", "");
  // The caller must pass either null or a valid BSTR, since the old string is freed here. Doing
  // this before the other checks means that every later failure leaves a null message, not a
  // dangling one.
  SysFreeString(*ErrorMessage);
  *ErrorMessage = nullptr;
  if (!ErrorCode) return GetErrorReporter()->ReportNullPointer("ErrorQuery", "ErrorCode", "");
  *ErrorCode = 0;
  if (m_flags.simulate) {
    *ErrorMessage = AnsiToBstr("No error.");
    return S_OK;
  }
  // Without this its own poll would turn the error being asked about into a failure of the query.
  const bool queryInstrumentStatus = std::exchange(m_flags.queryInstrumentStatus, false);
  std::string reply;
  const HRESULT hr = GetIoSession()->QueryString(":SYST:ERR?", &reply, kKeepTimeout);
  // Restored before any return, so a failed query cannot leave status polling switched off.
  m_flags.queryInstrumentStatus = queryInstrumentStatus;
  if (FAILED(hr)) return hr;
  ErrorReply error;
  // The code is handed over before the failure check, because the parser keeps a whole code even
  // when the message after it does not match. The caller can thus receive a code together with a
  // failed HRESULT.
  const HRESULT parsed = ParseErrorReply(reply, &error);
  *ErrorCode = error.code;
  if (FAILED(parsed)) return ReportUnrecognizedReply(reply);
  *ErrorMessage = AnsiToBstr(error.message);
  return hr;
}

HRESULT CDriver::LockObject() { return NotSupported("LockObject"); }
HRESULT CDriver::UnlockObject() { return NotSupported("UnlockObject"); }

// The node tree and the cache are reset even when the query fails: after a timeout the instrument
// may already have carried out *RST, and old cached values would no longer describe it. The
// query's result is still what the caller gets.
HRESULT CDriver::ResetInstrument() {
  const HRESULT hr = m_flags.simulate ? S_OK : ResetQuery(m_info.m_lResetTimeout);
  ResetNodeTree();
  InvalidateCacheTree();
  return hr;
}

HRESULT CDriver::Reset() { return ResetInstrument(); }

HRESULT CDriver::ResetWithDefaults() {
  const HRESULT hr = ResetInstrument();
  // The initial flags are applied only after a successful reset; otherwise the current ones stay
  // in force.
  return SUCCEEDED(hr) ? ApplyInitialOptions() : hr;
}

// The HRESULT tells whether the test could be run and read, not whether the instrument passed. A
// reply of "1" gives TestResult 1 and "Selftest failed" with a success code, provided the poll
// finds no error.
HRESULT CDriver::SelfTest(LONG* TestResult, BSTR* TestMessage) {
  if (!TestMessage) return GetErrorReporter()->ReportNullPointer("SelfTest", "TestMessage", "");
  // Frees the caller's string, so it has to be null or a valid BSTR on entry.
  SysFreeString(*TestMessage);
  *TestMessage = nullptr;
  if (!TestResult) return GetErrorReporter()->ReportNullPointer("SelfTest", "TestResult", "");
  *TestResult = 0;
  if (m_flags.simulate) {
    *TestMessage = AnsiToBstr(SelfTestMessage(0));
    return S_OK;
  }
  // Polled only once the reply was read as a number, as a number query is.
  IIoSession* session = GetIoSession();
  std::string reply;
  HRESULT hr = session->QueryStringNoPoll("*TST?", &reply, m_info.m_lSelfTestTimeout);
  if (FAILED(hr)) return hr;
  SelfTestReply selfTest;
  if (FAILED(ParseSelfTestReply(reply, &selfTest))) return ReportUnrecognizedReply(reply);
  *TestResult = selfTest.result;
  // TestResult is already set here, so when the poll fails the caller has the number but a null
  // message.
  hr = session->PollErrors();
  if (SUCCEEDED(hr)) *TestMessage = AnsiToBstr(selfTest.message);
  return hr;
}

HRESULT CDriver::get_Description(BSTR* val) { return CopyToBstr(m_info.m_strDescription, val, "get_Description"); }
HRESULT CDriver::get_Revision(BSTR* val) { return CopyToBstr(m_info.m_strRevision, val, "get_Revision"); }
HRESULT CDriver::get_Vendor(BSTR* val) { return CopyToBstr(m_info.m_strVendor, val, "get_Vendor"); }
HRESULT CDriver::get_GroupCapabilities(BSTR* val) {
  return CopyToBstr(m_info.m_strGroupCapabilities, val, "get_GroupCapabilities");
}
HRESULT CDriver::get_Identifier(BSTR* val) { return CopyToBstr(m_info.m_strIdentifier, val, "get_Identifier"); }
HRESULT CDriver::get_SupportedInstrumentModels(BSTR* val) {
  return CopyToBstr(m_info.m_strSupportedInstrumentModels, val, "get_SupportedInstrumentModels");
}

// Under simulation the driver's own revision stands in, marked as such: revision "1.2" reads
// "Sim1.2".
HRESULT CDriver::get_InstrumentFirmwareRevision(BSTR* val) {
  return CopyToBstr(m_flags.simulate ? "Sim" + m_info.m_strRevision : m_strFirmwareRevision, val,
                    "get_InstrumentFirmwareRevision");
}

HRESULT CDriver::get_InstrumentManufacturer(BSTR* val) {
  return CopyToBstr(m_flags.simulate ? m_info.m_strVendor : m_strInstrumentManufacturer, val,
                    "get_InstrumentManufacturer");
}

// Has no simulation branch: QueryInstrumentIdentity does not touch the model under simulation, so
// the value set before it stays. Unlike GetModel, this also answers while the driver is not
// initialized.
HRESULT CDriver::get_InstrumentModel(BSTR* val) { return CopyToBstr(m_strInstrumentModel, val, "get_InstrumentModel"); }

HRESULT CDriver::get_SpecificationMajorVersion(LONG* val) {
  if (!val) return GetErrorReporter()->ReportNullPointer("get_SpecificationMajorVersion", "val", "");
  *val = m_info.m_lSpecificationMajorVersion;
  return S_OK;
}

HRESULT CDriver::get_SpecificationMinorVersion(LONG* val) {
  if (!val) return GetErrorReporter()->ReportNullPointer("get_SpecificationMinorVersion", "val", "");
  *val = m_info.m_lSpecificationMinorVersion;
  return S_OK;
}

HRESULT CDriver::get_LogicalName(BSTR* val) { return CopyToBstr(m_strLogicalName, val, "get_LogicalName"); }
HRESULT CDriver::get_IoResourceDescriptor(BSTR* val) {
  return CopyToBstr(m_strResourceDescriptor, val, "get_IoResourceDescriptor");
}
HRESULT CDriver::get_DriverSetup(BSTR* val) { return CopyToBstr(m_strDriverSetup, val, "get_DriverSetup"); }

HRESULT CDriver::get_Cache(VARIANT_BOOL* val) { return CopyFlag(m_flags.cache, val, "get_Cache"); }
HRESULT CDriver::get_InterchangeCheck(VARIANT_BOOL* val) {
  return CopyFlag(m_flags.interchangeCheck, val, "get_InterchangeCheck");
}
HRESULT CDriver::get_QueryInstrumentStatus(VARIANT_BOOL* val) {
  return CopyFlag(m_flags.queryInstrumentStatus, val, "get_QueryInstrumentStatus");
}
HRESULT CDriver::get_RangeCheck(VARIANT_BOOL* val) { return CopyFlag(m_flags.rangeCheck, val, "get_RangeCheck"); }
HRESULT CDriver::get_RecordCoercions(VARIANT_BOOL* val) {
  return CopyFlag(m_flags.recordCoercions, val, "get_RecordCoercions");
}
HRESULT CDriver::get_Simulate(VARIANT_BOOL* val) { return CopyFlag(m_flags.simulate, val, "get_Simulate"); }

HRESULT CDriver::put_Cache(VARIANT_BOOL val) {
  // As in the other setters, any nonzero value counts as true, not just VARIANT_TRUE.
  m_flags.cache = val != 0;
  // Values cached so far are dropped, so that switching the cache on again later cannot bring back
  // settings that have changed meanwhile.
  if (!m_flags.cache) InvalidateAllAttributes();
  return S_OK;
}

HRESULT CDriver::put_InterchangeCheck(VARIANT_BOOL val) {
  // Switching off is accepted by every driver, which lets ApplyInitialOptions pass its default of
  // false even where the check is unsupported.
  if (val && !m_info.m_bSupportsInterchangeCheck)
    return GetErrorReporter()->ReportEnumValueNotSupported("VARIANT_TRUE", "val", "put_InterchangeCheck", "");
  m_flags.interchangeCheck = val != 0;
  return S_OK;
}

HRESULT CDriver::put_QueryInstrumentStatus(VARIANT_BOOL val) {
  m_flags.queryInstrumentStatus = val != 0;
  // *CLS removes status bits from before the switch, so the next poll does not report an old error
  // as new. The flag stays on even if this write fails.
  return m_flags.queryInstrumentStatus && !m_flags.simulate ? ClearInstrumentStatus() : S_OK;
}

HRESULT CDriver::put_RangeCheck(VARIANT_BOOL val) {
  m_flags.rangeCheck = val != 0;
  return S_OK;
}

HRESULT CDriver::put_RecordCoercions(VARIANT_BOOL val) {
  m_flags.recordCoercions = val != 0;
  return S_OK;
}

HRESULT CDriver::put_Simulate(VARIANT_BOOL val) {
  // A session configured for simulation has no connection, as OpenIo opens none, so real I/O
  // cannot be switched on later. The other direction is allowed; the open connection then stays
  // until CloseIo.
  if (m_initialFlags.simulate && !val) return GetErrorReporter()->ReportSimulationStateCannotChange("");
  m_flags.simulate = val != 0;
  return S_OK;
}

HRESULT CDriver::InvalidateAllAttributes() {
  InvalidateCacheTree();
  return S_OK;
}

HRESULT CDriver::ClearInterchangeWarnings() { return NotSupported("ClearInterchangeWarnings"); }
HRESULT CDriver::ResetInterchangeCheck() { return NotSupported("ResetInterchangeCheck"); }
HRESULT CDriver::AttachToExistingCSession() { return NotSupported("AttachToExistingCSession"); }

HRESULT CDriver::GetNextInterchangeWarning(BSTR* pbstrWarning) {
  // The out parameter is set to null before the failure is reported, so the caller never frees an
  // undefined pointer.
  if (!pbstrWarning) return GetErrorReporter()->ReportNullPointer("GetNextInterchangeWarning", "pbstrWarning", "");
  *pbstrWarning = nullptr;
  return NotSupported("GetNextInterchangeWarning");
}

HRESULT CDriver::GetNextCoercionRecord(BSTR* val) {
  if (!val) return GetErrorReporter()->ReportNullPointer("GetNextCoercionRecord", "val", "");
  *val = nullptr;
  // With recording off, or without a queue, the caller gets an empty string and success. The queue
  // is not touched then, and put_RecordCoercions does not empty it either.
  const std::string record =
      m_flags.recordCoercions && m_pCoercionRecords ? m_pCoercionRecords->TakeOldest() : std::string();
  *val = AnsiToBstr(record);
  return S_OK;
}

HRESULT CDriver::get_NativeCHandle(LONG* val) {
  if (!val) return GetErrorReporter()->ReportNullPointer("get_NativeCHandle", "val", "");
  *val = 0;
  return GetErrorReporter()->ReportPropertyNotSupported("get_NativeCHandle", "");
}

HRESULT CDriver::OpenIo() {
  if (m_flags.simulate) return S_OK;
  // A failed open has released whatever it obtained.
  const HRESULT hr = GetIoSession()->Open(m_strResourceDescriptor, this, GetErrorReporter(), this);
  // The message table has to contain this entry, since its status and text are used without a
  // check.
  const MessageTableEntry* unknownResource = FindMessage(MSG_UNKNOWN_RESOURCE);
  // Every other result, success included, goes back as it is; only an unknown resource gets the
  // longer description built below.
  if (hr != unknownResource->status) return hr;
  std::string description = "Resource descriptor = " + m_strResourceDescriptor + ".";
  if (!m_strResourceDescriptorOrigin.empty()) description += ' ' + m_strResourceDescriptorOrigin;
  // The session's own report of the message says, after the message's text, why the I/O layer refused it.
  const std::string refusal = TakeErrorInfoDescription();
  // Only what follows the message's own text is appended. A report that starts differently, or has
  // nothing after that text, adds nothing. It was fetched before the new report is made, which
  // would otherwise replace it.
  if (refusal.starts_with(unknownResource->text) && refusal.size() > unknownResource->text.size())
    description += ' ' + refusal.substr(unknownResource->text.size());
  return GetErrorReporter()->ReportUnknownResource(description);
}

// Asks the session rather than the Simulate flag: simulation may have been switched on after a real
// Initialize, and the connection must still go.
HRESULT CDriver::CloseIo() {
  IIoSession* session = GetIoSession();
  // With no open session there is nothing to do, and that counts as success, so it can be called
  // after a simulated Initialize.
  return session->IsOpen() ? session->Close() : S_OK;
}

HRESULT CDriver::ClearInstrumentStatus() {
  return m_flags.simulate ? S_OK : GetIoSession()->WriteString("*CLS", true, kKeepTimeout);
}

// Under simulation, or when the query fails, the identity fields keep their earlier values; they
// are replaced together only after a reply has arrived.
HRESULT CDriver::QueryInstrumentIdentity() {
  if (m_flags.simulate) return S_OK;
  std::string reply;
  const HRESULT hr = GetIoSession()->QueryString("*IDN?", &reply, kKeepTimeout);
  if (FAILED(hr)) return hr;
  m_strIdentityResponse = reply;
  IdentityReply identity;
  // The result can be ignored, because this parser always succeeds and leaves missing fields
  // empty.
  ParseIdentityReply(reply, &identity);
  m_strInstrumentManufacturer = std::move(identity.manufacturer);
  m_strInstrumentModel = std::move(identity.model);
  m_strSerialNumber = std::move(identity.serialNumber);
  m_strFirmwareRevision = std::move(identity.firmwareRevision);
  return hr;
}

// Through the object's own IIviDriverOperation, so that every setter runs its method frame.
HRESULT CDriver::ApplyInitialOptions() {
  CComPtr<IIviDriverOperation> operation;
  HRESULT hr = QueryInterface(IIviDriverOperation::iid, reinterpret_cast<void**>(&operation));
  if (FAILED(hr)) return hr;
  // The setters run in this order. put_Simulate comes last, so put_QueryInstrumentStatus decides
  // about *CLS by the simulation state in force until then. put_Simulate cannot refuse its value
  // here, since it only refuses false when the initial flag is true.
  const std::pair<HRESULT (IIviDriverOperation::*)(VARIANT_BOOL), bool> kSetters[] = {
      {&IIviDriverOperation::put_Cache, m_initialFlags.cache},
      {&IIviDriverOperation::put_InterchangeCheck, m_initialFlags.interchangeCheck},
      {&IIviDriverOperation::put_QueryInstrumentStatus, m_initialFlags.queryInstrumentStatus},
      {&IIviDriverOperation::put_RangeCheck, m_initialFlags.rangeCheck},
      {&IIviDriverOperation::put_RecordCoercions, m_initialFlags.recordCoercions},
      {&IIviDriverOperation::put_Simulate, m_initialFlags.simulate},
  };
  for (const auto& [setter, value] : kSetters) {
    hr = (operation.get()->*setter)(ToVariantBool(value));
    // Stops at the first refusal: the flags before it are already applied, and those after it keep
    // their current values.
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// With the flag off this succeeds without any I/O, which is how ErrorQuery keeps its own query
// from being polled. The status is read without polling, so that a poll does not start another
// one.
HRESULT CDriver::PollForErrors() {
  if (!m_flags.queryInstrumentStatus) return S_OK;
  IIoSession* session = GetIoSession();
  std::string reply;
  // A query: bytes left over from earlier replies are dropped first, so they are never read as the status.
  const HRESULT hr = session->QueryStringNoPoll("*ESR?", &reply, kKeepTimeout);
  if (FAILED(hr)) {
    // The exchange broke off: the instrument's I/O is brought back to a known state, and the caller learns
    // what broke it (a timeout, a lost connection), not that the instrument reported an error.
    CComPtr<IErrorInfo> failure;
    // GetErrorInfo takes the error object off the thread. It is held across Clear, which could set
    // one of its own, and then put back so that it still matches the returned HRESULT.
    GetErrorInfo(0, &failure);
    session->Clear();
    SetErrorInfo(0, failure);
    return hr;
  }
  EventStatusReply eventStatus;
  // Reading *ESR? also clears the register, so an error bit shows up in one poll only. "0"
  // succeeds, "16" (execution error) becomes E_FAIL, and text without a number is E_UNEXPECTED.
  const HRESULT parsed = ParseEventStatusReply(reply, &eventStatus);
  // A reply without an integer says nothing of the instrument's errors, least of all that it has none.
  if (parsed == E_UNEXPECTED) return ReportUnrecognizedReply(reply, "*ESR?");
  return FAILED(parsed) ? GetErrorReporter()->ReportInstrumentErrorDetected("") : hr;
}
