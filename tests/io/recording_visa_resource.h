// A VISA-COM resource for the mapping tests: it records every call it gets, with its arguments in VISA-COM's
// values, and answers from fields the test sets. It offers the optional interfaces (asynchronous messaging,
// registers, shared registers) unless made without them. While a RecordingResourceManager lives, opening
// any resource through VISA-COM's resource manager class gives its resource.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "comrt/object.h"
#include "comrt/variant.h"
#include "visa_com/visa_com.h"

class RecordingVisaResource : public CComObjectRoot,
                              public IMessage,
                              public IEventManager,
                              public IAsyncMessage,
                              public IRegister,
                              public ISharedRegister {
 public:
  static ComModule& GetModule();
  static std::span<const InterfaceMapEntry<RecordingVisaResource>> GetInterfaceMap();
  // Set before the resource is opened: whether it offers the optional interfaces (it is then a
  // RecordingVisaResourceWithoutOptionalInterfaces), and what it reports of its kind.
  static inline bool offersOptionalInterfaces = true;
  static inline SHORT interfaceType = 1;
  static inline std::string resourceName = "GPIB0::22::INSTR";
  static inline std::string resourceClass = "INSTR";

  // "Name(arg,arg)", one entry per call, in order.
  std::vector<std::string> calls;
  // The answers.
  HRESULT status = S_OK;  // of every call
  std::string text = "answer";  // the other text properties
  SHORT number = 7;             // the other 16-bit numbers, In16
  LONG longValue = 42;          // every 32-bit output
  BYTE byteValue = 0x5A;        // In8, termination character
  VARIANT_BOOL switchValue = VARIANT_TRUE;
  CComVariant attributeValue{LONG{300}};
  // MoveIn answers with this many elements of the width's type, each its index.
  LONG elementsReturned = 3;

  // IVisaSession
  HRESULT get_ResourceName(BSTR* pVal) override;
  HRESULT get_ResourceClass(BSTR* pVal) override;
  HRESULT get_HardwareInterfaceType(SHORT* pVal) override;
  HRESULT get_HardwareInterfaceNumber(SHORT* pVal) override;
  HRESULT get_HardwareInterfaceName(BSTR* pVal) override;
  HRESULT get_ResourceManufacturerName(BSTR* pVal) override;
  HRESULT get_ResourceManufacturerID(SHORT* pVal) override;
  HRESULT get_Timeout(LONG* pVal) override;
  HRESULT put_Timeout(LONG newVal) override;
  HRESULT get_LastStatus(HRESULT* pVal) override;
  HRESULT GetAttribute(LONG attribute, VARIANT* pAttrState) override;
  HRESULT SetAttribute(LONG attribute, VARIANT attrState) override;
  HRESULT LockRsrc(LONG type, LONG lockTimeout, BSTR requestedKey, BSTR* pAccessKey) override;
  HRESULT UnlockRsrc() override;
  HRESULT Close() override;

  // IMessage
  HRESULT Read(LONG count, SAFEARRAY** pBuffer) override;
  HRESULT ReadString(LONG count, BSTR* pBuffer) override;
  HRESULT Write(SAFEARRAY** buffer, LONG count, LONG* pRetCount) override;
  HRESULT WriteString(BSTR buffer, LONG* pRetCount) override;
  HRESULT Clear() override;
  HRESULT ReadSTB(SHORT* pStatusByte) override;
  HRESULT AssertTrigger(LONG protocol) override;
  HRESULT get_TerminationCharacter(BYTE* pVal) override;
  HRESULT put_TerminationCharacter(BYTE newVal) override;
  HRESULT get_TerminationCharacterEnabled(VARIANT_BOOL* pVal) override;
  HRESULT put_TerminationCharacterEnabled(VARIANT_BOOL newVal) override;
  HRESULT get_SendEndEnabled(VARIANT_BOOL* pVal) override;
  HRESULT put_SendEndEnabled(VARIANT_BOOL newVal) override;
  HRESULT get_IOProtocol(LONG* pVal) override;
  HRESULT put_IOProtocol(LONG newVal) override;

  // IEventManager
  HRESULT get_MaximumQueueLength(LONG* pVal) override;
  HRESULT put_MaximumQueueLength(LONG newVal) override;
  HRESULT EnableEvent(LONG eventType, LONG mechanism, LONG customEventType) override;
  HRESULT DisableEvent(LONG eventType, LONG mechanism, LONG customEventType) override;
  HRESULT DiscardEvents(LONG eventType, LONG mechanism, LONG customEventType) override;
  HRESULT InstallHandler(LONG eventType, IEventHandler* handler, LONG userHandle, LONG customEventType) override;
  HRESULT UninstallHandler(LONG eventType, LONG userHandle, LONG customEventType) override;
  HRESULT WaitOnEvent(LONG timeout, LONG eventType, LONG customEventType, IEvent** pEvent) override;

  // IAsyncMessage
  HRESULT ReadAsync(LONG count, LONG* pJobId) override;
  HRESULT WriteAsync(SAFEARRAY** buffer, LONG count, LONG* pJobId) override;

  // IRegister
  HRESULT In8(SHORT space, LONG offset, BYTE* pVal) override;
  HRESULT In16(SHORT space, LONG offset, SHORT* pVal) override;
  HRESULT In32(SHORT space, LONG offset, LONG* pVal) override;
  HRESULT Out8(SHORT space, LONG offset, BYTE val) override;
  HRESULT Out16(SHORT space, LONG offset, SHORT val) override;
  HRESULT Out32(SHORT space, LONG offset, LONG val) override;
  HRESULT MoveIn8(SHORT space, LONG offset, LONG length, SAFEARRAY** pData) override;
  HRESULT MoveIn16(SHORT space, LONG offset, LONG length, SAFEARRAY** pData) override;
  HRESULT MoveIn32(SHORT space, LONG offset, LONG length, SAFEARRAY** pData) override;
  HRESULT MoveOut8(SHORT space, LONG offset, LONG length, SAFEARRAY** data) override;
  HRESULT MoveOut16(SHORT space, LONG offset, LONG length, SAFEARRAY** data) override;
  HRESULT MoveOut32(SHORT space, LONG offset, LONG length, SAFEARRAY** data) override;
  HRESULT Move(SHORT sourceSpace, LONG sourceOffset, LONG sourceWidth, SHORT destinationSpace,
               LONG destinationOffset, LONG destinationWidth, LONG length) override;
  HRESULT get_SourceBigEndian(VARIANT_BOOL* pVal) override;
  HRESULT put_SourceBigEndian(VARIANT_BOOL newVal) override;
  HRESULT get_DestinationBigEndian(VARIANT_BOOL* pVal) override;
  HRESULT put_DestinationBigEndian(VARIANT_BOOL newVal) override;
  HRESULT get_SourceIncrement(LONG* pVal) override;
  HRESULT put_SourceIncrement(LONG newVal) override;
  HRESULT get_DestinationIncrement(LONG* pVal) override;
  HRESULT put_DestinationIncrement(LONG newVal) override;

  // ISharedRegister
  HRESULT AllocateMemory(LONG size, LONG* pOffset) override;
  HRESULT FreeMemory(LONG offset) override;

 private:
  template <class... Args>
  HRESULT Record(const char* name, const Args&... args);
  template <class T>
  HRESULT Answer(const char* name, T* out, T value);
  HRESULT AnswerText(const char* name, BSTR* out, const std::string& value);
  HRESULT MoveIn(const char* name, VARTYPE vt, SHORT space, LONG offset, LONG length, SAFEARRAY** pData);
  HRESULT MoveOut(const char* name, SHORT space, LONG offset, LONG length, SAFEARRAY** data);
};

// The resource without the optional interfaces. A class of its own, since a class's interface map is the
// same for every object of it.
class RecordingVisaResourceWithoutOptionalInterfaces : public RecordingVisaResource {
 public:
  static std::span<const InterfaceMapEntry<RecordingVisaResourceWithoutOptionalInterfaces>> GetInterfaceMap();
};

// Stands in for VISA-COM's resource manager (both its class ids) while it lives; every Open gives the
// resource, made afresh each time.
class RecordingResourceManager {
 public:
  RecordingResourceManager();
  ~RecordingResourceManager();
  RecordingResourceManager(const RecordingResourceManager&) = delete;
  RecordingResourceManager& operator=(const RecordingResourceManager&) = delete;

  // The resource of the last Open; null before one.
  static RecordingVisaResource* Resource();
};
