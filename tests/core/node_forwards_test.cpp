// The node's forwards to its I/O session, over a session that records what reaches it: each forward
// reaches its operation with the caller's arguments and the constants it adds, and returns its status;
// the two- and three-step forms stop at the first failure.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "recording_io_session.h"
#include "test_driver.h"

namespace {

using support::PrintTo;  // the table cases print as their names

// What the recorder gives back from an operation with no failure set for it. A forward that
// reached the session must pass this value on unchanged, so it is the default expectation in the
// table.
constexpr HRESULT kStatus = RecordingIoSession::kStatus;
// Expected when a reply was read but gave no known word, either because no word matched or because
// the driver offered no words at all.
constexpr HRESULT kUnexpectedResponse = static_cast<HRESULT>(0x80047059);  // message 23

constexpr IID kQuvelleTriggerIid = MakeGuid("47ED5189-A398-11D4-BA58-000064657374");
// The method the tests pretend to be running. Its names end up in the error text checked at the
// end, where get_DelayAuto appears without its prefix, as IQuvelleTrigger.DelayAuto.
const CCallContext kDelayAutoContext(kQuvelleTriggerIid, "IQuvelleTrigger", "get_DelayAuto");

// A driver on the recording session whose on/off words, when it has them, are "1"/"ON" and "0"/"OFF".
class RecordingDriver : public TestDriver {
 public:
  // The session is a member of the driver, so the pointer stays valid as long as the driver lives
  // and the caller must not release it.
  IIoSession* GetIoSession() override { return &recorder; }
  // Only the enumeration's name decides; the second argument is ignored. The converter returned
  // belongs to the driver. A null result stands for an enumeration without words, which a test
  // brings about by clearing hasSwitchWords.
  IEnumCommandConverter* FindEnumCommandConverter(std::string_view enumName, std::string_view) override {
    return enumName == "VARIANT_BOOL" && hasSwitchWords ? &m_switches : nullptr;
  }

  RecordingIoSession recorder;
  bool hasSwitchWords = true;

 private:
  // Built with push_back because an initializer list would have to copy its unique_ptr elements,
  // which can't be copied. It is static, so the initializer of m_switches can call it without
  // relying on any other member.
  static std::vector<std::unique_ptr<CEnumCommand<short>>> SwitchWords() {
    std::vector<std::unique_ptr<CEnumCommand<short>>> tables;
    tables.push_back(std::make_unique<CEnumCommand<short>>(
        "", std::vector<CEnumCommandEntry<short>>{{VARIANT_TRUE, {"1", "ON"}}, {VARIANT_FALSE, {"0", "OFF"}}}));
    return tables;
  }
  CEnumCommandConverter<short> m_switches{SwitchWords()};
};

// What the forwards are called with; the recorder shows each pointer by its name here.
struct Targets {
  // The arrays already exist here, since member initializers run before the body. arrayReference
  // keeps the address of the member array itself, so a Targets must not be copied or moved: the
  // copy would still refer to the first object, and both destructors would destroy the same
  // arrays.
  Targets() {
    arrayVariant.vt = VT_ARRAY | VT_R8;
    arrayVariant.parray = array;
    arrayReference.vt = VT_BYREF | VT_ARRAY | VT_R8;
    arrayReference.pparray = &array;
  }
  // array is destroyed once, through its own pointer: arrayVariant and arrayReference are plain
  // VARIANTs, which free nothing when they go. readArray is still null unless a read filled it,
  // and SafeArrayDestroy accepts null.
  ~Targets() {
    SafeArrayDestroy(array);
    SafeArrayDestroy(readArray);
  }
  // An address that is not in this map is logged as "?", which is how a case shows that a forward
  // read into a variable of its own and not the caller's. array is entered by its pointer value
  // but readArray by its address, because writes take the array and reads take the place to store
  // one. So a by-reference VARIANT has to be followed to be logged as "array".
  void Name(std::map<const void*, std::string>* names) {
    *names = {{&byteValue, "byte"}, {&shortValue, "short"}, {&longValue, "long"},   {&floatValue, "float"},
              {&doubleValue, "double"}, {&text, "text"},     {&bstr, "bstr"},       {words, "words"},
              {bytes, "bytes"},         {longs, "longs"},    {doubles, "doubles"},  {&count, "count"},
              {array, "array"},         {&readArray, "readArray"}};
  }

  BYTE byteValue = 0;
  SHORT shortValue = 0;
  LONG longValue = 0;
  float floatValue = 0;
  double doubleValue = 0;
  std::string text;
  CComBSTR bstr;
  CComBSTR words[2];
  BYTE bytes[4] = {1, 2, 3, 4};
  LONG longs[3] = {1, 2, 3};
  double doubles[3] = {0.5, 1.5, 2.5};
  LONG count = 0;
  SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, 3);
  // Starts null so that the read forwards get an empty out parameter; whatever they leave here is
  // freed by the destructor.
  SAFEARRAY* readArray = nullptr;
  VARIANT arrayVariant{};    // holds array, not owned
  VARIANT arrayReference{};  // refers to array
  CComVariant result;
};

