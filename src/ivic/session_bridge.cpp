#include "ivic/session_bridge.h"

#include <atomic>
#include <cstdint>

#include "base/commands_begun.h"
#include "comrt/apartment.h"
#include "comrt/bstr.h"
#include "comrt/class_table.h"
#include "comrt/global_interface_table.h"
#include "ivic/direct_io.h"
#include "ivic/status_codes.h"
#include "ivic_shared/ivi_session.h"

namespace ivic {

namespace {

constexpr char kNoTable[] = "Could not access global interface table.";

// The process's Global Interface Table, created on first use and kept for the process (every instance
// works on the same table), so that a call fetches no class object; 0xBFFA0000 recorded against vi when
// it is not available, and creation tried again on the next call.
ViStatus GetGlobalTable(ViSession vi, IGlobalInterfaceTable** table) {
  static std::atomic<IGlobalInterfaceTable*> kept{nullptr};
  *table = kept.load(std::memory_order_acquire);
  if (*table) return VI_SUCCESS;
  IGlobalInterfaceTable* created = nullptr;
  if (FAILED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IGlobalInterfaceTable::iid,
                              reinterpret_cast<void**>(&created))) ||
      !created)
    return SetSessionError(vi, IVI_ERROR_CANNOT_RECOVER, kNoTable);
  IGlobalInterfaceTable* expected = nullptr;
  if (!kept.compare_exchange_strong(expected, created, std::memory_order_acq_rel)) {
    created->Release();  // another thread kept its own first
    created = expected;
  }
  *table = created;
  return VI_SUCCESS;
}

ViStatus GetCookie(ViSession vi, DWORD* cookie) {
  ViAddr data = nullptr;
  if (const ViStatus status = IviSession_GetDataPtr(vi, &data)) return status;
  *cookie = static_cast<DWORD>(reinterpret_cast<uintptr_t>(data));
  return VI_SUCCESS;
}

// A null text stays a null BSTR.
CComBSTR BstrOf(const char* text) { return text ? CComBSTR(text) : CComBSTR(); }

// A new driver object that belongs to the caller alone.
HRESULT CreateDriver(IUnknown** driver) {
  if (FAILED(InitializeComForThread())) return E_FAIL;
  const HRESULT hr = CoCreateInstance(CLSID_Quvelle, nullptr, CLSCTX_ALL, IUnknown::iid,
                                      reinterpret_cast<void**>(driver));
  return FAILED(hr) || !*driver ? E_FAIL : S_OK;
}

// A new session whose data word is the table cookie of the driver. On failure the session is disposed of
// and the text recorded against VI_NULL.
ViStatus RegisterSessionDriver(IUnknown* driver, ViSession* vi) {
  *vi = VI_NULL;
  ViSession session = VI_NULL;
  if (const ViStatus status = IviSession_New(&session)) return status;
  IGlobalInterfaceTable* table = nullptr;
  ViStatus status = GetGlobalTable(VI_NULL, &table);
  DWORD cookie = 0;
  if (status == VI_SUCCESS && FAILED(table->RegisterInterfaceInGlobal(driver, IUnknown::iid, &cookie))) {
    status = SetSessionError(VI_NULL, IVI_ERROR_CANNOT_RECOVER,
                             "Could not register IVI-COM driver pointer in global interface table.");
  } else if (status == VI_SUCCESS) {
    status = IviSession_SetDataPtr(session, reinterpret_cast<ViAddr>(static_cast<uintptr_t>(cookie)));
    if (status != VI_SUCCESS) table->RevokeInterfaceFromGlobal(cookie);
  }
  if (status != VI_SUCCESS) {
    IviSession_Dispose(session);
    return status;
  }
  *vi = session;
  return VI_SUCCESS;
}

// Removes the driver from the table and disposes of the session, whatever the removal gave.
ViStatus ReleaseSessionDriver(ViSession vi) {
  DWORD cookie = 0;
  if (const ViStatus status = GetCookie(vi, &cookie)) return status;
  IGlobalInterfaceTable* table = nullptr;
  ViStatus status = GetGlobalTable(vi, &table);
  if (status == VI_SUCCESS && FAILED(table->RevokeInterfaceFromGlobal(cookie)))
    status = SetSessionError(vi, IVI_ERROR_CANNOT_RECOVER,
                             "Could not remove IVI-COM driver pointer from global interface table.");
  const ViStatus disposed = IviSession_Dispose(vi);
  return status != VI_SUCCESS ? status : disposed;
}

}  // namespace

