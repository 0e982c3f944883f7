// The VISA-COM interfaces: the global resource manager, the message-based session and formatted I/O 488,
// with the class ids, status codes and attribute ids their callers use. Every VISA `long` is a LONG.
#pragma once

#include "comrt/bstr.h"
#include "comrt/safearray.h"
#include "comrt/unknown.h"
#include "comrt/variant.h"

// Class ids of the components (created through CoCreateInstance).
inline constexpr CLSID CLSID_ResourceManager = MakeGuid("DB8CBF1C-D6D3-11D4-AA51-00A024EE30BD");
// The resource manager's second class id, tried by callers when the first one is not there.
inline constexpr CLSID CLSID_ResourceManagerAlternate = MakeGuid("36F6E303-A9CE-11D4-98E5-00108301CB39");
inline constexpr CLSID CLSID_FormattedIO488 = MakeGuid("DB8CBF1D-D6D3-11D4-AA51-00A024EE30BD");

namespace visa {

// Statuses, as HRESULTs. A read succeeds with S_OK (ended by END), kSuccessTermChar or kSuccessMaxCount.
inline constexpr HRESULT kSuccessTermChar = MakeHResult(0x00040005u);  // ended at the termination character
inline constexpr HRESULT kSuccessMaxCount = MakeHResult(0x00040006u);  // count reached, more may follow
inline constexpr HRESULT kErrorInvalidObject = MakeHResult(0xBFFF000Eu);
inline constexpr HRESULT kErrorResourceNotFound = MakeHResult(0xBFFF0011u);
inline constexpr HRESULT kErrorInvalidResourceName = MakeHResult(0xBFFF0012u);
inline constexpr HRESULT kErrorInvalidAccessMode = MakeHResult(0xBFFF0013u);
inline constexpr HRESULT kErrorTimeout = MakeHResult(0xBFFF0015u);
inline constexpr HRESULT kErrorAttributeNotSupported = MakeHResult(0xBFFF001Du);
inline constexpr HRESULT kErrorAttributeStateNotSupported = MakeHResult(0xBFFF001Eu);
inline constexpr HRESULT kErrorAttributeReadOnly = MakeHResult(0xBFFF001Fu);
inline constexpr HRESULT kErrorOperationNotSupported = MakeHResult(0xBFFF0067u);
inline constexpr HRESULT kErrorConnectionLost = MakeHResult(0xBFFF00A6u);

// Hardware interface types.
inline constexpr SHORT kInterfaceGpib = 1;
inline constexpr SHORT kInterfaceVxi = 2;
inline constexpr SHORT kInterfaceGpibVxi = 3;
inline constexpr SHORT kInterfaceAsrl = 4;
inline constexpr SHORT kInterfacePxi = 5;
inline constexpr SHORT kInterfaceTcpip = 6;
inline constexpr SHORT kInterfaceUsb = 7;

// Access modes of IResourceManager::Open and lock types of IVisaSession::LockRsrc.
inline constexpr LONG kNoLock = 0;
inline constexpr LONG kExclusiveLock = 1;
inline constexpr LONG kSharedLock = 2;
inline constexpr LONG kLoadConfig = 4;

// I/O protocols.
inline constexpr LONG kProtocolNormal = 1;
inline constexpr LONG kProtocolFdc = 2;
inline constexpr LONG kProtocolHs488 = 3;
inline constexpr LONG kProtocol4882Strings = 4;
inline constexpr LONG kProtocolUsbtmcVendor = 5;

// Timeouts in milliseconds, with two special values.
inline constexpr LONG kTimeoutImmediate = 0;
inline constexpr LONG kTimeoutInfinite = -1;  // 0xFFFFFFFF

// Attribute ids of IVisaSession::GetAttribute and SetAttribute.
inline constexpr LONG kAttrResourceClass = static_cast<LONG>(0xBFFF0001u);
inline constexpr LONG kAttrResourceName = static_cast<LONG>(0xBFFF0002u);
inline constexpr LONG kAttrSendEndEnabled = 0x3FFF0016;
inline constexpr LONG kAttrTermChar = 0x3FFF0018;
inline constexpr LONG kAttrTimeoutValue = 0x3FFF001A;
inline constexpr LONG kAttrIoProtocol = 0x3FFF001C;
inline constexpr LONG kAttrTermCharEnabled = 0x3FFF0038;
inline constexpr LONG kAttrInterfaceType = 0x3FFF0171;
inline constexpr LONG kAttrInterfaceNumber = 0x3FFF0176;

}  // namespace visa