using Calls = std::vector<std::string>;

// One row of the table. The call is a plain function pointer, so its lambda must capture nothing
// and reach everything through its two parameters. The calls are listed in the order they must
// happen, and an empty list means the session must not be touched. The name becomes part of the
// test's name, so it must be unique and hold only letters, digits and underscores.
struct ForwardCase {
  const char* name;
  HRESULT (*call)(RecordingDriver& node, Targets& t);
  Calls calls;
  HRESULT status = kStatus;
};

// The pending command is "MEAS?".
const Calls kAfterCommand = {"WriteStringNoPoll(\"MEAS?\", true, -2)"};
// Gives the log of a query that first sends the pending command. AfterCommand("ReadString(bstr,
// 250)") yields the write of "MEAS?" with timeout -2, then that read: the caller's 250 applies to
// the read alone. kAfterCommand must stay defined above the tables, since they are built from it
// during static initialization in the order of definition.
Calls AfterCommand(const std::string& read) {
  Calls calls = kAfterCommand;
  calls.push_back(read);
  return calls;
}
// A VARIANT of the type holding no array; as a short it holds 7.
CComVariant Scalar(VARTYPE type) {
  CComVariant value;
  // The type is stamped on without conversion, so pass only types that own nothing. With VT_BSTR,
  // for one, the destructor would try to free the number as a string.
  value.vt = type;
  // llVal and iVal share storage, so the whole eight bytes are zeroed first and the 7 goes in
  // afterwards. In the other order the 7 would be wiped out.
  value.llVal = 0;
  value.iVal = 7;
  return value;
}

