/*
 * Notes the VISA COM calls a session makes as lines of text and answers them with preset values,
 * so that a test can check which calls arrived and with what arguments. The calls end in Record,
 * which appends the line to calls and returns status; results are written only when that status is
 * a success. While a RecordingResourceManager lives, its class object serves both resource manager
 * class ids, and an Open through it creates the resource that Resource() then gives to the test.
 * The settings that shape a resource before it exists are static, and the destructor of
 * RecordingResourceManager puts them back.
 */
#include "recording_visa_resource.h"

#include <sstream>

#include "comrt/class_factory.h"
#include "visa_com/resource_manager.h"

namespace {

// Overload resolution picks the text form of each argument. A VARIANT_BOOL is a SHORT, so
// VARIANT_TRUE is noted as -1 and VARIANT_FALSE as 0.
void PrintArgument(std::ostream& os, LONG value) { os << value; }
void PrintArgument(std::ostream& os, SHORT value) { os << value; }
// Without the cast the stream would write the byte as a character: a termination character of 10
// would put a line break in the call instead of "10".
void PrintArgument(std::ostream& os, BYTE value) { os << static_cast<int>(value); }
// An address differs from run to run, so only whether the pointer is null is noted, which a test
// can compare.
void PrintArgument(std::ostream& os, const void* pointer) { os << (pointer ? "ptr" : "null"); }
void PrintArgument(std::ostream& os, BSTR text) { os << '"' << CComBSTR(text).ToAnsi() << '"'; }
// A VARIANT as its type and value: "I4:5", "I8:5", "BSTR:text".
void PrintArgument(std::ostream& os, const VARIANT& value) {
  // The text goes through the BSTR overload and so carries its quotes, as in BSTR:"abc".
  if (value.vt == VT_BSTR) {
    os << "BSTR:";
    PrintArgument(os, value.bstrVal);
  } else if (value.vt == VT_I8) {
    os << "I8:" << value.llVal;
  } else if (value.vt == VT_I4) {
    os << "I4:" << value.lVal;
  } else {
    // Other types show only their type number, so two values of such a type look the same in the
    // record.
    os << "vt" << value.vt;
  }
}
// A block: its element count.
void PrintArgument(std::ostream& os, SAFEARRAY** array) { os << "array[" << SafeArrayElementCount(*array) << "]"; }

RecordingVisaResource* g_resource = nullptr;  // holds one reference

// The class created for both class ids. It shares the module of the resources and keeps no state
// of its own; what it opens is held in g_resource.
class ResourceManager : public CComObjectRoot, public IResourceManager {
 public:
  static ComModule& GetModule() { return RecordingVisaResource::GetModule(); }
  static std::span<const InterfaceMapEntry<ResourceManager>> GetInterfaceMap() {
    static constexpr InterfaceMapEntry<ResourceManager> kMap[] = {InterfaceEntry<ResourceManager, IResourceManager>()};
    return kMap;
  }
  // The name, the access mode, the timeout and the options are neither used nor noted, so any
  // resource name opens. The flag is read at this moment: a test must set it before the session
  // opens, and changing it later does not alter a resource already made.
  HRESULT Open(BSTR, LONG, LONG, BSTR, IVisaSession** pSession) override {
    return RecordingVisaResource::offersOptionalInterfaces
               ? OpenResource<RecordingVisaResource>(pSession)
               : OpenResource<RecordingVisaResourceWithoutOptionalInterfaces>(pSession);
  }