// Passed through by the event operations; nothing here implements them.
struct IEvent;
struct IEventHandler;

// What every session offers: identity, timeout, attributes, locking, close.
struct IVisaSession : IUnknown {
  static constexpr IID iid = MakeGuid("DB8CBF03-D6D3-11D4-AA51-00A024EE30BD");
  virtual HRESULT get_ResourceName(BSTR* pVal) = 0;
  virtual HRESULT get_ResourceClass(BSTR* pVal) = 0;
  virtual HRESULT get_HardwareInterfaceType(SHORT* pVal) = 0;
  virtual HRESULT get_HardwareInterfaceNumber(SHORT* pVal) = 0;
  virtual HRESULT get_HardwareInterfaceName(BSTR* pVal) = 0;
  virtual HRESULT get_ResourceManufacturerName(BSTR* pVal) = 0;
  virtual HRESULT get_ResourceManufacturerID(SHORT* pVal) = 0;
  // Milliseconds for every later transfer; visa::kTimeoutInfinite waits for ever.
  virtual HRESULT get_Timeout(LONG* pVal) = 0;
  virtual HRESULT put_Timeout(LONG newVal) = 0;
  // The status of the session's last operation.
  virtual HRESULT get_LastStatus(HRESULT* pVal) = 0;
  virtual HRESULT GetAttribute(LONG attribute, VARIANT* pAttrState) = 0;
  virtual HRESULT SetAttribute(LONG attribute, VARIANT attrState) = 0;
  virtual HRESULT LockRsrc(LONG type, LONG lockTimeout, BSTR requestedKey, BSTR* pAccessKey) = 0;
  virtual HRESULT UnlockRsrc() = 0;
  virtual HRESULT Close() = 0;

 protected:
  ~IVisaSession() = default;
};