// Shows which values a forward translates, adds or drops. Buffer masks 16, 32 and 48 reach the
// session as 0, 1 and 2, and element types VT_I2 and VT_R8 as 1 and 5. Polling calls and their
// NoPoll twins differ in the operation's name, not in its arguments. The size 80 given to the text
// reads does not show in the log, while the 12 given to QueryString does, as an argument of its
// format. The rows near the end expect an error and an empty log.
const ForwardCase kForwards[] = {
    {"Clear", [](auto& n, auto&) { return n.Clear(); }, {"Clear()"}},
    {"ReadStatusByte", [](auto& n, auto& t) { return n.ReadStatusByte(&t.longValue); }, {"ReadStatusByte(?)"}},
    {"SetTimeout", [](auto& n, auto&) { return n.SetTimeout(250); }, {"SetTimeout(250)"}},
    {"GetTimeout", [](auto& n, auto& t) { return n.GetTimeout(&t.longValue); }, {"GetTimeout(long)"}},
    {"QueryResponseBstr", [](auto& n, auto& t) { return n.QueryResponse(&t.bstr, 250); },
     AfterCommand("ReadString(bstr, 250)")},
    {"QueryResponseText", [](auto& n, auto& t) { return n.QueryResponse(&t.text, 80, 250); },
     AfterCommand("ReadString(text, 250)")},
    {"QueryResponseByte", [](auto& n, auto& t) { return n.QueryResponse(&t.byteValue, 250); },
     AfterCommand("ReadNumber(byte, true, 250)")},
    {"QueryResponseShort", [](auto& n, auto& t) { return n.QueryResponse(&t.shortValue, 250); },
     AfterCommand("ReadNumber(short, true, 250)")},
    {"QueryResponseLong", [](auto& n, auto& t) { return n.QueryResponse(&t.longValue, 250); },
     AfterCommand("ReadNumber(long, true, 250)")},
    {"QueryResponseFloat", [](auto& n, auto& t) { return n.QueryResponse(&t.floatValue, 250); },
     AfterCommand("ReadNumber(float, true, 250)")},
    {"QueryResponseDouble", [](auto& n, auto& t) { return n.QueryResponse(&t.doubleValue, 250); },
     AfterCommand("ReadNumber(double, true, 250)")},
    {"QueryResponseEnumeration", [](auto& n, auto& t) { return n.QueryResponse(EnumReply{&t.shortValue}, 250); },
     AfterCommand("ReadString(?, 250)")},
    {"PrintfCommand",
     [](auto& n, auto&) {
       // Pushed after the fixture's "MEAS?", and it is this later command that gets printed. The 5
       // fills its %d, so the session sees "VOLT 5".
       n.PushCommand("VOLT %d");
       return n.PrintfCommand(5);
     },
     {"VPrintf(\"VOLT 5\", -2)", "Flush(true, -2)"}},
    {"PrintfCommandNoPoll",
     [](auto& n, auto&) {
       // Only the print changes to its NoPoll form; the flush that follows is the same call as in
       // the polling case.
       n.PushCommand("VOLT %d");
       return n.PrintfCommandNoPoll(5);
     },
     {"VPrintfNoPoll(\"VOLT 5\", -2)", "Flush(true, -2)"}},
    {"Printf", [](auto& n, auto&) { return n.Printf("VOLT %d,%s", 5, "AUTO"); },
     {"VPrintf(\"VOLT 5,AUTO\", -2)", "Flush(true, -2)"}},
    {"PrintfNoPoll", [](auto& n, auto&) { return n.PrintfNoPoll("VOLT %d,%s", 5, "AUTO"); },
     {"VPrintfNoPoll(\"VOLT 5,AUTO\", -2)", "Flush(true, -2)"}},
    {"QueryString", [](auto& n, auto& t) { return n.QueryString("*IDN?", &t.text, 12, 250); },
     {"VQueryf(\"*IDN?\", \"%#$Cs\", 250, #12 text)"}},
    {"QueryNumberByte", [](auto& n, auto& t) { return n.QueryNumber("R?", &t.byteValue, 250); },
     {"QueryNumber(\"R?\", byte, true, 250)"}},
    {"QueryNumberShort", [](auto& n, auto& t) { return n.QueryNumber("R?", &t.shortValue, 250); },
     {"QueryNumber(\"R?\", short, true, 250)"}},
    {"QueryNumberLong", [](auto& n, auto& t) { return n.QueryNumber("R?", &t.longValue, 250); },
     {"QueryNumber(\"R?\", long, true, 250)"}},
    {"QueryNumberFloat", [](auto& n, auto& t) { return n.QueryNumber("R?", &t.floatValue, 250); },
     {"QueryNumber(\"R?\", float, true, 250)"}},
    {"QueryNumberDouble", [](auto& n, auto& t) { return n.QueryNumber("R?", &t.doubleValue, 250); },
     {"QueryNumber(\"R?\", double, true, 250)"}},
    {"FormattedQueryText", [](auto& n, auto& t) { return n.FormattedQuery("CONF? %d", &t.text, 80, 3); },
     {"VPrintfNoPoll(\"CONF? 3\", -2)", "Flush(true, -2)", "ReadString(text, -2)"}},
    {"FormattedQueryByte", [](auto& n, auto& t) { return n.FormattedQuery("R? %d", &t.byteValue, 3); },
     {"VPrintfNoPoll(\"R? 3\", -2)", "Flush(true, -2)", "ReadNumber(byte, true, -2)"}},
    {"FormattedQueryShort", [](auto& n, auto& t) { return n.FormattedQuery("R? %d", &t.shortValue, 3); },
     {"VPrintfNoPoll(\"R? 3\", -2)", "Flush(true, -2)", "ReadNumber(short, true, -2)"}},
    {"FormattedQueryLong", [](auto& n, auto& t) { return n.FormattedQuery("R? %d", &t.longValue, 3); },
     {"VPrintfNoPoll(\"R? 3\", -2)", "Flush(true, -2)", "ReadNumber(long, true, -2)"}},
    {"FormattedQueryFloat", [](auto& n, auto& t) { return n.FormattedQuery("R? %d", &t.floatValue, 3); },
     {"VPrintfNoPoll(\"R? 3\", -2)", "Flush(true, -2)", "ReadNumber(float, true, -2)"}},
    {"FormattedQueryDouble", [](auto& n, auto& t) { return n.FormattedQuery("R?", &t.doubleValue); },
     {"VPrintfNoPoll(\"R?\", -2)", "Flush(true, -2)", "ReadNumber(double, true, -2)"}},
    {"ReadBytesArray", [](auto& n, auto& t) { return n.ReadBytes(&t.readArray, 12, 250); },
     {"ReadBytes(readArray, 12, true, 250)"}},
    {"ReadStringRaw", [](auto& n, auto& t) { return n.ReadStringRaw(&t.text, 80, 250, false); },
     {"GetReadTerminator()", "SetReadTerminator(\"\")", "ReadString(text, 250)", "SetReadTerminator(\"\n\")"}},
    {"ReadStringRawWithTermination", [](auto& n, auto& t) { return n.ReadStringRaw(&t.text, 80, 250, true); },
     {"ReadString(text, 250)"}},
    {"ReadBytesBuffer", [](auto& n, auto& t) { return n.ReadBytes(t.bytes, 4, &t.count, 250); },
     {"ReadBytes(bytes, 4, count, true, 250)"}},
    {"WriteBytesArray", [](auto& n, auto& t) { return n.WriteBytes(t.array, 3, 250); },
     {"WriteBytes(array, 3, null, true, 250)"}},
    {"WriteString", [](auto& n, auto&) { return n.WriteString("*RST", 250); }, {"WriteString(\"*RST\", true, 250)"}},
    {"WriteBytesBuffer", [](auto& n, auto& t) { return n.WriteBytes(t.bytes, 4, &t.count, 250); },
     {"WriteBytes(bytes, 4, count, true, 250)"}},
    {"WriteBytesNoPollArray", [](auto& n, auto& t) { return n.WriteBytesNoPoll(t.array, 3, 250); },
     {"WriteBytesNoPoll(array, 3, null, true, 250)"}},
    {"WriteStringNoPoll", [](auto& n, auto&) { return n.WriteStringNoPoll("*RST", 250); },
     {"WriteStringNoPoll(\"*RST\", true, 250)"}},
    {"WriteBytesNoPollBuffer", [](auto& n, auto& t) { return n.WriteBytesNoPoll(t.bytes, 4, &t.count, 250); },
     {"WriteBytesNoPoll(bytes, 4, count, true, 250)"}},
    {"WriteStringFlush", [](auto& n, auto&) { return n.WriteString("*RST", false, 250); },
     {"WriteString(\"*RST\", false, 250)"}},
    {"WriteNumberVariant", [](auto& n, auto&) { return n.WriteNumber(Scalar(VT_I2), true, 250); },
     {"WriteNumber(short 7, true, 250)"}},
    {"WriteNumberByte", [](auto& n, auto&) { return n.WriteNumber(BYTE{200}, false, 250); },
     {"WriteNumber(BYTE 200, false, 250)"}},
    {"WriteNumberLong", [](auto& n, auto&) { return n.WriteNumber(LONG{-3}, true, 250); },
     {"WriteNumber(long -3, true, 250)"}},
    {"WriteNumberDouble", [](auto& n, auto&) { return n.WriteNumber(0.5, true, 250); },
     {"WriteNumber(double 0.500000, true, 250)"}},
    {"WriteListVariant", [](auto& n, auto& t) { return n.WriteList(t.arrayVariant, ",", true, 250); },
     {"WriteList(array, \",\", true, 250)"}},
    {"WriteListVariantReference", [](auto& n, auto& t) { return n.WriteList(t.arrayReference, ",", true, 250); },
     {"WriteList(array, \",\", true, 250)"}},
    {"WriteListArray", [](auto& n, auto& t) { return n.WriteList(t.array, ";", false, 250); },
     {"WriteList(array, \";\", false, 250)"}},
    {"WriteListBytes", [](auto& n, auto& t) { return n.WriteList(t.bytes, 4, ",", true, 250); },
     {"WriteList(bytes, 4, \",\", true, 250)"}},
    {"WriteListLongs", [](auto& n, auto& t) { return n.WriteList(t.longs, 3, ",", true, 250); },
     {"WriteList(longs, 3, \",\", true, 250)"}},
    {"WriteListDoubles", [](auto& n, auto& t) { return n.WriteList(t.doubles, 3, ",", true, 250); },
     {"WriteList(doubles, 3, \",\", true, 250)"}},
    {"WriteIEEEBlockArray", [](auto& n, auto& t) { return n.WriteIEEEBlock("DATA ", t.array, true, 250); },
     {"WriteIEEEBlock(\"DATA \", array, true, 250)"}},
    {"WriteIEEEBlockVariant", [](auto& n, auto& t) { return n.WriteIEEEBlock("DATA ", t.arrayReference, true, 250); },
     {"WriteIEEEBlock(\"DATA \", array, true, 250)"}},
    {"WriteIEEEBlockBytes", [](auto& n, auto& t) { return n.WriteIEEEBlock("DATA ", t.bytes, 4, true, 250); },
     {"WriteIEEEBlock(\"DATA \", bytes, 4, true, 250)"}},
    {"WriteIEEEBlockShorts", [](auto& n, auto& t) { return n.WriteIEEEBlock("DATA ", &t.shortValue, 1, false, 250); },
     {"WriteIEEEBlock(\"DATA \", short, 1, false, 250)"}},
    {"WriteIEEEBlockLongs", [](auto& n, auto& t) { return n.WriteIEEEBlock("DATA ", t.longs, 3, true, 250); },
     {"WriteIEEEBlock(\"DATA \", longs, 3, true, 250)"}},
    {"WriteIEEEBlockDoubles", [](auto& n, auto& t) { return n.WriteIEEEBlock("DATA ", t.doubles, 3, true, 250); },
     {"WriteIEEEBlock(\"DATA \", doubles, 3, true, 250)"}},
    {"ReadStringBstr", [](auto& n, auto& t) { return n.ReadString(&t.bstr, 250); }, {"ReadString(bstr, 250)"}},
    {"ReadStringText", [](auto& n, auto& t) { return n.ReadString(&t.text, 250); }, {"ReadString(text, 250)"}},
    {"ReadNumberVariant", [](auto& n, auto& t) { return n.ReadNumber(VT_I4, &t.result, false, 250); },
     {"ReadNumber(?, false, 250)"}},
    {"ReadNumberByte", [](auto& n, auto& t) { return n.ReadNumber(&t.byteValue, false, 250); },
     {"ReadNumber(byte, false, 250)"}},
    {"ReadNumberLong", [](auto& n, auto& t) { return n.ReadNumber(&t.longValue, true, 250); },
     {"ReadNumber(long, true, 250)"}},
    {"ReadNumberDouble", [](auto& n, auto& t) { return n.ReadNumber(&t.doubleValue, true, 250); },
     {"ReadNumber(double, true, 250)"}},
    {"ReadListArray", [](auto& n, auto& t) { return n.ReadList(VT_R8, ",;", &t.readArray, 250); },
     {"ReadList(readArray, 5, \",;\", 250)"}},
    {"ReadListVariant", [](auto& n, auto& t) { return n.ReadList(VT_R8, ",", &t.result, 250); },
     {"ReadList(?, 5, \",\", 250)"}},
    {"ReadListBstrs", [](auto& n, auto& t) { return n.ReadList(t.words, 2, &t.count, ",", 250); },
     {"ReadList(words, 2, count, \",\", 250)"}},
    {"ReadListBytes", [](auto& n, auto& t) { return n.ReadList(t.bytes, 4, &t.count, ",", 250); },
     {"ReadList(bytes, 4, count, \",\", 250)"}},
    {"ReadListLongs", [](auto& n, auto& t) { return n.ReadList(t.longs, 3, &t.count, ",", 250); },
     {"ReadList(longs, 3, count, \",\", 250)"}},
    {"ReadListDoubles", [](auto& n, auto& t) { return n.ReadList(t.doubles, 3, &t.count, ",", 250); },
     {"ReadList(doubles, 3, count, \",\", 250)"}},
    {"ReadIEEEBlockArray", [](auto& n, auto& t) { return n.ReadIEEEBlock(VT_I2, &t.readArray, true, true, 250); },
     {"ReadIEEEBlock(readArray, 1, true, true, 250)"}},
    {"ReadIEEEBlockVariant", [](auto& n, auto& t) { return n.ReadIEEEBlock(VT_R8, &t.result, false, true, 250); },
     {"ReadIEEEBlock(?, 5, false, true, 250)"}},
    {"ReadIEEEBlockBytes",
     [](auto& n, auto& t) { return n.ReadIEEEBlock(t.bytes, 4, &t.count, true, false, 250); },
     {"ReadIEEEBlock(bytes, 4, count, true, false, 250)"}},
    {"ReadIEEEBlockLongs",
     [](auto& n, auto& t) { return n.ReadIEEEBlock(t.longs, 3, &t.count, true, true, 250); },
     {"ReadIEEEBlock(longs, 3, count, true, true, 250)"}},
    {"ReadIEEEBlockDoubles",
     [](auto& n, auto& t) { return n.ReadIEEEBlock(t.doubles, 3, &t.count, true, true, 250); },
     {"ReadIEEEBlock(doubles, 3, count, true, true, 250)"}},
    {"Flush", [](auto& n, auto&) { return n.Flush(false, 250); }, {"Flush(false, 250)"}},
    {"ClearReadBuffer", [](auto& n, auto&) { return n.ClearReadBuffer(250); }, {"ClearReadBuffer(250)"}},
    {"SetBufferSizeRead", [](auto& n, auto&) { return n.SetBufferSize(16, 4096); }, {"SetBufferSize(0, 4096)"}},
    {"SetBufferSizeWrite", [](auto& n, auto&) { return n.SetBufferSize(32, 4096); }, {"SetBufferSize(1, 4096)"}},
    {"SetBufferSizeBoth", [](auto& n, auto&) { return n.SetBufferSize(48, 4096); }, {"SetBufferSize(2, 4096)"}},
    // Refused before any I/O.
    {"SetBufferSizeUnknownMask", [](auto& n, auto&) { return n.SetBufferSize(8, 4096); }, {}, E_INVALIDARG},
    {"SetBufferSizeMaskOfNoBuffer", [](auto& n, auto&) { return n.SetBufferSize(0, 4096); }, {}, E_INVALIDARG},
    {"WriteNumberOfText", [](auto& n, auto&) { return n.WriteNumber(CComVariant("5"), true, 250); }, {}, E_INVALIDARG},
    {"WriteNumberByReference",
     [](auto& n, auto&) {
       CComVariant value = Scalar(VT_I2);
       // The payload is still the number 7, which is no usable address, so the forward has to
       // refuse on the type alone without following the reference. Clearing a VARIANT with
       // VT_BYREF frees nothing, so the destructor leaves the 7 alone too.
       value.vt |= VT_BYREF;
       return n.WriteNumber(value, true, 250);
     },
     {}, E_INVALIDARG},
    {"WriteListOfNoArray", [](auto& n, auto&) { return n.WriteList(Scalar(VT_R8), ",", true, 250); }, {},
     E_INVALIDARG},
    {"WriteIEEEBlockOfNoArray", [](auto& n, auto&) { return n.WriteIEEEBlock("DATA ", Scalar(VT_R8), true, 250); },
     {}, E_INVALIDARG},
    {"ReadListOfBooleans", [](auto& n, auto& t) { return n.ReadList(VT_BOOL, ",", &t.readArray, 250); }, {},
     E_INVALIDARG},
    {"ReadListOf64BitIntegers", [](auto& n, auto& t) { return n.ReadList(VT_I8, ",", &t.result, 250); }, {},
     E_INVALIDARG},
    {"ReadIEEEBlockOfText", [](auto& n, auto& t) { return n.ReadIEEEBlock(VT_BSTR, &t.readArray, true, true, 250); },
     {}, E_INVALIDARG},
    {"ReadIEEEBlockOfBooleans", [](auto& n, auto& t) { return n.ReadIEEEBlock(VT_BOOL, &t.result, true, true, 250); },
     {}, E_INVALIDARG},
    {"ReadListIntoNoVariant", [](auto& n, auto&) { return n.ReadList(VT_R8, ",", static_cast<VARIANT*>(nullptr), 250); },
     {}, E_POINTER},
    {"ReadStatusByteIntoNothing", [](auto& n, auto&) { return n.ReadStatusByte(nullptr); }, {}, E_POINTER},
    {"QueryResponseEnumerationIntoNothing", [](auto& n, auto&) { return n.QueryResponse(EnumReply{nullptr}, 250); },
     {}, E_POINTER},
};