 private:
  // Two references exist after a success: the one from CreateComObject stays with g_resource, and
  // the AddRef makes the caller's. A failed creation returns before g_resource or the caller's
  // pointer is touched.
  template <class Resource>
  static HRESULT OpenResource(IVisaSession** pSession) {
    IMessage* message = nullptr;
    // The interface asked for must be the one that message points to, since the pointer is filled
    // through a void** and then cast down to the resource class.
    const HRESULT hr = CreateComObject<Resource>(nullptr, IMessage::iid, reinterpret_cast<void**>(&message));
    if (FAILED(hr)) return hr;
    // A second Open drops only the test's hold on the earlier resource; a session that still holds
    // its own reference keeps it alive. From here on Resource() gives the newer one.
    if (g_resource) static_cast<IMessage*>(g_resource)->Release();
    g_resource = static_cast<RecordingVisaResource*>(message);
    message->AddRef();
    *pSession = message;
    return S_OK;
  }
};

// The interface map of a resource class T: the first count of the message interfaces and then the optional
// ones.
template <class T>
std::span<const InterfaceMapEntry<T>> ResourceInterfaceMap(size_t count) {
  // The order decides what is offered, because the caller takes entries from the front: the three
  // that are always there come first, and a new optional interface belongs after them.
  // IVisaSession is reached by way of IMessage, which derives from it.
  static constexpr InterfaceMapEntry<T> kMap[] = {
      InterfaceEntry<T, IMessage>(),         InterfaceEntry<T, IVisaSession, IMessage>(),
      InterfaceEntry<T, IEventManager>(),    InterfaceEntry<T, IAsyncMessage>(),
      InterfaceEntry<T, IRegister>(),        InterfaceEntry<T, ISharedRegister>(),
  };
  // The count must not exceed the size of the map, as first() does not accept more elements than
  // the span has.
  return std::span(kMap).first(count);
}

}  // namespace

ComModule& RecordingVisaResource::GetModule() {
  // Created on first use and shared by the resource manager and the resources, so their objects
  // belong to the same module.
  static ComModule module;
  return module;
}

std::span<const InterfaceMapEntry<RecordingVisaResource>> RecordingVisaResource::GetInterfaceMap() {
  // All six entries, the optional IAsyncMessage, IRegister and ISharedRegister among them.
  return ResourceInterfaceMap<RecordingVisaResource>(6);
}

std::span<const InterfaceMapEntry<RecordingVisaResourceWithoutOptionalInterfaces>>
RecordingVisaResourceWithoutOptionalInterfaces::GetInterfaceMap() {
  // Only IMessage, IVisaSession and IEventManager, so a query for one of the other three finds no
  // entry in this map.
  return ResourceInterfaceMap<RecordingVisaResourceWithoutOptionalInterfaces>(3);
}

// Builds the line from the name and the arguments in their order: In8 with space 1 and offset 16
// gives "In8(1,16)", and Close gives "Close()". The call is noted even when status is a failure,
// so a test can see that a failing call was made.
template <class... Args>
HRESULT RecordingVisaResource::Record(const char* name, const Args&... args) {
  std::ostringstream call;
  call << name << '(';
  // Empty before the first argument and a comma after it. With no arguments the fold below expands
  // to nothing and the variable goes unused, hence the attribute.
  [[maybe_unused]] const char* separator = "";
  ((call << separator, PrintArgument(call, args), separator = ","), ...);
  call << ')';
  calls.push_back(call.str());
  return status;
}

// For getters without arguments: the out pointer is not noted, so the line ends in "()". T is
// deduced from both the pointer and the value, so the two must have the same type.
template <class T>
HRESULT RecordingVisaResource::Answer(const char* name, T* out, T value) {
  const HRESULT hr = Record(name);
  if (SUCCEEDED(hr)) *out = value;
  return hr;
}

HRESULT RecordingVisaResource::AnswerText(const char* name, BSTR* out, const std::string& value) {
  const HRESULT hr = Record(name);
  // Detach hands the new string to the caller, who must free it; the preset value stays as it is
  // for the next call.
  if (SUCCEEDED(hr)) *out = CComBSTR(std::string_view(value)).Detach();
  return hr;
}

