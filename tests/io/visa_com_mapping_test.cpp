// The VISA-COM session's operations beyond message I/O, against a recording VISA-COM resource: each
// operation reaches its VISA-COM call with the framework's values translated, refused values and missing
// interfaces fail with their texts before any call, and a socket resource on 127.0.0.1 offers what a
// socket has.
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "comrt/class_table.h"
#include "io/visa_value_maps.h"
#include "meter_emulator/meter_emulator.h"
#include "recording_visa_resource.h"
#include "session_fixture.h"

namespace {

// "name(a,b)" as the recording resource writes a call.
std::string Call(const std::string& name, std::initializer_list<LONGLONG> arguments = {}) {
  // The text built here has to match the recording resource's log character for character, since
  // the tests compare whole strings. Call("In8", {1, 16}) gives "In8(1,16)", and a call without
  // arguments gives "UnlockRsrc()" with its empty parentheses.
  std::string call = name + "(";
  const char* separator = "";
  // The separator is empty for the first argument and becomes a comma only after that argument was
  // appended, so no comma leads or trails the list. LONGLONG holds both negative LONG values and
  // offsets up to 0x7FFFFFFF without changing their sign.
  for (const LONGLONG argument : arguments) call += separator + std::to_string(argument), separator = ",";
  return call + ")";
}

// The caller owns the returned array and destroys it with SafeArrayDestroy. The bytes go straight
// into pvData, which works because a VT_UI1 vector stores one byte for each element, without gaps.
SAFEARRAY* ByteArray(std::initializer_list<BYTE> bytes) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  std::memcpy(array->pvData, bytes.begin(), bytes.size());
  return array;
}

inline constexpr HRESULT kInvalidValue = MakeHResult(0x80047010u);  // message 8

using Operation = std::function<HRESULT(CVisaComSession&)>;

// A session and the driver's interfaces it opens with, beside what provides its resources (declared first,
// so that it outlives the session).
template <class ResourceSource>
class SessionOn : public ::testing::Test {
 protected:
  // Open receives the addresses of this fixture's members, so a test can call it again on the same
  // session to reopen with the same interfaces and another resource.
  HRESULT OpenSession(const std::string& resource) { return session.Open(resource, &poller, &reporter, &formatter); }

  ResourceSource source;
  CountingPoller poller;
  // The reporter below is constructed with this object's address, so it has to stay declared ahead
  // of the reporter: members are destroyed in reverse order, and the reporter then goes first.
  FixedCallContext callContext;
  CQuvelleErrorReporter reporter{GUID_NULL, &callContext};
  NoEnumFormatter formatter;
  // Declared last and therefore destroyed first, while the poller, reporter and formatter whose
  // addresses it was opened with still exist.
  CVisaComSession session;
};

class MappingTest : public SessionOn<RecordingResourceManager> {
 protected:
  // The opening is kept in a method of its own so that a derived fixture can change what the
  // resource offers first and then open in the same way.
  void SetUp() override { Open(); }
  void Open() {
    ASSERT_HR(S_OK, OpenSession("GPIB0::22::INSTR"));
    // Opening makes calls on the resource too. They are dropped here, so a test's expected log
    // holds just what its own operation caused.
    Resource().calls.clear();
  }
  // The resource is reached through the manager class and not through a fixture member, which is
  // why this is static. Tests use the reference both ways: to set what the resource answers and to
  // read the calls it recorded.
  static RecordingVisaResource& Resource() { return *RecordingResourceManager::Resource(); }
};

// ---- Every operation reaches its VISA-COM call

struct Mapping {
  // Also becomes the test's name through the generator at the instantiation, so it has to be
  // unique within the table and made of letters, digits or underscores.
  const char* label;
  // Runs against the already opened session and passes its status back. Any output variables live
  // inside the lambda, because this table checks the call that was made and not the values
  // returned.
  Operation operation;
  // The complete expected log entry, with VISA's values and not the framework's.
  std::string visaCall;
};