// A driver on the recording session with "MEAS?" pending, inside a method that reads on/off words.
class RecordingNode : public testing::Test {
 protected:
  // Runs once the members below exist, so the addresses handed to the recorder are those of this
  // test's targets. Pushing the command leaves no entry in the log: the Clear case, for example,
  // expects "Clear()" and nothing before it.
  RecordingNode() {
    targets.Name(&driver.recorder.names);
    driver.PushCommand("MEAS?");
  }

  // Declared first because recorder refers into it and context keeps its address. Members are
  // destroyed in reverse order, so the driver outlives both.
  RecordingDriver driver;
  RecordingIoSession& recorder = driver.recorder;
  Targets targets;
  // Makes get_DelayAuto the running method for the whole test. Without it the driver would have no
  // method to name when a reply is not recognized.
  CCallContextGuard context{&driver, &kDelayAutoContext};
};

// RecordingNode already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class NodeForwards : public RecordingNode, public testing::WithParamInterface<ForwardCase> {};

// Each row gets a fresh fixture, so the log holds the calls of that row alone. Comparing the whole
// list checks the arguments, the order and that nothing extra was called.
TEST_P(NodeForwards, ReachTheirSessionOperationAndReturnItsStatus) {
  EXPECT_HR(GetParam().status, GetParam().call(driver, targets));
  EXPECT_EQ(recorder.calls, GetParam().calls);
}