// Gives back an array of elementsReturned elements numbered from 0, whatever length was asked for.
// With elementsReturned 3 and length 10 the line shows 10 and the array holds 0, 1 and 2, so a
// test can return fewer elements than requested. After a failing status the caller's pointer is
// left alone.
HRESULT RecordingVisaResource::MoveIn(const char* name, VARTYPE vt, SHORT space, LONG offset, LONG length,
                                      SAFEARRAY** pData) {
  const HRESULT hr = Record(name, space, offset, length);
  if (FAILED(hr)) return hr;
  *pData = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(elementsReturned));
  for (LONG i = 0; i < elementsReturned; ++i) {
    CComVariant index{i};
    // The index starts as a VT_I4 and is converted to the array's element type before it is
    // stored.
    VariantChangeType(&index, &index, 0, vt);
    // The members of a VARIANT's union start at the same address, so the address of bVal serves
    // for 1, 2 and 4 byte elements alike; the array's own element size decides how much is copied.
    SafeArrayPutElement(*pData, &i, &index.bVal);
  }
  return hr;
}

// The array is noted by its element count and not by its contents: four elements sent to space 1,
// offset 0 with MoveOut16 give "MoveOut16(1,0,4,array[4])".
HRESULT RecordingVisaResource::MoveOut(const char* name, SHORT space, LONG offset, LONG length, SAFEARRAY** data) {
  return Record(name, space, offset, length, data);
}

// ---- IVisaSession

HRESULT RecordingVisaResource::get_ResourceName(BSTR* pVal) { return AnswerText("ResourceName", pVal, resourceName); }
HRESULT RecordingVisaResource::get_ResourceClass(BSTR* pVal) {
  return AnswerText("ResourceClass", pVal, resourceClass);
}
HRESULT RecordingVisaResource::get_HardwareInterfaceType(SHORT* pVal) {
  return Answer("HardwareInterfaceType", pVal, interfaceType);
}
// The preset number also answers the manufacturer ID, the status byte and In16, so a test that
// sets it changes all of these.
HRESULT RecordingVisaResource::get_HardwareInterfaceNumber(SHORT* pVal) {
  return Answer("HardwareInterfaceNumber", pVal, number);
}
HRESULT RecordingVisaResource::get_HardwareInterfaceName(BSTR* pVal) {
  return AnswerText("HardwareInterfaceName", pVal, text);
}
HRESULT RecordingVisaResource::get_ResourceManufacturerName(BSTR* pVal) {
  return AnswerText("ResourceManufacturerName", pVal, text);
}
HRESULT RecordingVisaResource::get_ResourceManufacturerID(SHORT* pVal) {
  return Answer("ResourceManufacturerID", pVal, number);
}
// The getter and the setter of one property carry different names in the record. A put is only
// noted: it does not change longValue, so a later get still answers with the preset value.
HRESULT RecordingVisaResource::get_Timeout(LONG* pVal) { return Answer("get_Timeout", pVal, longValue); }
HRESULT RecordingVisaResource::put_Timeout(LONG newVal) { return Record("put_Timeout", newVal); }
HRESULT RecordingVisaResource::get_LastStatus(HRESULT* pVal) { return Answer("LastStatus", pVal, longValue); }
HRESULT RecordingVisaResource::GetAttribute(LONG attribute, VARIANT* pAttrState) {
  const HRESULT hr = Record("GetAttribute", attribute);
  // VariantCopy clears its destination first, so the caller must pass an initialised VARIANT. Its
  // own result is returned, and a failing status leaves the destination untouched.
  return SUCCEEDED(hr) ? VariantCopy(pAttrState, &attributeValue) : hr;
}
// The value is noted with its type, so a test can tell an attribute sent as I4:5 from one sent as
// I8:5.
HRESULT RecordingVisaResource::SetAttribute(LONG attribute, VARIANT attrState) {
  return Record("SetAttribute", attribute, attrState);
}
// The access key is "granted" whatever key was requested, so a test can tell the returned key from
// its own. The caller owns the string.
HRESULT RecordingVisaResource::LockRsrc(LONG type, LONG lockTimeout, BSTR requestedKey, BSTR* pAccessKey) {
  const HRESULT hr = Record("LockRsrc", type, lockTimeout, requestedKey);
  if (SUCCEEDED(hr)) *pAccessKey = CComBSTR(std::string_view("granted")).Detach();
  return hr;
}
HRESULT RecordingVisaResource::UnlockRsrc() { return Record("UnlockRsrc"); }
// Closing is only noted; the object lives until its last reference is released, so a test can
// still read the calls afterwards.
HRESULT RecordingVisaResource::Close() { return Record("Close"); }

