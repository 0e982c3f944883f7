#include "visa_com/message_session.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "comrt/object.h"
#include "visa_com/visa_com_object_root.h"

namespace {

// The most a read asks the transport for at once: a read never holds more than what arrived plus this.
constexpr size_t kReceiveChunk = 16 * 1024;
constexpr std::chrono::milliseconds kDefaultTimeout{2000};
constexpr LONG kDefaultQueueLength = 50;
constexpr std::string_view kManufacturerName = "Quvelle";
constexpr SHORT kManufacturerId = 0;  // no VXIplug&play vendor id of its own

template <class T>
T* CheckOut(T* out, const char* operation) {
  if (!out) AtlThrow(E_POINTER, std::string(operation) + ": the output pointer is null.");
  return out;
}

std::string Hex(LONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// A VISA attribute value as a LONG; 32-bit unsigned values (a timeout of 0xFFFFFFFF) wrap like ViUInt32.
LONG AttributeNumber(LONG attribute, const VARIANT& value) {
  CComVariant number;
  const HRESULT hr = VariantChangeType(&number, &value, 0, VT_I8);
  if (FAILED(hr) || number.llVal < INT32_MIN || number.llVal > UINT32_MAX) {
    AtlThrow(visa::kErrorAttributeStateNotSupported,
             "The value given for attribute " + Hex(attribute) + " is not a 32-bit number.");
  }
  return static_cast<LONG>(static_cast<uint32_t>(number.llVal));
}

SAFEARRAY* NewByteArray(const std::string& bytes) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!array) AtlThrow(E_OUTOFMEMORY);
  if (!bytes.empty()) std::memcpy(array->pvData, bytes.data(), bytes.size());
  return array;
}

// The first count bytes of a one-dimensional byte array.
std::string_view ArrayBytes(SAFEARRAY** buffer, LONG count) {
  if (!buffer || !*buffer) AtlThrow(E_POINTER, "Write: the array is null.");
  SAFEARRAY* array = *buffer;
  VARTYPE vt = VT_EMPTY;
  if (SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &vt)) || vt != VT_UI1)
    AtlThrow(E_INVALIDARG, "Write: the array must be a one-dimensional array of bytes.");
  if (count < 0 || static_cast<ULONG>(count) > SafeArrayElementCount(array)) {
    AtlThrow(E_INVALIDARG, "Write: the count " + std::to_string(count) + " does not fit the array of " +
                               std::to_string(SafeArrayElementCount(array)) + " bytes.");
  }
  return {static_cast<const char*>(array->pvData), static_cast<size_t>(count)};
}

// Takes a read's pieces into a string.
auto AppendTo(std::string* message) {
  return [message](const char* bytes, size_t n) { message->append(bytes, n); };
}