// Message-based I/O. Reads return at most count bytes with S_OK, visa::kSuccessTermChar or
// visa::kSuccessMaxCount; writes return the count sent.
struct IMessage : IVisaSession {
  static constexpr IID iid = MakeGuid("DB8CBF05-D6D3-11D4-AA51-00A024EE30BD");
  virtual HRESULT Read(LONG count, SAFEARRAY** pBuffer) = 0;  // a new array of VT_UI1
  virtual HRESULT ReadString(LONG count, BSTR* pBuffer) = 0;  // one character per byte
  virtual HRESULT Write(SAFEARRAY** buffer, LONG count, LONG* pRetCount) = 0;
  virtual HRESULT WriteString(BSTR buffer, LONG* pRetCount) = 0;
  virtual HRESULT Clear() = 0;  // device clear: unread input is discarded
  virtual HRESULT ReadSTB(SHORT* pStatusByte) = 0;
  virtual HRESULT AssertTrigger(LONG protocol) = 0;
  virtual HRESULT get_TerminationCharacter(BYTE* pVal) = 0;
  virtual HRESULT put_TerminationCharacter(BYTE newVal) = 0;
  virtual HRESULT get_TerminationCharacterEnabled(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_TerminationCharacterEnabled(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_SendEndEnabled(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_SendEndEnabled(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_IOProtocol(LONG* pVal) = 0;
  virtual HRESULT put_IOProtocol(LONG newVal) = 0;

 protected:
  ~IMessage() = default;
};

// Our message sessions' addition beside IMessage (found through QueryInterface), for a caller who keeps in
// step with the instrument: whether input waits to be read, asked without reading, waiting or failing, so
// that a caller who drops stale input before each command pays one non-blocking look when there is none;
// and how many writes went out, so that it tells when another user of the session wrote.
struct IMessageInput : IUnknown {
  static constexpr IID iid = MakeGuid("47850412-0BAC-45DD-9A00-A815F76085C1");
  // VARIANT_TRUE while bytes wait to be read: in the session, past the end of a read (its count or
  // termination character), or arrived at the transport and not received yet; also when the session is
  // closed or its connection lost. VARIANT_FALSE otherwise. The session's own read-ahead is looked at
  // first; only when it is empty does the transport get one non-blocking look (one system call).
  virtual HRESULT get_InputWaiting(VARIANT_BOOL* pVal) = 0;
  // How many writes (Write, WriteString, WriteBytes) sent bytes since the session opened, whoever made
  // them, counted modulo 2^32.
  virtual HRESULT get_WritesSent(ULONG* pVal) = 0;

 protected:
  ~IMessageInput() = default;
};

// Our message sessions' other addition beside IMessage (found through QueryInterface): raw transfers into
// and from the caller's memory, without an array per transfer, each with its own timeout in milliseconds
// (visa::kTimeoutInfinite waits without limit, 0 takes what has arrived or goes out without waiting), so
// that a caller who gives every transfer the time its operation has left never changes the session's
// timeout setting. Statuses, counts and ends of messages are those of IMessage's Read and Write.
struct IMessageBytes : IUnknown {
  static constexpr IID iid = MakeGuid("35FFA50F-A7BD-497F-9F4F-1328F05655EE");
  // At most count bytes of the current message into buffer; *pRetCount receives how many. On a timeout they
  // are the start of a message that did not end in time (IMessage::Read drops them): its rest still comes.
  virtual HRESULT ReadBytes(LONG count, LONG timeout, BYTE* buffer, LONG* pRetCount) = 0;
  // Sends count bytes from buffer; *pRetCount receives how many went out, also on a timeout.
  virtual HRESULT WriteBytes(const BYTE* buffer, LONG count, LONG timeout, LONG* pRetCount) = 0;

 protected:
  ~IMessageBytes() = default;
};

struct IEventManager : IUnknown {
  static constexpr IID iid = MakeGuid("DB8CBF14-D6D3-11D4-AA51-00A024EE30BD");
  virtual HRESULT get_MaximumQueueLength(LONG* pVal) = 0;
  virtual HRESULT put_MaximumQueueLength(LONG newVal) = 0;
  virtual HRESULT EnableEvent(LONG eventType, LONG mechanism, LONG customEventType) = 0;
  virtual HRESULT DisableEvent(LONG eventType, LONG mechanism, LONG customEventType) = 0;
  virtual HRESULT DiscardEvents(LONG eventType, LONG mechanism, LONG customEventType) = 0;
  virtual HRESULT InstallHandler(LONG eventType, IEventHandler* handler, LONG userHandle, LONG customEventType) = 0;
  virtual HRESULT UninstallHandler(LONG eventType, LONG userHandle, LONG customEventType) = 0;
  virtual HRESULT WaitOnEvent(LONG timeout, LONG eventType, LONG customEventType, IEvent** pEvent) = 0;

 protected:
  ~IEventManager() = default;
};

// Optional interfaces: no session of this library offers them; their callers must expect a refusal.
struct IAsyncMessage : IVisaSession {
  static constexpr IID iid = MakeGuid("DB8CBF06-D6D3-11D4-AA51-00A024EE30BD");
  virtual HRESULT ReadAsync(LONG count, LONG* pJobId) = 0;
  virtual HRESULT WriteAsync(SAFEARRAY** buffer, LONG count, LONG* pJobId) = 0;

 protected:
  ~IAsyncMessage() = default;
};

struct IRegister : IVisaSession {
  static constexpr IID iid = MakeGuid("DB8CBF07-D6D3-11D4-AA51-00A024EE30BD");
  virtual HRESULT In8(SHORT space, LONG offset, BYTE* pVal) = 0;
  virtual HRESULT In16(SHORT space, LONG offset, SHORT* pVal) = 0;
  virtual HRESULT In32(SHORT space, LONG offset, LONG* pVal) = 0;
  virtual HRESULT Out8(SHORT space, LONG offset, BYTE val) = 0;
  virtual HRESULT Out16(SHORT space, LONG offset, SHORT val) = 0;
  virtual HRESULT Out32(SHORT space, LONG offset, LONG val) = 0;
  virtual HRESULT MoveIn8(SHORT space, LONG offset, LONG length, SAFEARRAY** pData) = 0;
  virtual HRESULT MoveIn16(SHORT space, LONG offset, LONG length, SAFEARRAY** pData) = 0;
  virtual HRESULT MoveIn32(SHORT space, LONG offset, LONG length, SAFEARRAY** pData) = 0;
  virtual HRESULT MoveOut8(SHORT space, LONG offset, LONG length, SAFEARRAY** data) = 0;
  virtual HRESULT MoveOut16(SHORT space, LONG offset, LONG length, SAFEARRAY** data) = 0;
  virtual HRESULT MoveOut32(SHORT space, LONG offset, LONG length, SAFEARRAY** data) = 0;
  virtual HRESULT Move(SHORT sourceSpace, LONG sourceOffset, LONG sourceWidth, SHORT destinationSpace,
                       LONG destinationOffset, LONG destinationWidth, LONG length) = 0;
  virtual HRESULT get_SourceBigEndian(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_SourceBigEndian(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_DestinationBigEndian(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_DestinationBigEndian(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_SourceIncrement(LONG* pVal) = 0;
  virtual HRESULT put_SourceIncrement(LONG newVal) = 0;
  virtual HRESULT get_DestinationIncrement(LONG* pVal) = 0;
  virtual HRESULT put_DestinationIncrement(LONG newVal) = 0;

 protected:
  ~IRegister() = default;
};

struct ISharedRegister : IVisaSession {
  static constexpr IID iid = MakeGuid("DB8CBF08-D6D3-11D4-AA51-00A024EE30BD");
  virtual HRESULT AllocateMemory(LONG size, LONG* pOffset) = 0;
  virtual HRESULT FreeMemory(LONG offset) = 0;

 protected:
  ~ISharedRegister() = default;
};

// Opens sessions by resource name.
struct IResourceManager : IUnknown {
  static constexpr IID iid = MakeGuid("DB8CBF02-D6D3-11D4-AA51-00A024EE30BD");
  // mode: visa::kNoLock or visa::kLoadConfig; openTimeout in milliseconds bounds the connection.
  virtual HRESULT Open(BSTR resourceName, LONG mode, LONG openTimeout, BSTR optionString, IVisaSession** pSession) = 0;

 protected:
  ~IResourceManager() = default;
};

// Buffered text I/O over a session's IMessage (the IO property).
struct IFormattedIO488 : IUnknown {
  static constexpr IID iid = MakeGuid("DB8CBF1A-D6D3-11D4-AA51-00A024EE30BD");
  virtual HRESULT get_IO(IMessage** ppIO) = 0;
  virtual HRESULT putref_IO(IMessage* pIO) = 0;
  // Adds data to the write buffer, then sends the buffer when flushAndEND is true.
  virtual HRESULT WriteString(BSTR data, VARIANT_BOOL flushAndEND) = 0;
  // Reads one whole response: up to END or the termination character.
  virtual HRESULT ReadString(BSTR* pString) = 0;
  // Sends the write buffer, with END when sendEND is true.
  virtual HRESULT FlushWrite(VARIANT_BOOL sendEND) = 0;

 protected:
  ~IFormattedIO488() = default;
};