// ---- IMessage: the message transfers are the socket session's business and are not used here.

HRESULT RecordingVisaResource::Read(LONG count, SAFEARRAY**) { return Record("Read", count); }
// The out parameter is not written even when the status is a success, and the same holds for the
// other message transfers.
HRESULT RecordingVisaResource::ReadString(LONG count, BSTR*) { return Record("ReadString", count); }
HRESULT RecordingVisaResource::Write(SAFEARRAY** buffer, LONG count, LONG*) { return Record("Write", buffer, count); }
HRESULT RecordingVisaResource::WriteString(BSTR buffer, LONG*) { return Record("WriteString", buffer); }
HRESULT RecordingVisaResource::Clear() { return Record("Clear"); }
HRESULT RecordingVisaResource::ReadSTB(SHORT* pStatusByte) { return Answer("ReadSTB", pStatusByte, number); }
HRESULT RecordingVisaResource::AssertTrigger(LONG protocol) { return Record("AssertTrigger", protocol); }
HRESULT RecordingVisaResource::get_TerminationCharacter(BYTE* pVal) {
  return Answer("get_TerminationCharacter", pVal, byteValue);
}
HRESULT RecordingVisaResource::put_TerminationCharacter(BYTE newVal) {
  return Record("put_TerminationCharacter", newVal);
}
// The preset switchValue answers this getter, the send-end one and both byte order ones.
HRESULT RecordingVisaResource::get_TerminationCharacterEnabled(VARIANT_BOOL* pVal) {
  return Answer("get_TerminationCharacterEnabled", pVal, switchValue);
}
HRESULT RecordingVisaResource::put_TerminationCharacterEnabled(VARIANT_BOOL newVal) {
  return Record("put_TerminationCharacterEnabled", newVal);
}
HRESULT RecordingVisaResource::get_SendEndEnabled(VARIANT_BOOL* pVal) {
  return Answer("get_SendEndEnabled", pVal, switchValue);
}
HRESULT RecordingVisaResource::put_SendEndEnabled(VARIANT_BOOL newVal) { return Record("put_SendEndEnabled", newVal); }
HRESULT RecordingVisaResource::get_IOProtocol(LONG* pVal) { return Answer("get_IOProtocol", pVal, longValue); }
HRESULT RecordingVisaResource::put_IOProtocol(LONG newVal) { return Record("put_IOProtocol", newVal); }

// ---- IEventManager

HRESULT RecordingVisaResource::get_MaximumQueueLength(LONG* pVal) {
  return Answer("get_MaximumQueueLength", pVal, longValue);
}
HRESULT RecordingVisaResource::put_MaximumQueueLength(LONG newVal) {
  return Record("put_MaximumQueueLength", newVal);
}
HRESULT RecordingVisaResource::EnableEvent(LONG eventType, LONG mechanism, LONG customEventType) {
  return Record("EnableEvent", eventType, mechanism, customEventType);
}
HRESULT RecordingVisaResource::DisableEvent(LONG eventType, LONG mechanism, LONG customEventType) {
  return Record("DisableEvent", eventType, mechanism, customEventType);
}
HRESULT RecordingVisaResource::DiscardEvents(LONG eventType, LONG mechanism, LONG customEventType) {
  return Record("DiscardEvents", eventType, mechanism, customEventType);
}
// The handler is noted as "ptr" or "null" and is neither kept nor called, so no event ever reaches
// it from here.
HRESULT RecordingVisaResource::InstallHandler(LONG eventType, IEventHandler* handler, LONG userHandle,
                                              LONG customEventType) {
  return Record("InstallHandler", eventType, static_cast<const void*>(handler), userHandle, customEventType);
}
HRESULT RecordingVisaResource::UninstallHandler(LONG eventType, LONG userHandle, LONG customEventType) {
  return Record("UninstallHandler", eventType, userHandle, customEventType);
}
// No event is handed out even on success, so the caller's pointer keeps the value it had before
// the call.
HRESULT RecordingVisaResource::WaitOnEvent(LONG timeout, LONG eventType, LONG customEventType, IEvent**) {
  return Record("WaitOnEvent", timeout, eventType, customEventType);
}