HRESULT InitializeComForThread() {
  // True once this layer started COM on the thread; a thread that has COM of its own repeats the check.
  thread_local bool startedHere = false;
  if (startedHere) return S_OK;
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (hr == RPC_E_CHANGED_MODE) return S_OK;  // the thread keeps its single-threaded apartment
  if (hr == S_FALSE) {
    CoUninitialize();  // undoes this call's count only
    return S_OK;
  }
  if (hr == S_OK) startedHere = true;
  return hr;
}

ViStatus OpenSession(const char* resourceName, ViBoolean idQuery, ViBoolean reset, const char* optionString,
                     ViSession* vi) {
  *vi = VI_NULL;
  CComPtr<IUnknown> created;
  CComPtr<IIviDriver> driver;
  if (FAILED(CreateDriver(&created)) || FAILED(created.QueryInterface(&driver))) return VI_ERROR;
  const HRESULT hr = driver->Initialize(BstrOf(resourceName), idQuery ? VARIANT_TRUE : VARIANT_FALSE,
                                        reset ? VARIANT_TRUE : VARIANT_FALSE, BstrOf(optionString));
  if (FAILED(hr)) return ConvertStatus(VI_NULL, hr);
  if (const ViStatus status = RegisterSessionDriver(created, vi)) {
    driver->Close();
    return status;
  }
  // A success that has no IVI-C counterpart is a plain success: the new session starts without an error.
  if (ToViStatus(hr) < 0) return VI_SUCCESS;
  return ConvertStatus(*vi, hr);
}

// The session's lock is held to the end, so that no call of another thread runs between the driver's close
// and the disposal, and a call waiting for the lock is sent away by the disposal.
ViStatus CloseSession(ViSession vi) {
  LockedInterface<IIviDriver> driver;
  if (const ViStatus status = GetSessionInterface(vi, &driver)) return status;
  ForgetPendingBytes(vi);  // the session ends, whatever Close sends
  const ViStatus closed = ConvertStatus(vi, driver->Close());
  const ViStatus released = ReleaseSessionDriver(vi);
  return closed != VI_SUCCESS ? closed : released;
}

SessionLockHold::~SessionLockHold() {
  if (m_vi == VI_NULL) return;
  if (m_rest == ReadRest::kDrop && CommandsBegunOnThisThread() != m_commandsAtTake) ForgetPendingBytes(m_vi);
  // After a close the handle names no session any more and the unlock is refused: the disposal has ended the
  // lock with the session.
  IviSession_Unlock(m_vi, nullptr);
}

ViStatus SessionLockHold::Take(ViSession vi, ReadRest rest) {
  if (vi == VI_NULL) return VI_SUCCESS;
  if (const ViStatus status = IviSession_Lock(vi, nullptr)) return status;
  m_vi = vi;
  m_rest = rest;
  m_commandsAtTake = CommandsBegunOnThisThread();
  return VI_SUCCESS;
}

ViStatus GetSessionDriver(ViSession vi, SessionLockHold* lock, ReadRest rest, REFIID iid, void** face) {
  *face = nullptr;
  if (const ViStatus status = lock->Take(vi, rest)) return status;
  if (FAILED(InitializeComForThread()))
    return SetSessionError(vi, IVI_ERROR_CANNOT_RECOVER, "Could not initialize COM.");
  DWORD cookie = 0;
  if (const ViStatus status = GetCookie(vi, &cookie)) return status;
  IGlobalInterfaceTable* table = nullptr;
  if (const ViStatus status = GetGlobalTable(vi, &table)) return status;
  const HRESULT hr = table->GetInterfaceFromGlobal(cookie, iid, face);
  // The driver is there but does not answer iid: that status, as the driver's own answers are converted.
  if (hr == E_NOINTERFACE) return ConvertStatus(vi, hr);
  if (FAILED(hr) || !*face)
    return SetSessionError(vi, IVI_ERROR_CANNOT_RECOVER,
                           "Could not retrieve pointer to IVI-COM driver from global interface table.");
  return VI_SUCCESS;
}

ViStatus GetDriverIdentity(ViSession vi, LockedInterface<IIviDriverIdentity>* identity) {
  if (vi != VI_NULL) return GetSessionInterface(vi, identity);
  CComPtr<IUnknown> driver;
  if (FAILED(CreateDriver(&driver))) return VI_ERROR;
  return ConvertStatus(vi, driver.QueryInterface(&identity->m_face));
}

}  // namespace ivic
