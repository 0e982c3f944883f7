// The driver's I/O session over VISA-COM: opens a VISA resource through the global resource manager and
// supplies the transport operations of the base session on the resource's IMessage, plus direct access
// for the driver's direct I/O. Asynchronous, register and event operations are not offered.
#pragma once

#include <string>
#include <string_view>

#include "comrt/unknown.h"
#include "io/base_session.h"
#include "io/visa_com_direct_io.h"
#include "visa_com/visa_com.h"

class CVisaComSession : public CIoSession, public IVisaComDirectIo {
 public:
  CVisaComSession() = default;
  ~CVisaComSession() override;

  // A failed Open releases everything it obtained. A resource name that VISA cannot read gives message
  // 29; any other failure to open gives message 42 with VISA-COM's reason (address and cause).
  HRESULT Open(std::string_view resourceDescriptor, IInstrErrorPoller* poller, IErrorReporter* reporter,
               IEnumFormatter* formatter) override;
  HRESULT Close() override;

  IVisaComDirectIo* GetDirectIo() { return this; }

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

  // Raw transfers on IMessage. A read that stopped at count returns MoreDataStatus, one that stopped at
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
  HRESULT GetIFormattedIO488Pointer(IFormattedIO488** ppFormatted) override;
  HRESULT GetIMessagePointer(IMessage** ppMessage) override;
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
  // One device read of the running operation: it waits at most until the operation's deadline, and once
  // that has passed it is not made and ends as a timeout. A read that times out abandons its reply.
  template <class Read>
  HRESULT ReadDevice(LONG timeout, Read&& read);
  HRESULT OperationTimedOut(const CTemporaryTimeout& operation);
  HRESULT ReportOpenFailure(HRESULT hr);
  // Line-oriented resources (serial ports, TCPIP sockets) end a reply at a line feed and send END.
  HRESULT ApplyInterfaceDefaults();

  CComPtr<IVisaSession> m_pVisaSession;
  CComPtr<IFormattedIO488> m_pFormattedIO;
  CComPtr<IMessage> m_pMessage;
  CComPtr<IMessageInput> m_pMessageInput;  // null where VISA-COM's session cannot tell
  CComPtr<IEventManager> m_pEventManager;
};