// ---- IAsyncMessage

HRESULT RecordingVisaResource::ReadAsync(LONG count, LONG* pJobId) {
  // The count has to appear in the record, which Answer has no room for, so the job id is written
  // here. Reads and writes get the same id, longValue, and no transfer is started.
  const HRESULT hr = Record("ReadAsync", count);
  if (SUCCEEDED(hr)) *pJobId = longValue;
  return hr;
}
HRESULT RecordingVisaResource::WriteAsync(SAFEARRAY** buffer, LONG count, LONG* pJobId) {
  const HRESULT hr = Record("WriteAsync", buffer, count);
  if (SUCCEEDED(hr)) *pJobId = longValue;
  return hr;
}

// ---- IRegister

HRESULT RecordingVisaResource::In8(SHORT space, LONG offset, BYTE* pVal) {
  // Each width answers from its own preset value, byteValue, number or longValue, so a read of the
  // wrong width shows in its result as well as in its name. Space and offset do not affect the
  // answer.
  const HRESULT hr = Record("In8", space, offset);
  if (SUCCEEDED(hr)) *pVal = byteValue;
  return hr;
}
HRESULT RecordingVisaResource::In16(SHORT space, LONG offset, SHORT* pVal) {
  const HRESULT hr = Record("In16", space, offset);
  if (SUCCEEDED(hr)) *pVal = number;
  return hr;
}
HRESULT RecordingVisaResource::In32(SHORT space, LONG offset, LONG* pVal) {
  const HRESULT hr = Record("In32", space, offset);
  if (SUCCEEDED(hr)) *pVal = longValue;
  return hr;
}
HRESULT RecordingVisaResource::Out8(SHORT space, LONG offset, BYTE val) { return Record("Out8", space, offset, val); }
HRESULT RecordingVisaResource::Out16(SHORT space, LONG offset, SHORT val) {
  return Record("Out16", space, offset, val);
}
HRESULT RecordingVisaResource::Out32(SHORT space, LONG offset, LONG val) {
  return Record("Out32", space, offset, val);
}
HRESULT RecordingVisaResource::MoveIn8(SHORT space, LONG offset, LONG length, SAFEARRAY** pData) {
  // The element type makes the array match the width in the name: 1 byte here, 2 for MoveIn16 and
  // 4 for MoveIn32.
  return MoveIn("MoveIn8", VT_UI1, space, offset, length, pData);
}
HRESULT RecordingVisaResource::MoveIn16(SHORT space, LONG offset, LONG length, SAFEARRAY** pData) {
  return MoveIn("MoveIn16", VT_I2, space, offset, length, pData);
}
HRESULT RecordingVisaResource::MoveIn32(SHORT space, LONG offset, LONG length, SAFEARRAY** pData) {
  return MoveIn("MoveIn32", VT_I4, space, offset, length, pData);
}
HRESULT RecordingVisaResource::MoveOut8(SHORT space, LONG offset, LONG length, SAFEARRAY** data) {
  return MoveOut("MoveOut8", space, offset, length, data);
}
HRESULT RecordingVisaResource::MoveOut16(SHORT space, LONG offset, LONG length, SAFEARRAY** data) {
  return MoveOut("MoveOut16", space, offset, length, data);
}
HRESULT RecordingVisaResource::MoveOut32(SHORT space, LONG offset, LONG length, SAFEARRAY** data) {
  return MoveOut("MoveOut32", space, offset, length, data);
}
HRESULT RecordingVisaResource::Move(SHORT sourceSpace, LONG sourceOffset, LONG sourceWidth, SHORT destinationSpace,
                                    LONG destinationOffset, LONG destinationWidth, LONG length) {
  // The source's space, offset and width come first, then the destination's, then the length, so
  // swapped ends show up in the line.
  return Record("Move", sourceSpace, sourceOffset, sourceWidth, destinationSpace, destinationOffset, destinationWidth,
                length);
}
HRESULT RecordingVisaResource::get_SourceBigEndian(VARIANT_BOOL* pVal) {
  return Answer("get_SourceBigEndian", pVal, switchValue);
}
HRESULT RecordingVisaResource::put_SourceBigEndian(VARIANT_BOOL newVal) {
  return Record("put_SourceBigEndian", newVal);
}
HRESULT RecordingVisaResource::get_DestinationBigEndian(VARIANT_BOOL* pVal) {
  return Answer("get_DestinationBigEndian", pVal, switchValue);
}
HRESULT RecordingVisaResource::put_DestinationBigEndian(VARIANT_BOOL newVal) {
  return Record("put_DestinationBigEndian", newVal);
}
HRESULT RecordingVisaResource::get_SourceIncrement(LONG* pVal) {
  return Answer("get_SourceIncrement", pVal, longValue);
}
HRESULT RecordingVisaResource::put_SourceIncrement(LONG newVal) { return Record("put_SourceIncrement", newVal); }
HRESULT RecordingVisaResource::get_DestinationIncrement(LONG* pVal) {
  return Answer("get_DestinationIncrement", pVal, longValue);
}
HRESULT RecordingVisaResource::put_DestinationIncrement(LONG newVal) {
  return Record("put_DestinationIncrement", newVal);
}