// Uses the row's name in place of an index, so a failing test points straight to its row and keeps
// its name when rows are added.
INSTANTIATE_TEST_SUITE_P(Table, NodeForwards, testing::ValuesIn(kForwards),
                         [](const auto& info) { return std::string(info.param.name); });

// Set for one operation at a time and expected back from the forward unchanged.
constexpr HRESULT kFailure = static_cast<HRESULT>(0x80040777);

struct StepFailureCase {
  const char* name;
  HRESULT (*call)(RecordingDriver& node, Targets& t);
  // The key under which the failure is set in the recorder: the bare operation name, without the
  // arguments that appear in the log.
  const char* failing;  // the operation that fails
  Calls calls;          // what ran, the failing operation last but for restores
};

// A named function because two rows run it, once with the print failing and once with the flush.
HRESULT PrintfVoltCommand(RecordingDriver& node, Targets&) {
  node.PushCommand("VOLT %d");
  return node.PrintfCommand(5);
}
HRESULT PrintfVoltCommandNoPoll(RecordingDriver& node, Targets&) {
  node.PushCommand("VOLT %d");
  return node.PrintfCommandNoPoll(5);
}
HRESULT FormattedReadingQuery(RecordingDriver& node, Targets& t) { return node.FormattedQuery("R?", &t.doubleValue); }
// Passing false selects the longer path, which reads the terminator, clears it for the read and
// then puts it back. With true there would be a single ReadString and nothing to restore.
HRESULT RawRead(RecordingDriver& node, Targets& t) { return node.ReadStringRaw(&t.text, 80, 250, false); }