// The translations are tables, not fixed offsets: address spaces 0, 4, 5, 10 and 11 arrive as 1,
// 10, 11, 16 and 9, and data width 2 arrives as 4. Thus Move(0, 1, 0, 1, 2, 2, 5) becomes
// Move(1,1,1,2,2,4,5), where offsets and count pass unchanged. Attributes of up to 32 bits travel
// as I4, so ULONG 0xFFFFFFFF keeps its bits and is recorded as -1, while a ULONGLONG travels as
// I8. Switches become -1 or 0.
const Mapping kMappings[] = {
    {"LockExclusive",
     [](CVisaComSession& s) { std::string key; return s.Lock(kExclusiveAccess, 500, "key", &key); },
     R"(LockRsrc(1,500,"key"))"},
    {"LockShared", [](CVisaComSession& s) { return s.Lock(kSharedAccess, 0, "", nullptr); }, R"(LockRsrc(2,0,""))"},
    {"Unlock", [](CVisaComSession& s) { return s.Unlock(); }, Call("UnlockRsrc")},
    {"SetProtocolNormal", [](CVisaComSession& s) { return s.SetProtocol(kProtocolNormal); }, Call("put_IOProtocol", {1})},
    {"SetProtocolUsbtmcVendor", [](CVisaComSession& s) { return s.SetProtocol(kProtocolUsbtmcVendor); },
     Call("put_IOProtocol", {5})},
    {"SetAttributeText", [](CVisaComSession& s) { return s.SetAttribute(17, std::string_view("abc")); },
     R"(SetAttribute(17,BSTR:"abc"))"},
    {"SetAttributeBool", [](CVisaComSession& s) { return s.SetAttribute(17, true); }, "SetAttribute(17,I4:1)"},
    {"SetAttribute64", [](CVisaComSession& s) { return s.SetAttribute(17, ULONGLONG{1} << 40); },
     "SetAttribute(17,I8:1099511627776)"},
    {"SetAttribute32", [](CVisaComSession& s) { return s.SetAttribute(17, ULONG{0xFFFFFFFF}); },
     "SetAttribute(17,I4:-1)"},
    {"SetAttribute16", [](CVisaComSession& s) { return s.SetAttribute(17, USHORT{7}); }, "SetAttribute(17,I4:7)"},
    {"SetAttribute8", [](CVisaComSession& s) { return s.SetAttribute(17, BYTE{9}); }, "SetAttribute(17,I4:9)"},
    {"GetAttribute", [](CVisaComSession& s) { ULONG v = 0; return s.GetAttribute(17, &v); }, Call("GetAttribute", {17})},
    {"GetInterfaceName", [](CVisaComSession& s) { std::string v; return s.GetInterfaceName(&v); },
     Call("HardwareInterfaceName")},
    {"GetInterfaceNumber", [](CVisaComSession& s) { USHORT v = 0; return s.GetInterfaceNumber(&v); },
     Call("HardwareInterfaceNumber")},
    {"GetManufacturerName", [](CVisaComSession& s) { std::string v; return s.GetManufacturerName(&v); },
     Call("ResourceManufacturerName")},
    {"GetManufacturerId", [](CVisaComSession& s) { USHORT v = 0; return s.GetManufacturerId(&v); },
     Call("ResourceManufacturerID")},
    {"GetLastStatus", [](CVisaComSession& s) { LONG v = 0; return s.GetLastStatus(&v); }, Call("LastStatus")},
    {"TriggerDefault", [](CVisaComSession& s) { return s.AssertTrigger(kTriggerDefault); }, Call("AssertTrigger", {0})},
    {"TriggerOff", [](CVisaComSession& s) { return s.AssertTrigger(kTriggerOff); }, Call("AssertTrigger", {2})},
    {"TriggerSync", [](CVisaComSession& s) { return s.AssertTrigger(kTriggerSync); }, Call("AssertTrigger", {5})},
    {"ReadAsync", [](CVisaComSession& s) { BYTE b[4]; LONG job = 0; return s.ReadAsync(b, 4, &job); },
     Call("ReadAsync", {4})},
    {"WriteAsyncBytes",
     [](CVisaComSession& s) { const BYTE b[] = {1, 2, 3}; LONG job = 0; return s.WriteAsync(b, 2, &job); },
     "WriteAsync(array[2],2)"},
    {"In8", [](CVisaComSession& s) { BYTE v = 0; return s.In8(0, 16, &v); }, Call("In8", {1, 16})},
    {"In16PxiAllocated", [](CVisaComSession& s) { SHORT v = 0; return s.In16(11, 2, &v); }, Call("In16", {9, 2})},
    {"In32LargestOffset", [](CVisaComSession& s) { LONG v = 0; return s.In32(4, 0x7FFFFFFF, &v); },
     Call("In32", {10, 0x7FFFFFFF})},
    {"Out8", [](CVisaComSession& s) { return s.Out8(1, 3, BYTE{200}); }, Call("Out8", {2, 3, 200})},
    {"Out16PxiBar5", [](CVisaComSession& s) { return s.Out16(10, 4, SHORT{-2}); }, Call("Out16", {16, 4, -2})},
    {"Out32", [](CVisaComSession& s) { return s.Out32(2, 8, LONG{-5}); }, Call("Out32", {3, 8, -5})},
    {"MoveIn8Array",
     [](CVisaComSession& s) { SAFEARRAY* a = nullptr; HRESULT hr = s.MoveIn8(5, 4, 3, &a); SafeArrayDestroy(a); return hr; },
     Call("MoveIn8", {11, 4, 3})},
    {"MoveIn16Buffer", [](CVisaComSession& s) { SHORT b[3]; return s.MoveIn16(3, 0, 3, b); }, Call("MoveIn16", {4, 0, 3})},
    {"MoveIn32Owned", [](CVisaComSession& s) { OwnedSafeArray a; return s.MoveIn32(0, 6, 2, a); },
     Call("MoveIn32", {1, 6, 2})},
    {"MoveOut8Buffer", [](CVisaComSession& s) { const BYTE b[] = {1, 2, 3}; return s.MoveOut8(0, 0, 3, b); },
     "MoveOut8(1,0,3,array[3])"},
    {"MoveOut16Array",
     [](CVisaComSession& s) {
       // VT_I2 matches the 16-bit operation, and the four elements cover the count of 4 passed
       // below. The refusal table has the cases where either does not hold.
       SAFEARRAY* a = SafeArrayCreateVector(VT_I2, 0, 4);
       // The status is kept in a variable because the array must be destroyed before the lambda
       // returns it.
       const HRESULT hr = s.MoveOut16(1, 2, 4, a);
       // The session does not take over an array passed for writing, so destroying it stays with
       // the caller.
       SafeArrayDestroy(a);
       return hr;
     },
     "MoveOut16(2,2,4,array[4])"},
    {"MoveOut32Owned",
     [](CVisaComSession& s) { const OwnedSafeArray a(SafeArrayCreateVector(VT_I4, 0, 2)); return s.MoveOut32(2, 0, 2, a); },
     "MoveOut32(3,0,2,array[2])"},
    {"Move", [](CVisaComSession& s) { return s.Move(0, 1, 0, 1, 2, 2, 5); }, Call("Move", {1, 1, 1, 2, 2, 4, 5})},
    {"SetSourceBigEndian", [](CVisaComSession& s) { return s.SetSourceBigEndian(true); },
     Call("put_SourceBigEndian", {-1})},
    {"SetDestinationBigEndian", [](CVisaComSession& s) { return s.SetDestinationBigEndian(false); },
     Call("put_DestinationBigEndian", {0})},
    {"GetSourceIncrement", [](CVisaComSession& s) { LONG v = 0; return s.GetSourceIncrement(&v); },
     Call("get_SourceIncrement")},
    {"SetDestinationIncrement", [](CVisaComSession& s) { return s.SetDestinationIncrement(0); },
     Call("put_DestinationIncrement", {0})},
    {"AllocateMemory", [](CVisaComSession& s) { ULONGLONG v = 0; return s.AllocateMemory(100, &v); },
     Call("AllocateMemory", {100})},
    {"FreeMemory", [](CVisaComSession& s) { return s.FreeMemory(8); }, Call("FreeMemory", {8})},
    {"SetEventProperty", [](CVisaComSession& s) { return s.SetEventProperty(5); }, Call("put_MaximumQueueLength", {5})},
    {"EnableIoCompletionQueue", [](CVisaComSession& s) { return s.EnableEvent(0, 0, 0); },
     Call("EnableEvent", {0x3FFF2009, 1, 0})},
    {"DisableTriggerAll", [](CVisaComSession& s) { return s.DisableEvent(1, 3, 0); },
     Call("DisableEvent", {static_cast<LONG>(0xBFFF200Au), -1, 0})},
    {"DiscardServiceRequestSuspended", [](CVisaComSession& s) { return s.DiscardEvents(2, 2, 0); },
     Call("DiscardEvents", {0x3FFF200B, 4, 0})},
    {"InstallHandlerCustom", [](CVisaComSession& s) { return s.InstallHandler(15, nullptr, 77, 0x1234); },
     "InstallHandler(-1,null,77,4660)"},
    {"UninstallHandlerException", [](CVisaComSession& s) { return s.UninstallHandler(4, 77, 0); },
     Call("UninstallHandler", {static_cast<LONG>(0xBFFF200Eu), 77, 0})},
    {"WaitOnAllEnabled", [](CVisaComSession& s) { IEvent* e = nullptr; return s.WaitOnEvent(250, 14, 0, &e); },
     Call("WaitOnEvent", {250, 0x3FFF7FFF, 0})},
};

// MappingTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring a second Test base and make the fixture ambiguous.
class MappingTableTest : public MappingTest, public ::testing::WithParamInterface<Mapping> {};

// SetUp has cleared the log after opening, so what is compared below comes from the one operation
// under test.
TEST_P(MappingTableTest, ReachesItsVisaComCall) {
  EXPECT_HR(S_OK, GetParam().operation(session));
  // Comparing the whole log, and not searching it, also fails an operation that makes its call
  // twice or adds a helper call of its own.
  EXPECT_EQ(std::vector<std::string>{GetParam().visaCall}, Resource().calls);
}

// Names each case after its label, so a failure reports the operation instead of an index that
// shifts when a row is inserted.
INSTANTIATE_TEST_SUITE_P(Operations, MappingTableTest, ::testing::ValuesIn(kMappings),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- What comes back is translated

TEST_F(MappingTest, OutputsAreTranslatedFromVisa) {
  Resource().longValue = 3;  // 488.2 strings
  LONG protocol = -1;
  EXPECT_HR(S_OK, session.GetProtocol(&protocol));
  EXPECT_EQ(kProtocolHs488, protocol);

  Resource().switchValue = 1;  // any non-zero VARIANT_BOOL
  bool bigEndian = false;
  EXPECT_HR(S_OK, session.GetDestinationBigEndian(&bigEndian));
  EXPECT_TRUE(bigEndian);

  // As 32 bits, -8 is 0xFFFFFFF8. Widening it without the sign would give 0x00000000FFFFFFF8, so
  // the expected value below tells the two conversions apart.
  Resource().longValue = -8;
  ULONGLONG offset = 0;
  EXPECT_HR(S_OK, session.AllocateMemory(16, &offset));
  EXPECT_EQ(0xFFFFFFFFFFFFFFF8ull, offset);  // sign-extended

  // The key handed back is the one the resource granted, not the "mine" that was asked for.
  std::string key;
  EXPECT_HR(S_OK, session.Lock(kSharedAccess, 10, "mine", &key));
  EXPECT_EQ("granted", key);

  // Filled with a value the resource does not return, so the 0, 1, 2 found afterwards must have
  // been copied into the caller's buffer.
  SHORT block[3] = {9, 9, 9};
  EXPECT_HR(S_OK, session.MoveIn16(0, 0, 3, block));
  EXPECT_EQ((std::vector<SHORT>{0, 1, 2}), std::vector<SHORT>(block, block + 3));
  // Starts with one element although three are read: the session replaces the array the owner
  // holds and does not depend on its earlier size.
  OwnedSafeArray owned(SafeArrayCreateVector(VT_I4, 0, 1));
  EXPECT_HR(S_OK, session.MoveIn32(0, 0, 3, owned));
  EXPECT_EQ(3u, SafeArrayElementCount(owned.get()));

  // The job number comes back through the resource's general LONG answer, so 77 shows that it is
  // passed on unchanged.
  Resource().longValue = 77;
  BYTE unused[1];
  LONG job = 0;
  EXPECT_HR(S_OK, session.ReadAsync(unused, 1, &job));
  EXPECT_EQ(77, job);

  // The identifier is signed on the VISA-COM side and unsigned in the framework. The bits are
  // kept, so -1 reads as 0xFFFF and is not refused as negative.
  Resource().number = -1;
  USHORT id = 0;
  EXPECT_HR(S_OK, session.GetManufacturerId(&id));
  EXPECT_EQ(0xFFFF, id);
}

TEST_F(MappingTest, InterfaceTypesReadAsFrameworkValues) {
  // Codes without a counterpart in the framework, here 0 and 8, read as kOtherInterface with S_OK;
  // an unknown interface is not an error.
  const struct {
    SHORT visa;
    LONG framework;
  } cases[] = {{1, kGpibInterface}, {4, kSerialInterface}, {6, kTcpipInterface}, {7, kUsbInterface},
               {0, kOtherInterface}, {8, kOtherInterface}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.visa);
    // Changed while the session stays open, so this passes only if the session asks the resource
    // for its type on each call and does not answer from what it saw during Open.
    RecordingVisaResource::interfaceType = c.visa;
    LONG type = -1;
    EXPECT_HR(S_OK, session.GetInterfaceType(&type));
    EXPECT_EQ(c.framework, type);
  }
}