// ---- ISharedRegister

HRESULT RecordingVisaResource::AllocateMemory(LONG size, LONG* pOffset) {
  // The offset is the preset longValue whatever the size, and no memory is set aside; FreeMemory
  // accepts any offset.
  const HRESULT hr = Record("AllocateMemory", size);
  if (SUCCEEDED(hr)) *pOffset = longValue;
  return hr;
}
HRESULT RecordingVisaResource::FreeMemory(LONG offset) { return Record("FreeMemory", offset); }

// ---- The resource manager

RecordingResourceManager::RecordingResourceManager() {
  // Both class ids lead to the same class, so a session is recorded whichever of them it uses.
  // This object must exist before the session creates its resource manager.
  CoAddClassEntry({CLSID_ResourceManager, {}, {}, GetClassObject<ResourceManager>});
  CoAddClassEntry({CLSID_ResourceManagerAlternate, {}, {}, GetClassObject<ResourceManager>});
}

RecordingResourceManager::~RecordingResourceManager() {
  // The same two ids are given GetResourceManagerClassObject again, so later tests in the program
  // do not go on with the recording one.
  CoAddClassEntry({CLSID_ResourceManager, {}, {}, GetResourceManagerClassObject});
  CoAddClassEntry({CLSID_ResourceManagerAlternate, {}, {}, GetResourceManagerClassObject});
  if (g_resource) static_cast<IMessage*>(g_resource)->Release();
  // Cleared after the release so that Resource() gives no stale pointer and the next Open does not
  // release the old resource a second time.
  g_resource = nullptr;
  // Statics outlive the test that changed them, so a setting added to the class that a test may
  // change has to be reset here too.
  RecordingVisaResource::offersOptionalInterfaces = true;
  RecordingVisaResource::interfaceType = 1;
  RecordingVisaResource::resourceName = "GPIB0::22::INSTR";
  RecordingVisaResource::resourceClass = "INSTR";
}

// Null until a session has opened a resource. The pointer comes without a reference of its own, so
// it may dangle after the next Open or after this object is destroyed, unless someone else still
// holds the resource.
RecordingVisaResource* RecordingResourceManager::Resource() { return g_resource; }