// The failing operation is itself logged, so each list ends with it. FormattedQuery with a failing
// Flush logs the print and the flush but no ReadNumber. ReadStringRaw is the exception: if
// clearing the terminator fails there is neither a read nor a restore, but if the read fails the
// saved "\n" is still put back, and the caller gets the read's failure and not the status of the
// restore.
const StepFailureCase kStepFailures[] = {
    {"QueryResponseCommandNotWritten", [](auto& n, auto& t) { return n.QueryResponse(&t.doubleValue, 250); },
     "WriteStringNoPoll", kAfterCommand},
    {"QueryResponseReplyNotRead", [](auto& n, auto& t) { return n.QueryResponse(&t.doubleValue, 250); },
     "ReadNumber", AfterCommand("ReadNumber(double, true, 250)")},
    {"PrintfCommandNotPrinted", PrintfVoltCommand, "VPrintf", {"VPrintf(\"VOLT 5\", -2)"}},
    {"PrintfCommandNotFlushed", PrintfVoltCommand, "Flush", {"VPrintf(\"VOLT 5\", -2)", "Flush(true, -2)"}},
    {"PrintfCommandNoPollNotPrinted", PrintfVoltCommandNoPoll, "VPrintfNoPoll", {"VPrintfNoPoll(\"VOLT 5\", -2)"}},
    {"PrintfCommandNoPollNotFlushed", PrintfVoltCommandNoPoll, "Flush",
     {"VPrintfNoPoll(\"VOLT 5\", -2)", "Flush(true, -2)"}},
    {"FormattedQueryNotPrinted", FormattedReadingQuery, "VPrintfNoPoll", {"VPrintfNoPoll(\"R?\", -2)"}},
    {"FormattedQueryNotFlushed", FormattedReadingQuery, "Flush", {"VPrintfNoPoll(\"R?\", -2)", "Flush(true, -2)"}},
    {"FormattedQueryNotRead", FormattedReadingQuery, "ReadNumber",
     {"VPrintfNoPoll(\"R?\", -2)", "Flush(true, -2)", "ReadNumber(double, true, -2)"}},
    {"ReadStringRawTerminatorNotRemoved", RawRead, "SetReadTerminator",
     {"GetReadTerminator()", "SetReadTerminator(\"\")"}},
    {"ReadStringRawRestoresTheTerminatorAfterAFailedRead", RawRead, "ReadString",
     {"GetReadTerminator()", "SetReadTerminator(\"\")", "ReadString(text, 250)", "SetReadTerminator(\"\n\")"}},
};