TEST_F(MappingTest, AttributesConvertToTheTargetTypeOrNameTheIdentifier) {
  // The attribute is text, and 65535 is the largest value a USHORT holds. The same variant is then
  // read as a number and as a string, so the target's type decides the conversion.
  Resource().attributeValue = CComVariant(std::string_view("65535"));
  USHORT u16 = 0;
  EXPECT_HR(S_OK, session.GetAttribute(17, &u16));
  EXPECT_EQ(65535, u16);
  std::string text;
  EXPECT_HR(S_OK, session.GetAttribute(17, &text));
  EXPECT_EQ("65535", text);

  // 300 lies past the BYTE maximum of 255. The read has to fail and leave the caller's 7 in place,
  // where a plain cast would store 300 - 256 = 44.
  Resource().attributeValue = CComVariant(LONG{300});
  BYTE u8 = 7;
  EXPECT_HR(kIoError, session.GetAttribute(17, &u8));
  EXPECT_EQ(7, u8);
  EXPECT_NE(std::string::npos,
            TakeError().description.find("GetAttribute could not convert attribute with ID 17 to a UINT8 value."));
  // For a bool target the same 300 is no range error: any non-zero number reads as true.
  bool on = false;
  EXPECT_HR(S_OK, session.GetAttribute(17, &on));
  EXPECT_TRUE(on);
  // The cast selects the ULONGLONG overload, because a bare nullptr would fit several of them. The
  // error names the parameter of exactly that overload.
  EXPECT_HR(kNullPointer, session.GetAttribute(17, static_cast<ULONGLONG*>(nullptr)));
  EXPECT_NE(std::string::npos, TakeError().description.find("'pullValue'"));
}

// ---- Refusals: each fails with its text, and VISA-COM is not called

struct Refusal {
  const char* label;
  Operation operation;
  // kIoError for values VISA-COM cannot take, kNullPointer for missing pointers, and kInvalidValue
  // for arrays that do not fit the request.
  HRESULT status;
  const char* text;  // part of the error's description
};