class MessageSession : public VisaComObjectRoot,
                       public IMessage,
                       public IEventManager,
                       public IMessageInput,
                       public IMessageBytes {
 public:
  explicit MessageSession(std::unique_ptr<Transport> transport)
      : identity_(transport->identity()),
        transport_(std::move(transport)),
        // Not zeroed: only what a receive wrote is ever read, and untouched pages cost nothing.
        readAhead_(std::make_unique_for_overwrite<char[]>(kReceiveChunk)) {}

  static std::span<const InterfaceMapEntry<MessageSession>> GetInterfaceMap() {
    static constexpr InterfaceMapEntry<MessageSession> kMap[] = {
        InterfaceEntry<MessageSession, IMessage>(),
        InterfaceEntry<MessageSession, IVisaSession, IMessage>(),
        InterfaceEntry<MessageSession, IEventManager>(),
        InterfaceEntry<MessageSession, IMessageInput>(),
        InterfaceEntry<MessageSession, IMessageBytes>(),
    };
    return kMap;
  }

  // IVisaSession
  HRESULT get_ResourceName(BSTR* pVal) override { return GetText(pVal, "get_ResourceName", identity_.name); }
  HRESULT get_ResourceClass(BSTR* pVal) override { return GetText(pVal, "get_ResourceClass", identity_.resourceClass); }
  HRESULT get_HardwareInterfaceType(SHORT* pVal) override {
    return GetValue(pVal, "get_HardwareInterfaceType", identity_.interfaceType);
  }
  HRESULT get_HardwareInterfaceNumber(SHORT* pVal) override {
    return GetValue(pVal, "get_HardwareInterfaceNumber", identity_.interfaceNumber);
  }
  HRESULT get_HardwareInterfaceName(BSTR* pVal) override {
    return GetText(pVal, "get_HardwareInterfaceName", identity_.interfaceName);
  }
  HRESULT get_ResourceManufacturerName(BSTR* pVal) override {
    return GetText(pVal, "get_ResourceManufacturerName", kManufacturerName);
  }
  HRESULT get_ResourceManufacturerID(SHORT* pVal) override {
    return GetValue(pVal, "get_ResourceManufacturerID", kManufacturerId);
  }
  HRESULT get_Timeout(LONG* pVal) override {
    // One word, set whole: the driver asks for it on every call, so it is read without the object lock.
    return Recorded([&] { return Store(pVal, "get_Timeout", visaTimeout_.load(std::memory_order_relaxed)); });
  }
  HRESULT put_Timeout(LONG newVal) override {
    return Run([&] {
      SetTimeout(newVal);
      return S_OK;
    });
  }
  HRESULT get_LastStatus(HRESULT* pVal) override {
    return CallAtBoundary(kVisaComErrorSource, [&] { return Store(pVal, "get_LastStatus", lastStatus_.load()); });
  }
  HRESULT GetAttribute(LONG attribute, VARIANT* pAttrState) override {
    return Run([&] {
      VARIANT* out = CheckOut(pAttrState, "GetAttribute");
      VariantInit(out);
      CComVariant value = AttributeValue(attribute);
      return VariantCopy(out, &value);
    });
  }
  HRESULT SetAttribute(LONG attribute, VARIANT attrState) override {
    return Run([&] {
      SetAttributeValue(attribute, attrState);
      return S_OK;
    });
  }
  HRESULT LockRsrc(LONG, LONG, BSTR, BSTR* pAccessKey) override {
    if (pAccessKey) *pAccessKey = nullptr;
    return Run([&]() -> HRESULT { LockingNotAvailable(); });
  }
  HRESULT UnlockRsrc() override {
    return Run([&]() -> HRESULT { LockingNotAvailable(); });
  }
  HRESULT Close() override {
    return Run([&] {
      transport_.reset();
      ForgetReadAhead();
      return S_OK;
    });
  }

  // IMessage
  HRESULT Read(LONG count, SAFEARRAY** pBuffer) override {
    return Run([&] {
      *CheckOut(pBuffer, "Read") = nullptr;
      std::string message;
      const HRESULT status = ReadMessage(count, CurrentTimeout(), AppendTo(&message));
      *pBuffer = NewByteArray(message);
      return status;
    });
  }
  HRESULT ReadString(LONG count, BSTR* pBuffer) override {
    return Run([&] {
      *CheckOut(pBuffer, "ReadString") = nullptr;
      std::string message;
      const HRESULT status = ReadMessage(count, CurrentTimeout(), AppendTo(&message));
      *pBuffer = AnsiToBstr(message);
      return status;
    });
  }
  HRESULT Write(SAFEARRAY** buffer, LONG count, LONG* pRetCount) override {
    return Run([&] {
      *CheckOut(pRetCount, "Write") = 0;
      SendMessage(ArrayBytes(buffer, count), CurrentTimeout(), pRetCount);
      return S_OK;
    });
  }
  HRESULT WriteString(BSTR buffer, LONG* pRetCount) override {
    return Run([&] {
      *CheckOut(pRetCount, "WriteString") = 0;
      SendMessage(BstrToAnsi(buffer), CurrentTimeout(), pRetCount);
      return S_OK;
    });
  }
  HRESULT Clear() override {
    return Run([&] {
      ForgetReadAhead();
      OpenTransport().DiscardArrivedInput();
      return S_OK;
    });
  }
  HRESULT ReadSTB(SHORT* pStatusByte) override {
    return Run([&] { return Store(pStatusByte, "ReadSTB", OpenTransport().ReadStatusByte(Deadline(CurrentTimeout()))); });
  }
  HRESULT AssertTrigger(LONG protocol) override {
    return Run([&] {
      OpenTransport().AssertTrigger(protocol, Deadline(CurrentTimeout()));
      return S_OK;
    });
  }
  HRESULT get_TerminationCharacter(BYTE* pVal) override {
    return Run([&] { return Store(pVal, "get_TerminationCharacter", termChar_); });
  }
  HRESULT put_TerminationCharacter(BYTE newVal) override {
    return Run([&] {
      termChar_ = newVal;
      return S_OK;
    });
  }
  HRESULT get_TerminationCharacterEnabled(VARIANT_BOOL* pVal) override {
    return Run([&] { return Store(pVal, "get_TerminationCharacterEnabled", ToVariantBool(termCharEnabled_)); });
  }
  HRESULT put_TerminationCharacterEnabled(VARIANT_BOOL newVal) override {
    return Run([&] {
      termCharEnabled_ = newVal != VARIANT_FALSE;
      return S_OK;
    });
  }
  HRESULT get_SendEndEnabled(VARIANT_BOOL* pVal) override {
    return Run([&] { return Store(pVal, "get_SendEndEnabled", ToVariantBool(sendEndEnabled_)); });
  }
  HRESULT put_SendEndEnabled(VARIANT_BOOL newVal) override {
    return Run([&] {
      sendEndEnabled_ = newVal != VARIANT_FALSE;
      return S_OK;
    });
  }
  HRESULT get_IOProtocol(LONG* pVal) override {
    return Run([&] { return Store(pVal, "get_IOProtocol", ioProtocol_); });
  }
  HRESULT put_IOProtocol(LONG newVal) override {
    return Run([&] {
      SetIoProtocol(newVal);
      return S_OK;
    });
  }

  // IEventManager
  HRESULT get_MaximumQueueLength(LONG* pVal) override {
    return Run([&] { return Store(pVal, "get_MaximumQueueLength", maximumQueueLength_); });
  }
  HRESULT put_MaximumQueueLength(LONG newVal) override {
    return Run([&] {
      if (newVal < 1) {
        AtlThrow(visa::kErrorAttributeStateNotSupported,
                 "The event queue length must be at least 1, not " + std::to_string(newVal) + ".");
      }
      maximumQueueLength_ = newVal;
      return S_OK;
    });
  }
  HRESULT EnableEvent(LONG, LONG, LONG) override { return EventsNotAvailable(); }
  HRESULT DisableEvent(LONG, LONG, LONG) override { return EventsNotAvailable(); }
  HRESULT DiscardEvents(LONG, LONG, LONG) override { return EventsNotAvailable(); }
  HRESULT InstallHandler(LONG, IEventHandler*, LONG, LONG) override { return EventsNotAvailable(); }
  HRESULT UninstallHandler(LONG, LONG, LONG) override { return EventsNotAvailable(); }
  HRESULT WaitOnEvent(LONG, LONG, LONG, IEvent** pEvent) override {
    if (pEvent) *pEvent = nullptr;
    return EventsNotAvailable();
  }

  // IMessageInput: a look at the read-ahead, then one at the transport, so it neither fails for want of
  // input nor becomes the last status. A closed session cannot tell; the read that follows reports it.
  HRESULT get_InputWaiting(VARIANT_BOOL* pVal) override {
    return CallAtBoundary(kVisaComErrorSource, [&] {
      VARIANT_BOOL* waiting = CheckOut(pVal, "get_InputWaiting");
      const ObjectLock lock(this);
      *waiting = ToVariantBool(!transport_ || aheadBegin_ != aheadEnd_ || transport_->InputArrived());
      return S_OK;
    });
  }

  HRESULT get_WritesSent(ULONG* pVal) override {
    return CallAtBoundary(kVisaComErrorSource, [&] {
      *CheckOut(pVal, "get_WritesSent") = writesSent_.load(std::memory_order_relaxed);
      return S_OK;
    });
  }

  // IMessageBytes
  HRESULT ReadBytes(LONG count, LONG timeout, BYTE* buffer, LONG* pRetCount) override {
    return Run([&] {
      *CheckOut(pRetCount, "ReadBytes") = 0;
      if (count > 0) CheckOut(buffer, "ReadBytes");
      size_t got = 0;
      // The bytes of a message that did not end in time stay in the caller's buffer and are counted.
      const auto counted = [&] { *pRetCount = static_cast<LONG>(got); };
      try {
        const HRESULT status = ReadMessage(count, TransferTimeout(timeout), [&](const char* bytes, size_t n) {
          std::memcpy(buffer + got, bytes, n);
          got += n;
        });
        counted();
        return status;
      } catch (...) {
        counted();
        throw;
      }
    });
  }
  HRESULT WriteBytes(const BYTE* buffer, LONG count, LONG timeout, LONG* pRetCount) override {
    return Run([&] {
      *CheckOut(pRetCount, "WriteBytes") = 0;
      if (count < 0) AtlThrow(E_INVALIDARG, "WriteBytes: the count must not be negative.");
      if (count > 0) CheckOut(buffer, "WriteBytes");
      const std::string_view bytes(reinterpret_cast<const char*>(buffer), static_cast<size_t>(count));
      SendMessage(bytes, TransferTimeout(timeout), pRetCount);
      return S_OK;
    });
  }

 private:
  // Runs one operation under the object lock; its status becomes the last status.
  template <class Body>
  HRESULT Run(Body&& body) noexcept {
    return Recorded([&] {
      const ObjectLock lock(this);
      return body();
    });
  }
  // The body's status, also kept as the last status.
  template <class Body>
  HRESULT Recorded(Body&& body) noexcept {
    const HRESULT status = CallAtBoundary(kVisaComErrorSource, body);
    lastStatus_ = status;
    return status;
  }
  template <class T, class V>
  HRESULT Store(T* out, const char* operation, V value) {
    *CheckOut(out, operation) = static_cast<T>(value);
    return S_OK;
  }
  template <class T>
  HRESULT GetValue(T* out, const char* operation, T value) {
    return Run([&] { return Store(out, operation, value); });
  }
  HRESULT GetText(BSTR* out, const char* operation, std::string_view text) {
    return Run([&] {
      *CheckOut(out, operation) = AnsiToBstr(text);
      return S_OK;
    });
  }

  Transport& OpenTransport() const {
    if (!transport_) AtlThrow(visa::kErrorInvalidObject, "The session of " + identity_.name + " is closed.");
    return *transport_;
  }

  // One read: the bytes up to and including the termination character (when it is enabled) or count bytes,
  // whichever comes first, each piece handed to take(bytes, n) in order; what arrived beyond them waits in
  // the read-ahead for the next read. A count past the read limit stops at the limit, with the count's
  // status. A TCP stream has no END, so nothing else ends a message. On a timeout or a lost connection the
  // pieces taken belong to an unfinished message, which the caller drops.
  template <class Take>
  HRESULT ReadMessage(LONG count, const Timeout& timeout, Take&& take) {
    if (count < 0) AtlThrow(E_INVALIDARG, "The count of a read must not be negative.");
    Transport& transport = OpenTransport();
    const Deadline deadline(timeout);
    const size_t wanted = std::min(static_cast<size_t>(count), kMaxReadBytes);
    size_t got = 0;
    for (;;) {
      const std::string_view ahead(readAhead_.get() + aheadBegin_, aheadEnd_ - aheadBegin_);
      size_t piece = std::min(wanted - got, ahead.size());
      bool atTermChar = false;
      if (termCharEnabled_) {
        const size_t at = ahead.substr(0, piece).find(static_cast<char>(termChar_));
        if (at != std::string_view::npos) {
          piece = at + 1;
          atTermChar = true;
        }
      }
      if (piece > 0) take(ahead.data(), piece);
      got += piece;
      aheadBegin_ += piece;
      if (atTermChar) return visa::kSuccessTermChar;
      if (got == wanted) return visa::kSuccessMaxCount;
      ForgetReadAhead();  // all of it was taken
      aheadEnd_ = transport.Receive(readAhead_.get(), kReceiveChunk, deadline);
      if (aheadEnd_ == 0) {
        std::string text = "Read from " + transport.Peer() + " timed out after " + DescribeTimeout(timeout) + ".";
        if (got > 0) text += " The " + std::to_string(got) + " bytes of the unfinished message were dropped.";
        AtlThrow(visa::kErrorTimeout, text);
      }
    }
  }
  void ForgetReadAhead() { aheadBegin_ = aheadEnd_ = 0; }

  // Sends the bytes; *pSent receives how many went out, also when the write then fails.
  void SendMessage(std::string_view bytes, const Timeout& timeout, LONG* pSent) {
    if (bytes.size() > INT32_MAX) AtlThrow(E_INVALIDARG, "A write is limited to 2147483647 bytes.");
    Transport& transport = OpenTransport();
    const size_t sent = transport.Send(bytes, Deadline(timeout));
    *pSent = static_cast<LONG>(sent);
    if (sent > 0) writesSent_.fetch_add(1, std::memory_order_relaxed);
    if (sent < bytes.size()) {
      AtlThrow(visa::kErrorTimeout, "Write to " + transport.Peer() + " timed out after " + DescribeTimeout(timeout) +
                                        ": " + std::to_string(sent) + " of " + std::to_string(bytes.size()) +
                                        " bytes were sent.");
    }
  }

  // A transfer's own timeout, in VISA's values.
  static Timeout TransferTimeout(LONG value) {
    Timeout timeout;
    if (!TimeoutFromVisa(value, &timeout)) {
      AtlThrow(E_INVALIDARG, "The timeout " + std::to_string(value) +
                                 " of a transfer is not valid: give milliseconds, 0 for immediate or -1 for infinite.");
    }
    return timeout;
  }

  void SetTimeout(LONG value) {
    Timeout checked;
    if (!TimeoutFromVisa(value, &checked)) {
      AtlThrow(E_INVALIDARG, "The timeout " + std::to_string(value) +
                                 " is not valid: give milliseconds, 0 for immediate or -1 for infinite.");
    }
    visaTimeout_.store(value, std::memory_order_relaxed);
  }
  Timeout CurrentTimeout() const {
    Timeout timeout;
    TimeoutFromVisa(visaTimeout_.load(std::memory_order_relaxed), &timeout);  // only valid values are stored
    return timeout;
  }
  void SetIoProtocol(LONG value) {
    if (value != visa::kProtocolNormal) {
      AtlThrow(visa::kErrorAttributeStateNotSupported, "The I/O protocol " + std::to_string(value) +
                                                           " is not available on " + identity_.name +
                                                           "; only the normal protocol (1) is.");
    }
    ioProtocol_ = value;
  }

  CComVariant AttributeValue(LONG attribute) const {
    switch (attribute) {
      case visa::kAttrResourceClass:
        return CComVariant(identity_.resourceClass);
      case visa::kAttrResourceName:
        return CComVariant(identity_.name);
      case visa::kAttrInterfaceType:
        return CComVariant(LONG{identity_.interfaceType});
      case visa::kAttrInterfaceNumber:
        return CComVariant(LONG{identity_.interfaceNumber});
      case visa::kAttrTimeoutValue:
        return CComVariant(visaTimeout_.load(std::memory_order_relaxed));
      case visa::kAttrTermChar:
        return CComVariant(LONG{termChar_});
      case visa::kAttrTermCharEnabled:
        return CComVariant(termCharEnabled_);
      case visa::kAttrSendEndEnabled:
        return CComVariant(sendEndEnabled_);
      case visa::kAttrIoProtocol:
        return CComVariant(ioProtocol_);
      default:
        AttributeNotSupported(attribute);
    }
  }
  void SetAttributeValue(LONG attribute, const VARIANT& value) {
    switch (attribute) {
      case visa::kAttrTimeoutValue:
        return SetTimeout(AttributeNumber(attribute, value));
      case visa::kAttrTermChar: {
        const LONG termChar = AttributeNumber(attribute, value);
        if (termChar < 0 || termChar > 0xFF) {
          AtlThrow(visa::kErrorAttributeStateNotSupported,
                   "The termination character must be a byte, 0 to 255, not " + std::to_string(termChar) + ".");
        }
        termChar_ = static_cast<BYTE>(termChar);
        return;
      }
      case visa::kAttrTermCharEnabled:
        termCharEnabled_ = AttributeNumber(attribute, value) != 0;
        return;
      case visa::kAttrSendEndEnabled:
        sendEndEnabled_ = AttributeNumber(attribute, value) != 0;
        return;
      case visa::kAttrIoProtocol:
        return SetIoProtocol(AttributeNumber(attribute, value));
      case visa::kAttrResourceClass:
      case visa::kAttrResourceName:
      case visa::kAttrInterfaceType:
      case visa::kAttrInterfaceNumber:
        AtlThrow(visa::kErrorAttributeReadOnly, "The attribute " + Hex(attribute) + " is read-only.");
      default:
        AttributeNotSupported(attribute);
    }
  }
  [[noreturn]] void AttributeNotSupported(LONG attribute) const {
    AtlThrow(visa::kErrorAttributeNotSupported,
             "The attribute " + Hex(attribute) + " is not supported by " + identity_.name + ".");
  }
  [[noreturn]] void LockingNotAvailable() const {
    AtlThrow(visa::kErrorOperationNotSupported, "Resource locking is not available on this system.");
  }
  HRESULT EventsNotAvailable() {
    return Run([&]() -> HRESULT {
      AtlThrow(visa::kErrorOperationNotSupported, "VISA events are not available on this system.");
    });
  }

  std::atomic<HRESULT> lastStatus_{S_OK};
  std::atomic<ULONG> writesSent_{0};  // read without the object lock
  const ResourceIdentity identity_;
  std::unique_ptr<Transport> transport_;  // null once closed
  std::atomic<LONG> visaTimeout_{TimeoutToVisa(kDefaultTimeout)};  // in VISA's values, always valid
  BYTE termChar_ = '\n';
  bool termCharEnabled_ = false;
  bool sendEndEnabled_ = true;  // a TCP stream has no END: nothing extra is sent either way
  LONG ioProtocol_ = visa::kProtocolNormal;
  LONG maximumQueueLength_ = kDefaultQueueLength;
  // The session's read-ahead: bytes that arrived past the end of a read (its count or termination
  // character), for the next read, at [aheadBegin_, aheadEnd_). The driver's instrument buffer sits above it
  // and holds what a read brought and the driver has not taken yet; get_InputWaiting looks at this one,
  // then at the transport.
  // Allocated once: a receive fills it only when it is empty.
  std::unique_ptr<char[]> readAhead_;
  size_t aheadBegin_ = 0;
  size_t aheadEnd_ = 0;
};

}  // namespace

HRESULT CreateMessageSession(std::unique_ptr<Transport> transport, IVisaSession** session) {
  return CreateComObject<MessageSession>(nullptr, IVisaSession::iid, reinterpret_cast<void**>(session),
                                         std::move(transport));
}