class NodeStepFailures : public RecordingNode, public testing::WithParamInterface<StepFailureCase> {};

TEST_P(NodeStepFailures, EndTheOperationWithTheFailure) {
  // Must be set before the call, as the recorder looks it up while the operation runs.
  recorder.failures[GetParam().failing] = kFailure;
  EXPECT_HR(kFailure, GetParam().call(driver, targets));
  EXPECT_EQ(recorder.calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Table, NodeStepFailures, testing::ValuesIn(kStepFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The session delivers a SHORT and the caller wants a LONG, so the forward reads into a variable
// of its own and widens it. With the top bit set the value turns negative: 0x8041 is 32833, and
// 32833 - 65536 = -32703. A caller testing status bits must therefore expect the upper half to be
// filled with ones.
TEST_F(RecordingNode, ReadStatusByteSignExtendsTheSixteenBitValue) {
  const struct {
    SHORT statusByte;
    LONG value;
  } cases[] = {{0x41, 0x41}, {static_cast<SHORT>(0x8041), -32703}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    recorder.statusByte = c.statusByte;
    LONG value = 0;
    EXPECT_HR(kStatus, driver.ReadStatusByte(&value));
    EXPECT_EQ(value, c.value);
  }
  // After a failed read the caller's variable keeps what it held, here 9.
  recorder.failures["ReadStatusByte"] = kFailure;
  LONG untouched = 9;
  EXPECT_HR(kFailure, driver.ReadStatusByte(&untouched));
  EXPECT_EQ(untouched, 9);
}

TEST_F(RecordingNode, ReadNumberIntoAVariantGivesADoubleWhateverTypeWasAsked) {
  // 2.5 has a fraction that a conversion to the requested VT_I4 would lose, and it is exact in
  // binary, so it can be compared with ==.
  recorder.number = 2.5;
  CComVariant result("earlier text");  // cleared, so not leaked
  ASSERT_HR(kStatus, driver.ReadNumber(VT_I4, &result, true, 250));
  EXPECT_EQ(result.vt, VT_R8);
  EXPECT_EQ(result.dblVal, 2.5);

  recorder.failures["ReadNumber"] = kFailure;
  EXPECT_HR(kFailure, driver.ReadNumber(VT_R8, &result, true, 250));
  EXPECT_EQ(result.dblVal, 2.5);

  // Both are reset so that the next read succeeds and the log holds that read alone.
  recorder.failures.clear();
  recorder.calls.clear();
  // Here the null result is noticed only after the session has read, so the number is consumed
  // although the caller gets E_POINTER. ReadList into a null VARIANT and ReadStatusByte into null
  // differ: they are refused before any I/O.
  EXPECT_HR(E_POINTER, driver.ReadNumber(VT_R8, nullptr, true, 250));
  EXPECT_EQ(recorder.calls, Calls{"ReadNumber(?, true, 250)"});  // the number was read first
}

TEST_F(RecordingNode, ReadListIntoAVariantHandsOutTheArrayWithItsElementType) {
  CComVariant result;
  ASSERT_HR(kStatus, driver.ReadList(VT_R8, ",", &result, 250));
  // The VARIANT must carry the element type along with VT_ARRAY, because its owner relies on the
  // type to read and to free the array. From here on result owns the array and destroys it when it
  // goes out of scope.
  EXPECT_EQ(result.vt, VT_ARRAY | VT_R8);
  ASSERT_NE(result.parray, nullptr);
  EXPECT_EQ(SafeArrayElementCount(result.parray), 2u);

  // A new CComVariant is VT_EMPTY, and it has to stay so on failure: an array type without a valid
  // array would mislead whoever reads or clears it.
  CComVariant untouched;
  recorder.failures["ReadList"] = kFailure;
  EXPECT_HR(kFailure, driver.ReadList(VT_R8, ",", &untouched, 250));
  EXPECT_EQ(untouched.vt, VT_EMPTY);
}

TEST_F(RecordingNode, WriteNumberOfAVariantTakesTheFormOfItsType) {
  const struct {
    VARTYPE type;
    const char* call;
  } cases[] = {{VT_UI1, "WriteNumber(BYTE 7, true, -2)"},
               {VT_I2, "WriteNumber(short 7, true, -2)"},
               {VT_I4, "WriteNumber(long 7, true, -2)"},
               {VT_R4, "WriteNumber(float 2.500000, true, -2)"},
               {VT_R8, "WriteNumber(double 2.500000, true, -2)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // The integer types start from 7 and the floating types from 2.5, which float and double both
    // hold exactly, so both are logged as 2.500000.
    const CComVariant source = c.type == VT_R4 || c.type == VT_R8 ? CComVariant(2.5) : CComVariant(LONG{7});
    CComVariant value;
    // A real conversion puts the number into the union member that belongs to the type. Scalar
    // would not do here, as it fills only iVal and leaves no sensible float or double.
    ASSERT_HR(S_OK, VariantChangeType(&value, &source, 0, c.type));
    // The loop shares one recorder, so without this each comparison would also see the calls of
    // the earlier types.
    recorder.calls.clear();
    EXPECT_HR(kStatus, driver.WriteNumber(value, true, -2));
    EXPECT_EQ(recorder.calls, Calls{c.call});
  }
}

// The reply is matched against the words after surrounding white space is dropped, so " 0\r\n" is
// found as "0" and gives VARIANT_FALSE. "maybe" matches nothing. "1" would match, but with the
// words withheld it fails in the same way.
TEST_F(RecordingNode, QueryResponseEnumerationReadsAWordOfTheRunningMethod) {
  const struct {
    const char* reply;
    bool hasWords;
    HRESULT status;
    VARIANT_BOOL value;
  } cases[] = {{"ON", true, kStatus, VARIANT_TRUE},
               {" 0\r\n", true, kStatus, VARIANT_FALSE},
               {"maybe", true, kUnexpectedResponse, VARIANT_FALSE},
               {"1", false, kUnexpectedResponse, VARIANT_FALSE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    recorder.reply = c.reply;
    driver.hasSwitchWords = c.hasWords;
    // 5 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the check below proves that the
    // value was written, even where the call fails.
    VARIANT_BOOL value = 5;
    // VARIANT_BOOL is a typedef of short, so a bare pointer would select the overload that reads a
    // number. EnumReply is what asks for a word instead.
    EXPECT_HR(c.status, driver.QueryResponse(EnumReply{&value}, 250));
    EXPECT_EQ(value, c.value);
  }
  // Checked once after the loop, so it describes the last case, the reply "1" with no words
  // available. The text quotes the reply and names the running method from the fixture's context.
  EXPECT_EQ(TakeError().description,
            "Quvelle: Unexpected response from the instrument.\r\n"
            "Method IQuvelleTrigger.DelayAuto received unrecognized string '1'.");

  recorder.failures["ReadString"] = kFailure;  // a reply not read is no unrecognized word
  VARIANT_BOOL value = 5;
  // hasSwitchWords is still false from the last case, so any attempt to look up a word would end
  // in kUnexpectedResponse. Getting kFailure shows that the call stopped at the read.
  EXPECT_HR(kFailure, driver.QueryResponse(EnumReply{&value}, 250));
  // The caller's 5 is replaced although nothing was read, unlike ReadStatusByte, which leaves its
  // output alone on failure.
  EXPECT_EQ(value, VARIANT_FALSE);
  // The loop's error was already taken above, so one found here could only come from the failed
  // read.
  EXPECT_FALSE(TakeError().present);
}

}  // namespace