// Some rows are wrong in two ways to fix the order of the checks. In16(99, 0x80000000) has a bad
// address space as well, yet the offset is reported; EnableEvent(3, 9, 0) has a bad mechanism as
// well, yet the event type is reported. The offset 0x80000000 is one past 0x7FFFFFFF, which the
// mapping table shows being accepted. SetProtocol(5) is refused because 5 is judged as a framework
// value, although VISA's own 5 is what kProtocolUsbtmcVendor turns into.
const Refusal kRefusals[] = {
    {"OffsetPast32Bits", [](CVisaComSession& s) { SHORT v = 0; return s.In16(99, 0x80000000ull, &v); }, kIoError,
     "Address space offset is greater than the 32-bit maximum value supported by VISA-COM."},
    {"SizePast32Bits", [](CVisaComSession& s) { ULONGLONG v = 0; return s.AllocateMemory(1ull << 31, &v); }, kIoError,
     "Address space offset is greater than the 32-bit maximum value supported by VISA-COM."},
    {"AddressSpace", [](CVisaComSession& s) { return s.Out8(12, 0, BYTE{1}); }, kIoError,
     "Unsupported VISA address space."},
    {"MoveDestinationOffset", [](CVisaComSession& s) { return s.Move(99, 0, 0, 0, 1ull << 32, 0, 1); }, kIoError,
     "Address space offset"},
    {"DataWidth", [](CVisaComSession& s) { return s.Move(0, 0, 0, 0, 0, 3, 1); }, kIoError,
     "Unsupported VISA data width."},
    {"In64", [](CVisaComSession& s) { LONGLONG v = 0; return s.In64(0, 0, &v); }, kIoError,
     "The VISA-COM session does not support 64-bit register-based operations."},
    {"MoveOut64", [](CVisaComSession& s) { const LONGLONG v[1] = {}; return s.MoveOut64(0, 0, 1, v); }, kIoError,
     "The VISA-COM session does not support 64-bit register-based operations."},
    {"MoveAsync", [](CVisaComSession& s) { LONG job = 0; return s.MoveAsync(0, 0, 0, 0, 0, 0, 1, &job); }, kIoError,
     "The VISA-COM session does not support the MoveAsync operation."},
    {"EventTypeBeforeMechanism", [](CVisaComSession& s) { return s.EnableEvent(3, 9, 0); }, kIoError,
     "Unsupported VISA event type."},
    {"EventMechanism", [](CVisaComSession& s) { return s.EnableEvent(0, 4, 0); }, kIoError,
     "Unsupported VISA event mechanism."},
    {"TriggerProtocol", [](CVisaComSession& s) { return s.AssertTrigger(4); }, kIoError,
     "Unsupported VISA trigger protocol."},
    {"Protocol", [](CVisaComSession& s) { return s.SetProtocol(5); }, kIoError, "Unsupported VISA I/O protocol."},
    {"AccessMode", [](CVisaComSession& s) { return s.Lock(2, 0, "", nullptr); }, kIoError,
     "Unsupported VISA session access mode."},
    {"NullRegisterValue", [](CVisaComSession& s) { return s.In8(0, 0, nullptr); }, kNullPointer,
     "method 'In8', parameter 'puVal'"},
    {"NullMoveInBuffer", [](CVisaComSession& s) { return s.MoveIn32(0, 0, 1, static_cast<LONG*>(nullptr)); },
     kNullPointer, "method 'MoveIn32', parameter 'pBuf'"},
    {"NullMoveOutArray", [](CVisaComSession& s) { return s.MoveOut16(0, 0, 1, static_cast<SAFEARRAY*>(nullptr)); },
     kNullPointer, "method 'MoveOut16', parameter 'psaBuf'"},
    {"NullSwitch", [](CVisaComSession& s) { return s.GetSourceBigEndian(nullptr); }, kNullPointer,
     "method 'GetSourceBigEndian', parameter 'pbBigEndian'"},
    {"NullIncrement", [](CVisaComSession& s) { return s.GetDestinationIncrement(nullptr); }, kNullPointer,
     "parameter 'plIncrement'"},
    {"NullSharedOffset", [](CVisaComSession& s) { return s.AllocateMemory(1, nullptr); }, kNullPointer,
     "method 'AllocateMemory', parameter 'pullOffset'"},
    {"NullAsyncBuffer", [](CVisaComSession& s) { LONG job = 0; return s.ReadAsync(nullptr, 1, &job); }, kNullPointer,
     "method 'ReadAsync', parameter 'pBuf'"},
    {"NullPointerGetter", [](CVisaComSession& s) { return s.GetIRegisterPointer(nullptr); }, kNullPointer,
     "method 'GetIRegisterPointer', parameter 'ppRegister'"},
    {"ShortArrayForAsyncWrite",
     [](CVisaComSession& s) {
       // Two elements against a count of 3: the length is checked before the transfer starts, so
       // nothing is read past the array's end.
       SAFEARRAY* a = ByteArray({1, 2});
       LONG job = 0;
       const HRESULT hr = s.WriteAsync(&a, 3, &job);
       // Still the test's to destroy after the refusal, although the session was given the address
       // of the array pointer.
       SafeArrayDestroy(a);
       return hr;
     },
     kInvalidValue, "The array holds fewer elements than count."},
    {"ShortArrayForMoveOut",
     [](CVisaComSession& s) {
       // The element type is right here and just the length is short, 2 against 3, so the refusal
       // can come from nothing but the count.
       const OwnedSafeArray a(SafeArrayCreateVector(VT_I4, 0, 2));
       return s.MoveOut32(0, 0, 3, a);
     },
     kInvalidValue, "The array holds fewer elements than count."},
    {"WrongElementTypeForMoveOut",
     [](CVisaComSession& s) {
       // The reverse case: two elements cover the count of 2, but they are 16 bits wide where
       // MoveOut32 needs 32. Going by the count alone would read 8 bytes from an array of 4.
       const OwnedSafeArray a(SafeArrayCreateVector(VT_I2, 0, 2));
       return s.MoveOut32(0, 0, 2, a);
     },
     kInvalidValue, "psa"},
};

class RefusalTest : public MappingTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, FailsWithItsTextWithoutCallingVisaCom) {
  // Discards an error left from earlier steps, so the description examined below belongs to this
  // operation.
  TakeError();
  EXPECT_HR(GetParam().status, GetParam().operation(session));
  EXPECT_NE(std::string::npos, TakeError().description.find(GetParam().text));
  // An empty log shows that the arguments were refused before anything reached the resource, so a
  // refusal leaves no half-done work on it.
  EXPECT_EQ(std::vector<std::string>{}, Resource().calls);
}

