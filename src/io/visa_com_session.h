// The driver's I/O session over VISA-COM: opens a VISA resource through the global resource manager and
// supplies the transport operations of the base session on the resource's IMessage, the VISA attributes,
// the asynchronous, register and event operations on the resource's other VISA-COM interfaces, and direct
// access for the driver's direct I/O. An operation whose interface the resource does not offer fails with
// message 42 saying so; any operation before Open or after Close fails with message 12.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "comrt/unknown.h"
#include "io/visa_com_session_interfaces.h"
#include "io/visa_session.h"
#include "visa_com/visa_com.h"

class CVisaComSession : public virtual IVisaComSession,
                        public IVisaComEventManager,
                        public IVisaComDirectIo,
                        public CVisaSession,
                        public IVisaComLowLevelIo,
                        public IVisaComSessionInfo,
                        public IVisaComMemoryIo {
 public:
  CVisaComSession() = default;
  ~CVisaComSession() override;

  // A failed Open releases everything it obtained. A resource name that VISA cannot read gives message
  // 29; any other failure to open gives message 42 with VISA-COM's reason (address and cause).
  HRESULT Open(std::string_view resourceDescriptor, IInstrErrorPoller* poller, IErrorReporter* reporter,
               IEnumFormatter* formatter) override;
  HRESULT Close() override;

  IVisaComLowLevelIo* GetLowLevelIo() override { return this; }
  IVisaComSessionInfo* GetSessionInfo() override { return this; }
  IVisaComMemoryIo* GetMemoryIo() override { return this; }
  IVisaComDirectIo* GetDirectIo() override { return this; }
  IVisaComEventManager* GetEventManager() override { return this; }
  // The status of VISA-COM's last operation on the resource.
  HRESULT GetLastStatus(LONG* pStatus);

  HRESULT ReadStatusByte(SHORT* psStatusByte) override;
  // Device clear; what the session's buffer held of earlier replies goes with it.
  HRESULT Clear() override;
  HRESULT SetTimeout(LONG ms) override;
  HRESULT GetTimeout(LONG* plTimeout) override;
  HRESULT SetTerminationCharacter(BYTE ch) override;
  HRESULT GetTerminationCharacter(BYTE* pcTermChar) override;
  HRESULT SetTerminationCharacterEnabled(bool on) override;
  HRESULT GetTerminationCharacterEnabled(bool* pbEnabled) override;
  HRESULT SetSendEndEnabled(bool on) override;
  HRESULT GetSendEndEnabled(bool* pbEnabled) override;
  HRESULT Lock(LONG accessMode, LONG timeout, std::string_view requestedKey, std::string* pAccessKey) override;
  HRESULT Unlock() override;

  // IVisaIoSession
  HRESULT SetProtocol(LONG protocol) override;
  HRESULT GetProtocol(LONG* peProtocol) override;
  HRESULT SetAttribute(LONG attributeId, VisaAttributeValue value) override;
  HRESULT GetAttribute(LONG attributeId, VisaAttributePointer value) override;

  // IVisaSessionInfo
  HRESULT GetResourceName(std::string* pName) override;
  HRESULT GetInterfaceName(std::string* pName) override;
  HRESULT GetInterfaceType(LONG* peType) override;
  HRESULT GetInterfaceNumber(USHORT* pusNumber) override;
  HRESULT GetResourceClass(std::string* pClass) override;
  HRESULT GetManufacturerName(std::string* pName) override;
  HRESULT GetManufacturerId(USHORT* pusId) override;

  // IVisaLowLevelIo, on IAsyncMessage and IMessage.
  HRESULT ReadAsync(BYTE* pBuf, LONG count, LONG* pJobId) override;
  HRESULT WriteAsync(SAFEARRAY** ppsaBuf, LONG count, LONG* pJobId) override;
  HRESULT WriteAsync(const BYTE* pBuf, LONG count, LONG* pJobId) override;
  HRESULT AssertTrigger(LONG protocol) override;

  // IVisaMemoryIo, on IRegister and ISharedRegister.
#define MEMORY_WIDTH(bits, type, vt, valueName) VISA_MEMORY_WIDTH_OPERATIONS(bits, type, valueName, override)
#define MEMORY_WIDTH_REFUSED MEMORY_WIDTH
#include "io/visa_memory_widths.def"
  HRESULT Move(LONG sourceSpace, ULONGLONG sourceOffset, LONG sourceWidth, LONG destinationSpace,
               ULONGLONG destinationOffset, LONG destinationWidth, LONG count) override;
  HRESULT MoveAsync(LONG sourceSpace, ULONGLONG sourceOffset, LONG sourceWidth, LONG destinationSpace,
                    ULONGLONG destinationOffset, LONG destinationWidth, LONG count, LONG* pJobId) override;
#define REGISTER_SWITCH(name, type, outName) VISA_REGISTER_SWITCH_OPERATIONS(name, type, outName, override)
#include "io/visa_register_switches.def"
  HRESULT AllocateMemory(ULONGLONG size, ULONGLONG* pullOffset) override;
  HRESULT FreeMemory(ULONGLONG offset) override;

  // IVisaComEventManager, on IEventManager.
  HRESULT SetEventProperty(LONG value) override;
  HRESULT GetEventProperty(LONG* pValue) override;
  HRESULT EnableEvent(LONG eventType, LONG mechanism, LONG customEventType) override;
  HRESULT DisableEvent(LONG eventType, LONG mechanism, LONG customEventType) override;
  HRESULT DiscardEvents(LONG eventType, LONG mechanism, LONG customEventType) override;
  HRESULT InstallHandler(LONG eventType, IEventHandler* handler, LONG userHandle, LONG customEventType) override;
  HRESULT UninstallHandler(LONG eventType, LONG userHandle, LONG customEventType) override;
  HRESULT WaitOnEvent(LONG timeout, LONG eventType, LONG customEventType, IEvent** ppEvent) override;

  // Raw transfers: the byte-pointer forms go through IMessageBytes where VISA-COM offers it, everything else
  // through IMessage. A read that stopped at count returns MoreDataStatus, one that stopped at
  // the termination character or END returns S_OK. Within an operation, a read waits at most until the
  // operation's deadline; once that has passed it ends with VISA-COM's timeout status (0xBFFF0015).
  HRESULT LowLevelReadNoPoll(SAFEARRAY** ppsaBuf, LONG count, LONG timeout) override;
  HRESULT LowLevelReadNoPoll(BYTE* pBuf, LONG count, LONG* pcbRead, LONG timeout) override;
  HRESULT LowLevelReadStringNoPoll(BSTR* pbstrBuf, LONG count, LONG timeout) override;
  HRESULT LowLevelReadStringNoPoll(std::string* pText, LONG count, LONG timeout) override;
  HRESULT LowLevelWriteNoPoll(SAFEARRAY* psaBuf, LONG count, LONG* pcbWritten, LONG timeout) override;
  HRESULT LowLevelWriteNoPoll(const BYTE* pBuf, LONG count, LONG* pcbWritten, LONG timeout) override;
  HRESULT LowLevelWriteStringNoPoll(BSTR bstrBuf, LONG* pcbWritten, LONG timeout) override;
  HRESULT LowLevelWriteStringNoPoll(const std::string& text, LONG* pcbWritten, LONG timeout) override;

  // IVisaComDirectIo; the buffered session operations of the same names stay reachable.
  using CIoSession::ReadBytes;
  using CIoSession::ReadString;
  using CIoSession::WriteBytes;
  using CIoSession::WriteString;
#define VISA_COM_POINTER(interface, field, outName, statusWhenNone) \
  HRESULT Get##interface##Pointer(interface** outName) override;
#include "io/visa_com_pointers.def"
  HRESULT ReadBytes(SAFEARRAY** ppsaData) override;
  HRESULT ReadString(std::string* pText) override;
  HRESULT ReadString(BSTR* pbstrData) override;
  HRESULT WriteBytes(SAFEARRAY** ppsaBuffer, LONGLONG* pcbActual) override;
  HRESULT WriteString(std::string_view text) override;
  HRESULT WriteString(BSTR bstrData) override;

 private:
  HRESULT OpenResource(std::string_view resourceDescriptor);
  // Asks VISA-COM without reading, where its session can tell.
  bool InputArrived() override;
  // VISA-COM's count of writes against this session's own, where its session can tell.
  bool OthersWrote() override;
  // A write of this session's own: VISA-COM counts it when it sent bytes, whether it then failed or not.
  void NoteOwnWrite(LONG written);
  // One device read of the running operation, read(call): it waits at most until the operation's deadline,
  // and once that has passed it is not made and ends as a timeout. A read that times out abandons its reply.
  template <class Read>
  HRESULT ReadDevice(LONG timeout, Read&& read);
  HRESULT OperationTimedOut(const CCallDeadline& operation);
  // Gives VISA-COM's timeout the time the running call leaves for one transfer, setting it only when that
  // differs from what is set; the first change in an operation saves the session's timeout.
  void ApplyTimeLeft(const CCallDeadline& call);
  void OperationEnded() override;
  HRESULT ReportOpenFailure(HRESULT hr);
  // The session's optional VISA-COM interface, or the failure to report: not connected, or the text
  // saying the resource does not offer it.
  template <class Interface>
  HRESULT Offered(const CComPtr<Interface>& held, std::string_view whenAbsent);
  // An array of the element type that holds at least count elements (E_INVALIDARG when it does not).
  HRESULT CheckArrayHolds(SAFEARRAY* array, VARTYPE vt, LONG count);
  // The register operations: the interface offered, the offset in VISA-COM's 32 bits, the space mapped, then
  // access(width, visaSpace, visaOffset) with IRegister's operations of the width.
  HRESULT ToVisaOffset(ULONGLONG offset, LONG* pVisaOffset);
  HRESULT ToVisaSpace(LONG space, SHORT* pVisaSpace);
  template <int Bits, class Access>
  HRESULT AtRegister(LONG space, ULONGLONG offset, Access&& access);
  template <int Bits, class T>
  HRESULT RegisterIn(LONG space, ULONGLONG offset, T* pValue, const char* operation, const char* valueName);
  template <int Bits, class T>
  HRESULT RegisterOut(LONG space, ULONGLONG offset, T value);
  template <int Bits>
  HRESULT RegisterMoveIn(LONG space, ULONGLONG offset, LONG count, SAFEARRAY** ppsaBuf, const char* operation);
  template <int Bits>
  HRESULT RegisterMoveIn(LONG space, ULONGLONG offset, LONG count, OwnedSafeArray& array, const char* operation);
  template <int Bits, class T>
  HRESULT RegisterMoveIn(LONG space, ULONGLONG offset, LONG count, T* pBuf, VARTYPE vt, const char* operation);
  template <int Bits>
  HRESULT RegisterMoveOut(LONG space, ULONGLONG offset, LONG count, SAFEARRAY* psaBuf, VARTYPE vt,
                          const char* operation);
  template <int Bits, class T>
  HRESULT RegisterMoveOut(LONG space, ULONGLONG offset, LONG count, const T* pBuf, VARTYPE vt, const char* operation);
  template <class T, class VisaT>
  HRESULT SetRegisterSwitch(HRESULT (IRegister::*put)(VisaT), T value);
  template <class T, class VisaT>
  HRESULT GetRegisterSwitch(HRESULT (IRegister::*get)(VisaT*), T* pValue, const char* operation,
                            const char* outName);
  // The event manager with the event type mapped; a refused type is reported.
  HRESULT ToVisaEventType(LONG eventType, LONG* pVisaType);
  // EnableEvent, DisableEvent or DiscardEvents with the type, then the mechanism, mapped.
  HRESULT WithMechanism(HRESULT (IEventManager::*operation)(LONG, LONG, LONG), LONG eventType, LONG mechanism,
                        LONG customEventType);
  template <class T, class VisaT, class Convert>
  HRESULT ReadSessionProperty(HRESULT (IVisaSession::*get)(VisaT*), T* pValue, const char* operation,
                              const char* outName, Convert&& convert);
  template <class Interface>
  HRESULT HandOut(const CComPtr<Interface>& held, Interface** ppOut, const char* getter, const char* outName,
                  HRESULT statusWhenNone);

  CComPtr<IVisaSession> m_pVisaSession;
  CComPtr<IFormattedIO488> m_pFormattedIO;
  CComPtr<IMessage> m_pMessage;
  CComPtr<IMessageInput> m_pMessageInput;  // null where VISA-COM's session cannot tell
  ULONG m_nWritesSent = 0;                  // VISA-COM's count as last seen, and this session's writes since
  // Raw transfers without an array, each with the time its call has left; null where VISA-COM's session
  // does not offer them: the transfers then go through IMessage under VISA-COM's timeout setting.
  CComPtr<IMessageBytes> m_pMessageBytes;
  CComPtr<IAsyncMessage> m_pAsyncMessage;  // optional, like the two register interfaces
  CComPtr<IRegister> m_pRegister;
  CComPtr<ISharedRegister> m_pSharedRegister;
  CComPtr<IEventManager> m_pEventManager;
  // Within an operation, once a transfer asked for it: the session's timeout, and what VISA-COM's is set to.
  std::optional<LONG> m_savedTimeout;
  LONG m_transportTimeout = 0;
};

template <class Interface>
HRESULT CVisaComSession::Offered(const CComPtr<Interface>& held, std::string_view whenAbsent) {
  if (!m_pVisaSession) return NotConnected();
  return held ? S_OK : IoError(whenAbsent);
}