INSTANTIATE_TEST_SUITE_P(Operations, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(MappingTest, ShortBlockFromVisaComIsNotCopiedPastItsEnd) {
  // The resource now answers with 2 elements although 3 are asked for. The session has to compare
  // the returned length with the requested count before it copies into the caller's buffer.
  Resource().elementsReturned = 2;
  BYTE block[3] = {9, 9, 9};
  EXPECT_HR(kIoError, session.MoveIn8(0, 0, 3, block));
  EXPECT_NE(std::string::npos, TakeError().description.find("MoveIn8 function failed to copy data into the user buffer."));
  // The third byte keeps its 9 because the returned array has no third element to copy.
  EXPECT_EQ(9, block[2]);
}

// A query with a timeout of its own sets VISA-COM's timeout at most once per device transfer, where the
// time left differs, and puts the session's back once at its end: not around each of its nested steps.
TEST_F(MappingTest, QueryTimeoutIsNotSetAroundEveryNestedStep) {
  std::string reply;
  // The resource never ends a message: the query's first step, settling what came before, reads until the
  // deadline.
  session.QueryStringNoPoll("*IDN?", &reply, 50);
  // Transfers and timeout changes are counted from the same log, so the bound below follows the
  // number of reads and writes that really took place and not a fixed figure.
  size_t transfers = 0;
  std::vector<std::string> timeoutsSet;
  for (const std::string& call : Resource().calls) {
    if (call.starts_with("put_Timeout(")) timeoutsSet.push_back(call);
    if (call.starts_with("Read") || call.starts_with("Write")) ++transfers;
  }
  // Without at least one transfer the comparison below would say nothing about nested steps.
  ASSERT_GT(transfers, 0u);
  // One setting at most for each transfer, plus the one that restores the session's value. With 3
  // transfers, 4 settings pass and 5 fail.
  EXPECT_LE(timeoutsSet.size(), transfers + 1);
  // Has to be an assertion that stops the test, because back() on an empty vector is undefined.
  ASSERT_FALSE(timeoutsSet.empty());
  EXPECT_EQ(timeoutsSet.back(), "put_Timeout(42)");  // the session's, as the resource reports it
  // Read through the session as well, so the temporary 50 has not stayed behind as the session's
  // own timeout.
  LONG timeout = 0;
  EXPECT_HR(S_OK, session.GetTimeout(&timeout));
  EXPECT_EQ(42, timeout);
}

// ---- A resource without the optional interfaces

struct MissingInterface {
  const char* label;
  // The arguments are valid in themselves, so the missing interface is the one reason to fail.
  Operation operation;
  const char* text;
};

// MoveAsync and MoveIn64 expect the general register text here, while the refusal table expects
// the more specific texts for MoveAsync and 64-bit access on a resource that has registers. So the
// interface is looked for first, and the unsupported operation is reported only when registers
// exist.
const MissingInterface kMissing[] = {
    {"ReadAsync", [](CVisaComSession& s) { BYTE b[1]; LONG job = 0; return s.ReadAsync(b, 1, &job); },
     "The VISA-COM session does not support asynchronous messaging operations."},
    {"WriteAsync", [](CVisaComSession& s) { const BYTE b[1] = {}; LONG job = 0; return s.WriteAsync(b, 1, &job); },
     "The VISA-COM session does not support asynchronous messaging operations."},
    {"In32", [](CVisaComSession& s) { LONG v = 0; return s.In32(0, 0, &v); },
     "The VISA-COM session does not support register-based operations."},
    {"MoveIn64", [](CVisaComSession& s) { SAFEARRAY* a = nullptr; return s.MoveIn64(0, 0, 1, &a); },
     "The VISA-COM session does not support register-based operations."},
    {"MoveAsync", [](CVisaComSession& s) { LONG job = 0; return s.MoveAsync(0, 0, 0, 0, 0, 0, 1, &job); },
     "The VISA-COM session does not support register-based operations."},
    {"Move", [](CVisaComSession& s) { return s.Move(0, 0, 0, 0, 0, 0, 1); },
     "The VISA-COM session does not support register-based operations."},
    {"SetSourceIncrement", [](CVisaComSession& s) { return s.SetSourceIncrement(1); },
     "The VISA-COM session does not support register-based operations."},
    {"AllocateMemory", [](CVisaComSession& s) { ULONGLONG v = 0; return s.AllocateMemory(1, &v); },
     "The VISA-COM session does not support shared memory register-based operations."},
    {"FreeMemory", [](CVisaComSession& s) { return s.FreeMemory(0); },
     "The VISA-COM session does not support shared memory register-based operations."},
};

class MissingInterfaceTest : public MappingTest, public ::testing::WithParamInterface<MissingInterface> {
 protected:
  // Replaces the base SetUp instead of extending it: the flag must be down before Open, so that
  // the resource already lacks the interfaces when the session is set up.
  void SetUp() override {
    RecordingVisaResource::offersOptionalInterfaces = false;
    Open();
  }
};

TEST_P(MissingInterfaceTest, SaysTheResourceDoesNotSupportIt) {
  EXPECT_HR(kIoError, GetParam().operation(session));
  EXPECT_NE(std::string::npos, TakeError().description.find(GetParam().text));
  // With no interface to call, the log stays empty; the session does not try another route through
  // the message interface.
  EXPECT_EQ(std::vector<std::string>{}, Resource().calls);
}

INSTANTIATE_TEST_SUITE_P(Operations, MissingInterfaceTest, ::testing::ValuesIn(kMissing),
                         [](const auto& info) { return std::string(info.param.label); });

// The optional interfaces as the session hands them out.
struct OptionalInterfaces {
  // S_OK is expected whether or not the interface exists. A caller learns that it is missing from
  // the null pointer and not from the status.
  explicit OptionalInterfaces(CVisaComSession& session) {
    EXPECT_HR(S_OK, session.GetIRegisterPointer(&registers));
    EXPECT_HR(S_OK, session.GetIAsyncMessagePointer(&async));
    EXPECT_HR(S_OK, session.GetISharedRegisterPointer(&shared));
  }
  // These hold references of their own, released when the struct goes out of scope. The test that
  // counts references relies on that.
  CComPtr<IRegister> registers;
  CComPtr<IAsyncMessage> async;
  CComPtr<ISharedRegister> shared;
};

TEST_F(MissingInterfaceTest, PointerGettersHandOutNullForWhatIsMissing) {
  const OptionalInterfaces optional(session);
  EXPECT_EQ(nullptr, optional.registers.get());
  EXPECT_EQ(nullptr, optional.async.get());
  EXPECT_EQ(nullptr, optional.shared.get());
  // The event manager and the session interface do not belong to the optional set, so they must
  // still be handed out with the flag down.
  CComPtr<IEventManager> events;
  CComPtr<IVisaSession> visaSession;
  EXPECT_HR(S_OK, session.GetIEventManagerPointer(&events));
  EXPECT_HR(S_OK, session.GetIVisaSessionPointer(&visaSession));
  EXPECT_NE(nullptr, events.get());
  EXPECT_NE(nullptr, visaSession.get());
}

TEST_F(MappingTest, PointerGettersHandOutTheOptionalInterfacesWhenOffered) {
  {
    // Kept in an inner block so that its three references are released before the session is
    // closed and the remaining ones are counted.
    const OptionalInterfaces optional(session);
    // The resource implements several interfaces, each with its own base address inside the
    // object. The cast yields the address of that base, so the comparison checks that the right
    // interface was handed out.
    EXPECT_EQ(static_cast<IRegister*>(&Resource()), optional.registers.get());
    EXPECT_EQ(static_cast<IAsyncMessage*>(&Resource()), optional.async.get());
    EXPECT_EQ(static_cast<ISharedRegister*>(&Resource()), optional.shared.get());
  }
  EXPECT_HR(S_OK, session.Close());
  // The log holds nothing but the close, so handing out the pointers made no recorded call.
  EXPECT_EQ(std::vector<std::string>{"Close()"}, Resource().calls);
  // Only the test's own reference is left.
  IMessage* resource = &Resource();
  // AddRef returns the new count: one reference held on the test's side plus the one added here. A
  // reference the session had kept after Close would make it 3.
  EXPECT_EQ(2u, resource->AddRef());
  // Takes back the reference that was added just to read the count.
  resource->Release();
  // After Close the getters still succeed and hand out null, the same answer as for an interface
  // that is not offered.
  const OptionalInterfaces closed(session);
  EXPECT_EQ(nullptr, closed.registers.get());
}

// ---- The set-up after Open, by the kind of resource

TEST_F(MappingTest, LineOrientedResourcesGetLineFeedTerminationAndEnd) {
  // 10 is the line feed and -1 is VARIANT_TRUE. The comparison covers the order too: the character
  // is set before its use is enabled.
  const std::vector<std::string> lineSetup = {Call("put_TerminationCharacter", {10}),
                                              Call("put_TerminationCharacterEnabled", {-1}),
                                              Call("put_SendEndEnabled", {-1})};
  // A TCP/IP resource counts as line-oriented when either its name ends in "socket", in any letter
  // case, or its class is SOCKET; the first two rows each meet one condition. Serial counts
  // whatever its class. The GPIB row has both socket marks and still gets no set-up, so the
  // interface type decides first.
  const struct {
    SHORT visaType;
    const char* name;
    const char* resourceClass;
    bool lineOriented;
  } cases[] = {
      {6, "TCPIP0::10.0.0.1::5025::socket", "INSTR", true},
      {6, "TCPIP0::10.0.0.1::raw", "SOCKET", true},
      {6, "TCPIP0::10.0.0.1::inst0::INSTR", "INSTR", false},
      {4, "ASRL1::INSTR", "INSTR", true},
      {1, "GPIB0::1::SOCKET", "SOCKET", false},
      {7, "USB0::1::2::3::INSTR", "INSTR", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The three values are static and set before opening, because the session reads them while it
    // opens and picks the set-up from them.
    RecordingVisaResource::interfaceType = c.visaType;
    RecordingVisaResource::resourceName = c.name;
    RecordingVisaResource::resourceClass = c.resourceClass;
    ASSERT_HR(S_OK, OpenSession(c.name));
    std::vector<std::string> setup = Resource().calls;
    // Drops the log up to and including the first ResourceName() call, which leaves what the
    // session did after it had learnt the name. The call has to be in the log, since the erased
    // range ends one past it.
    setup.erase(setup.begin(), std::find(setup.begin(), setup.end(), Call("ResourceName")) + 1);
    // Resources that are not line-oriented must show no further call at all, so their own
    // termination settings stay as they are.
    EXPECT_EQ(c.lineOriented ? lineSetup : std::vector<std::string>{}, setup);
  }
}

TEST_F(MappingTest, SecondResourceManagerClassServesWhenTheFirstIsMissing) {
  // Removes the entry of the first class, so creating it fails and Open has to go on to the other
  // one. The assertion makes sure there was an entry to remove; otherwise the test would pass by
  // the normal route.
  ASSERT_TRUE(CoRemoveClassEntry(CLSID_ResourceManager));
  EXPECT_HR(S_OK, OpenSession("GPIB0::22::INSTR"));
  EXPECT_TRUE(session.IsOpen());
}

// ---- Before Open and after Close

TEST(VisaComSessionNotOpenTest, EveryVisaOperationReportsNotConnected) {
  CVisaComSession session;
  // The outputs are shared by all the lambdas and captured by reference. Their pointers are valid,
  // so a null check cannot be what refuses the call.
  LONG value = 0;
  std::string text;
  BYTE byte = 0;
  bool flag = false;
  const std::function<HRESULT()> operations[] = {
      [&] { return session.Lock(kExclusiveAccess, 0, "", nullptr); },
      [&] { return session.Unlock(); },
      [&] { return session.SetProtocol(kProtocolNormal); },
      [&] { return session.GetProtocol(&value); },
      [&] { return session.SetAttribute(1, true); },
      [&] { return session.GetAttribute(1, &text); },
      [&] { return session.GetResourceName(&text); },
      [&] { return session.GetInterfaceType(&value); },
      [&] { return session.GetLastStatus(&value); },
      [&] { return session.AssertTrigger(kTriggerDefault); },
      [&] { return session.ReadAsync(&byte, 1, &value); },
      [&] { return session.In8(0, 0, &byte); },
      [&] { return session.SetSourceBigEndian(true); },
      [&] { return session.GetDestinationBigEndian(&flag); },
      [&] { return session.FreeMemory(0); },
      [&] { return session.EnableEvent(0, 0, 0); },
      [&] { return session.GetEventProperty(&value); },
      [&] { return session.SetSwapBytes(false); },
      [&] { return session.GetReadBufferSize(&value); },
      [&] { return session.GetWriteBufferSize(&value); },
  };
  for (size_t i = 0; i < std::size(operations); ++i) {
    // The lambdas have no names, so the index is what identifies the failing row.
    SCOPED_TRACE("operation " + std::to_string(i));
    EXPECT_HR(kNotConnected, operations[i]());
  }
  // SetSwapBytes(false) was among the refused operations, so the setting still reads as its
  // initial true: a refused call changes nothing.
  EXPECT_TRUE(session.GetSwapBytes());
}

// ---- A socket resource on 127.0.0.1

class SocketSessionTest : public SessionOn<quvelle::emulator::MeterEmulator> {
 protected:
  // The emulator is a fixture member and exists before SetUp runs, so its resource name can be
  // used to connect.
  void SetUp() override { ASSERT_HR(S_OK, OpenSession(source.ResourceName())); }
};

TEST_F(SocketSessionTest, TellsWhatItIs) {
  LONG type = -1;
  std::string resourceClass;
  std::string name;
  // Asks through the interface the session hands out and not through the session's own methods, so
  // that path is covered as well.
  EXPECT_HR(S_OK, session.GetSessionInfo()->GetInterfaceType(&type));
  EXPECT_HR(S_OK, session.GetSessionInfo()->GetResourceClass(&resourceClass));
  EXPECT_HR(S_OK, session.GetSessionInfo()->GetResourceName(&name));
  EXPECT_EQ(kTcpipInterface, type);
  EXPECT_EQ("SOCKET", resourceClass);
  EXPECT_EQ(source.ResourceName(), name);
}

TEST_F(SocketSessionTest, TimeoutAttributeIsTheSessionTimeout) {
  // Goes in as a generic attribute and is read back as the session's timeout, then as an attribute
  // again. Both ways must lead to one value, or a timeout set by one would be missed by the other.
  EXPECT_HR(S_OK, session.SetAttribute(visa::kAttrTimeoutValue, ULONG{1234}));
  LONG timeout = 0;
  EXPECT_HR(S_OK, session.GetTimeout(&timeout));
  EXPECT_EQ(1234, timeout);
  ULONG attribute = 0;
  EXPECT_HR(S_OK, session.GetAttribute(visa::kAttrTimeoutValue, &attribute));
  EXPECT_EQ(1234u, attribute);
}

TEST_F(SocketSessionTest, BufferSettingsPassThroughAndSwapStartsOn) {
  EXPECT_TRUE(session.GetSwapBytes());
  EXPECT_HR(S_OK, session.SetSwapBytes(false));
  EXPECT_FALSE(session.GetSwapBytes());
  // Two different sizes, so a mix-up of the read and write buffers would show in the values read
  // back.
  EXPECT_HR(S_OK, session.SetBufferSize(kReadBuffer, 100));
  EXPECT_HR(S_OK, session.SetBufferSize(kWriteBuffer, 200));
  LONG readSize = 0;
  LONG writeSize = 0;
  EXPECT_HR(S_OK, session.GetReadBufferSize(&readSize));
  EXPECT_HR(S_OK, session.GetWriteBufferSize(&writeSize));
  EXPECT_EQ(100, readSize);
  EXPECT_EQ(200, writeSize);
  // A new Open brings a new buffer.
  ASSERT_HR(S_OK, OpenSession(source.ResourceName()));
  // The setting was turned off above, so true here means it was reset by opening and not carried
  // over.
  EXPECT_TRUE(session.GetSwapBytes());
}

TEST_F(SocketSessionTest, RegistersAndAsynchronousTransfersAreNotOffered) {
  BYTE byte = 0;
  LONG job = 0;
  // The refusal is the same as for a recording resource without registers, here for a real socket
  // and through the interface from GetMemoryIo.
  EXPECT_HR(kIoError, session.GetMemoryIo()->In8(0, 0, &byte));
  EXPECT_NE(std::string::npos, TakeError().description.find("does not support register-based operations."));
  EXPECT_HR(kIoError, session.GetLowLevelIo()->ReadAsync(&byte, 1, &job));
  EXPECT_NE(std::string::npos, TakeError().description.find("does not support asynchronous messaging operations."));
  CComPtr<IRegister> registers;
  EXPECT_HR(S_OK, session.GetDirectIo()->GetIRegisterPointer(&registers));
  EXPECT_EQ(nullptr, registers.get());
  // Message I/O works as before.
  std::string identity;
  // Run after the two refusals on the same session, to show that they left the connection usable.
  EXPECT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &identity, kKeepTimeout));
  EXPECT_NE(std::string::npos, identity.find(','));
}

}  // namespace
