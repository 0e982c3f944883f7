/*
 * Traces calls through CMethodTrace into a CTraceWriter, then reads the XML file back and compares
 * its text or has XmlLintComplaints check that it is well-formed. A record takes its inputs when
 * it is constructed and its outputs, result and execution time when it is destroyed, so the tests
 * assign results while the record is in scope and close the writer afterwards. Settings are filled
 * in before Start, which opens the file. Tests that hit a file size limit or die without closing
 * do so in a forked child, and the parent examines the file left behind.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "comrt/error_info.h"
#include "core/method_trace.h"
#include "support/printers.h"
#include "support/temp_folder.h"
#include "support/xml_check.h"

namespace {

const CCallContext kMeasure(GUID_NULL, "IQuvelleMeasureVoltage", "DC");

// The attributes whose values change from run to run, blanked.
std::string Masked(const std::string& text) {
  // Matching up to the next quote is enough, since a quote inside a value is written as &quot;.
  static const std::regex kVarying("(StartTime|Thread|Timestamp|ExecutionTime)=\"[^\"]*\"");
  return std::regex_replace(text, kVarying, "$1=\"*\"");
}

int Count(const std::string& text, const std::string& piece) {
  int count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

// A writer recording into a folder of its own, without a stylesheet folder unless a test makes one.
class TraceWriterTest : public testing::Test {
 protected:
  // An IVIROOTDIR inherited from the shell could add a stylesheet line to the header and break the
  // tests that compare the whole file.
  void SetUp() override {
    ASSERT_FALSE(folder.Path().empty());
    ::unsetenv("IVIROOTDIR");
    writer.m_settings.trace = true;
    writer.m_settings.traceName = folder / "trace";
  }
  // The environment belongs to the process, so the value set by TraceStylesheets would otherwise
  // reach later tests.
  void TearDown() override { ::unsetenv("IVIROOTDIR"); }

  // S_OK does not mean that a file is open: with trace off, Start also succeeds and the state
  // stays closed.
  HRESULT Start() { return writer.Start("Quvelle", "VANTORIX"); }
  // One call of IQuvelleMeasureVoltage::DC that returns result.
  void Measure(HRESULT result = S_OK, double reading = 3.3) {
    // hr and val must be declared before the trace. Locals are destroyed in reverse order, so the
    // trace's destructor can still read both through the pointers it was given, and it finds the
    // values assigned after its construction.
    HRESULT hr = S_OK;
    double val = 0;
    const CTraceParameter parameters[] = {{"Range", 10.0}, {"Resolution", 0.001}, {"val", &val}};
    CMethodTrace trace(&writer, kMeasure, &hr, parameters);
    val = reading;
    hr = result;
  }
  // Shows only what has reached the disk. Records the writer still buffers are absent until a
  // flush or the close.
  std::string File() { return ReadWholeFile(writer.GetFilePath()); }

  // Declared before the writer so that it is destroyed after it: the writer finishes its file
  // while the folder object still exists.
  TempFolder folder;
  CTraceWriter writer;
};

TEST_F(TraceWriterTest, OneCallFileHasTheLexicalForm) {
  ASSERT_HR(Start(), S_OK);
  EXPECT_EQ(writer.GetFilePath(), folder / "trace.xml");
  Measure();
  writer.RequestClose();
  writer.CloseFileIfRequested();
  EXPECT_EQ(writer.GetState(), TraceStateClosed);
  EXPECT_EQ(Masked(File()),
            "<?xml version=\"1.0\"?>\r\n"
            "<TraceRecords>\r\n"
            "\t<Method Name=\"DC\" Interface=\"IQuvelleMeasureVoltage\" StartTime=\"*\" Thread=\"*\" Timestamp=\"*\">\r\n"
            "\t\t<Parameter Name=\"Range\" Direction=\"In\" Value=\"10\" DataType=\"Double\"/>\r\n"
            "\t\t<Parameter Name=\"Resolution\" Direction=\"In\" Value=\"0.001\" DataType=\"Double\"/>\r\n"
            "\t\t<Parameter Name=\"val\" Direction=\"Out\" Value=\"3.3\" DataType=\"Double\"/>\r\n"
            "\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
            "\t\t<Execution ExecutionTime=\"*\"/>\r\n"
            "\t</Method>\r\n"
            "</TraceRecords>\r\n");
  // The masked comparison hides these attributes, so their form is checked here on the unmasked
  // text.
  EXPECT_TRUE(std::regex_search(File(), std::regex("StartTime=\"[0-9]+:[0-9]+:[0-9]+:[0-9]+\" Thread=\"[0-9]+\" "
                                                   "Timestamp=\"[0-9]+\"")));
  // The same form as printf's %e: one digit, six decimals and an exponent of two digits.
  EXPECT_TRUE(std::regex_search(File(), std::regex("ExecutionTime=\"[0-9]\\.[0-9]{6}e[-+][0-9]{2}\"")));
}

// Milliseconds since midnight of the local time now.
int64_t LocalMillisecondOfDay() {
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  ::localtime_r(&now.tv_sec, &local);
  // 01:02:03.250 gives ((1 * 60 + 2) * 60 + 3) * 1000 + 250 = 3723250.
  return ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * int64_t{1000} + now.tv_nsec / 1000000;
}

// The local time of a record follows the clocks within a second and from one second to the next.
TEST_F(TraceWriterTest, StartTimeIsTheLocalTimeOfTheCall) {
  ASSERT_HR(Start(), S_OK);
  std::vector<std::pair<int64_t, int64_t>> bounds;  // the local time before and after each call
  for (int call = 0; call < 3; ++call) {
    // Spins until the second changes, so the third record certainly falls in a later second than
    // the second one's start, and a writer that kept an old second would be caught.
    if (call == 2)  // into the next second
      for (const int64_t second = LocalMillisecondOfDay() / 1000; LocalMillisecondOfDay() / 1000 == second;) {
      }
    const int64_t before = LocalMillisecondOfDay();
    Measure();
    bounds.emplace_back(before, LocalMillisecondOfDay());
  }
  writer.CloseFile();
  const std::string file = File();
  const std::regex startTime("StartTime=\"([0-9]+):([0-9]+):([0-9]+):([0-9]+)\"");
  // Records stand in the file in call order, so the nth StartTime belongs to the nth pair of
  // bounds.
  auto match = std::sregex_iterator(file.begin(), file.end(), startTime);
  for (const auto& [before, after] : bounds) {
    ASSERT_NE(match, std::sregex_iterator());
    const int64_t written = ((std::stoll((*match)[1]) * 60 + std::stoll((*match)[2])) * 60 + std::stoll((*match)[3])) * 1000 +
                            std::stoll((*match)[4]);
    // The pattern accepts any number of digits, so the ranges of milliseconds and seconds need
    // checks of their own.
    EXPECT_LT(std::stoll((*match)[4]), 1000);
    EXPECT_LT(std::stoll((*match)[3]), 60);
    // Across midnight the count restarts, for example from 86399999 to 5, and the bounds would no
    // longer enclose anything.
    if (after >= before) {  // not across midnight
      // One millisecond of slack on either side, because the record and the test read the clock
      // separately and both give whole milliseconds.
      EXPECT_GE(written, before - 1);
      EXPECT_LE(written, after + 1);
    }
    ++match;
  }
}

// The file is a complete document as soon as Start returns, and closing it without records changes
// nothing.
TEST_F(TraceWriterTest, AFileWithoutRecordsIsAnEmptyRoot) {
  ASSERT_HR(Start(), S_OK);
  EXPECT_EQ(File(), "<?xml version=\"1.0\"?>\r\n<TraceRecords/>\r\n");
  writer.CloseFile();
  EXPECT_EQ(File(), "<?xml version=\"1.0\"?>\r\n<TraceRecords/>\r\n");
}

struct ValueCase {
  const char* name;
  std::string value;
  const char* written;  // the attribute text in the file
};

// Line breaks and tabs become character references because an XML parser would turn the raw
// characters into blanks inside an attribute. XML 1.0 forbids most control characters even as
// references, so 0x01 is written as the visible symbol U+2401 and the null character as U+2400;
// 0x7F is allowed and stays. Bytes from 0x80 up become the code point of the same number, so 0xB5
// gives &#xB5;. The apostrophe can stay, since values stand in double quotes.
const ValueCase kValues[] = {
    {"Plain", "DC 10", "DC 10"},
    {"MarkupAndQuote", "a&b<c>\"d\"'e", "a&amp;b&lt;c&gt;&quot;d&quot;'e"},
    {"CDataEnd", "x]]>y", "x]]&gt;y"},
    {"LineBreaksAndTab", "a\r\nb\tc", "a&#13;&#10;b&#9;c"},
    {"ControlCharacters", std::string("\x01\x1b\x7f", 3) + std::string(1, '\0'), "&#x2401;&#x241B;\x7f&#x2400;"},
    {"BytesAbove7F", "\xB5V \xE9\xFF", "&#xB5;V &#xE9;&#xFF;"},
};

class TraceValues : public TraceWriterTest, public testing::WithParamInterface<ValueCase> {};

// Whatever a string holds, the file stays well-formed and the value reads back.
TEST_P(TraceValues, StringInputIsEscapedAndTheFileWellFormed) {
  ASSERT_HR(Start(), S_OK);
  {
    // The null character in one of the cases has to survive into the BSTR, so the text is passed
    // as a std::string with its length and not as a C string.
    CComBSTR text(GetParam().value);
    HRESULT hr = S_OK;
    // Passing the BSTR itself makes an input parameter; passing its address would make an output.
    const CTraceParameter parameters[] = {{"Data", static_cast<BSTR>(text)}};
    CMethodTrace trace(&writer, kMeasure, &hr, parameters);
  }
  writer.CloseFile();
  // The search includes the opening quote and the attribute that follows, so a value with anything
  // extra before or after it does not match.
  EXPECT_NE(File().find(std::string("Value=\"") + GetParam().written + "\" DataType=\"String\""), std::string::npos)
      << File();
  EXPECT_EQ(XmlLintComplaints(writer.GetFilePath()), "");
}

INSTANTIATE_TEST_SUITE_P(Table, TraceValues, testing::ValuesIn(kValues),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TraceWriterTest, OutputsOfEveryKindAreReadWhenTheRecordEnds) {
  ASSERT_HR(Start(), S_OK);
  {
    HRESULT hr = S_OK;
    LONG number = 0;
    LONGLONG count = 0;
    VARIANT_BOOL flag = VARIANT_FALSE;
    BSTR text = nullptr;
    IUnknown* object = nullptr;
    SAFEARRAY* empty = nullptr;
    // Values become inputs and addresses become outputs. Each type also selects its DataType text,
    // which is why the 5 is cast to LONG.
    const CTraceParameter parameters[] = {{"Function", static_cast<LONG>(5)}, {"Auto", VARIANT_TRUE},
                                          {"Code", &number},                  {"Count", &count},
                                          {"Flag", &flag},                    {"Message", &text},
                                          {"Session", &object},               {"Block", &empty}};
    CMethodTrace trace(&writer, kMeasure, &hr, parameters);
    number = -7;
    // Wider than 32 bits, so a cut to LONG would show; in decimal it is 1250999896491.
    count = 0x123456789AB;
    flag = VARIANT_TRUE;
    text = SysAllocString(u"No error.");
    // A success code other than S_OK is written as it is, 0x00000001.
    hr = S_FALSE;
    SysFreeString(text);  // the record reads the variable only when it ends: here, after the free
    text = nullptr;
  }
  writer.CloseFile();
  const std::string file = File();
  // The interface pointer is null and still written as the fixed text (interface). A null array
  // gives NumDims 0 with neither DimSizes nor DataType.
  for (const char* expected : {"Name=\"Function\" Direction=\"In\" Value=\"5\" DataType=\"Int32\"/>",
                               "Name=\"Auto\" Direction=\"In\" Value=\"true\" DataType=\"Boolean\"/>",
                               "Name=\"Code\" Direction=\"Out\" Value=\"-7\" DataType=\"Int32\"/>",
                               "Name=\"Count\" Direction=\"Out\" Value=\"1250999896491\" DataType=\"Int64\"/>",
                               "Name=\"Flag\" Direction=\"Out\" Value=\"true\" DataType=\"Boolean\"/>",
                               "Name=\"Message\" Direction=\"Out\" Value=\"\" DataType=\"String\"/>",
                               "Name=\"Session\" Direction=\"Out\" Value=\"(interface)\" DataType=\"IUnknown\"/>",
                               "Name=\"Block\" Direction=\"Out\" NumDims=\"0\"/>", "<HRESULT Value=\"0x00000001\"/>"})
    EXPECT_NE(file.find(expected), std::string::npos) << expected << "\n" << file;
  // Inputs come before outputs.
  EXPECT_LT(file.find("Name=\"Auto\""), file.find("Name=\"Code\""));
}

// The fixed part of a method's record is made once; a nested call of the same method with other parameters
// must not lend its names to the outer record.
TEST_F(TraceWriterTest, NestedCallOfTheSameMethodWithOtherParameters) {
  ASSERT_HR(Start(), S_OK);
  {
    HRESULT hr = S_OK;
    double outer = 0;
    const CTraceParameter outerParameters[] = {{"Range", 10.0}, {"val", &outer}};
    CMethodTrace trace(&writer, kMeasure, &hr, outerParameters);
    {
      HRESULT nestedResult = S_OK;
      LONG inner = 0;
      const CTraceParameter innerParameters[] = {{"Code", &inner}};
      // Uses the same context as the outer record, which is still open, but with one output in
      // place of an input and an output.
      CMethodTrace nested(&writer, kMeasure, &nestedResult, innerParameters);
      inner = 7;
    }
    outer = 2.5;
  }
  writer.CloseFile();
  const std::string file = File();
  // The first and last pieces span two lines to pin down the order: the nested Method starts right
  // after the outer inputs, and the outer output follows right after its end. Each level also
  // indents by one more tab.
  for (const char* expected : {"\t\t<Parameter Name=\"Range\" Direction=\"In\" Value=\"10\" DataType=\"Double\"/>\r\n"
                               "\t\t<Method Name=\"DC\"",
                               "\t\t\t<Parameter Name=\"Code\" Direction=\"Out\" Value=\"7\" DataType=\"Int32\"/>\r\n",
                               "\t\t</Method>\r\n"
                               "\t\t<Parameter Name=\"val\" Direction=\"Out\" Value=\"2.5\" DataType=\"Double\"/>\r\n"})
    EXPECT_NE(file.find(expected), std::string::npos) << expected << "\n" << file;
  EXPECT_EQ(XmlLintComplaints(writer.GetFilePath()), "");
}

struct ArrayCase {
  const char* name;
  bool traceArray;
  int elements;  // Element children expected
};

// The array has 20 elements and the limit keeps its default of 10, so ten are written when
// traceArray is on.
const ArrayCase kArrays[] = {{"ElementsUpToTheLimit", true, 10}, {"NoElementsWithTraceArrayOff", false, 0}};

class TraceArrays : public TraceWriterTest, public testing::WithParamInterface<ArrayCase> {};

TEST_P(TraceArrays, ByteArrayOutput) {
  writer.m_settings.traceArray = GetParam().traceArray;
  ASSERT_HR(Start(), S_OK);
  // Still null when the record starts. The trace gets the variable's address and finds the array
  // created later.
  SAFEARRAY* bytes = nullptr;
  {
    HRESULT hr = S_OK;
    const CTraceParameter parameters[] = {{"val", &bytes}};
    CMethodTrace trace(&writer, kMeasure, &hr, parameters);
    bytes = SafeArrayCreateVector(VT_UI1, 0, 20);
    for (LONG i = 0; i < 20; ++i) {
      const BYTE value = static_cast<BYTE>(200 + i);
      SafeArrayPutElement(bytes, &i, &value);
    }
  }
  // Only after the record has ended, since its destructor reads the elements.
  SafeArrayDestroy(bytes);
  writer.CloseFile();
  const std::string file = File();
  // Expected in both cases: traceArray governs the elements, while dimensions and type are written
  // regardless.
  EXPECT_NE(file.find("Name=\"val\" Direction=\"Out\" NumDims=\"1\" DimSizes=\"20\" DataType=\"Byte[]\""),
            std::string::npos)
      << file;
  EXPECT_EQ(Count(file, "<Element "), GetParam().elements);
  // 209 is the tenth element, 200 + 9, and so the last one within the limit. Comparing two truth
  // values also demands that it be absent when no elements are written.
  EXPECT_EQ(file.find("\t\t\t<Element Value=\"209\" DataType=\"Byte\"/>\r\n") != std::string::npos,
            GetParam().elements > 0);
  EXPECT_EQ(XmlLintComplaints(writer.GetFilePath()), "");
}

INSTANTIATE_TEST_SUITE_P(Table, TraceArrays, testing::ValuesIn(kArrays),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TraceWriterTest, FailureWritesTheErrorTextAndLeavesTheErrorObject) {
  ASSERT_HR(Start(), S_OK);
  {
    HRESULT hr = S_OK;
    CMethodTrace trace(&writer, kMeasure, &hr, {});
    // The error object is set while the record is open, so the record's end finds both the failed
    // hr and its text.
    hr = SetErrorObject(MakeHResult(0x80047058u), GUID_NULL, nullptr, "Quvelle: Null pointer \"x\" & more.");
  }
  // Taken after the record has ended: if the record had consumed the error object while reading
  // its text, the caller would find no description here.
  const std::string description = TakeErrorInfoDescription();
  EXPECT_EQ(description, "Quvelle: Null pointer \"x\" & more.");
  Measure();  // a success writes no message
  writer.CloseFile();
  EXPECT_NE(File().find("<HRESULT Value=\"0x80047058\" Message=\"Quvelle: Null pointer &quot;x&quot; &amp; more.\"/>"),
            std::string::npos);
  EXPECT_EQ(Count(File(), "Message="), 1);
}

TEST_F(TraceWriterTest, NothingIsWrittenWhileNotRecording) {
  // Turning the trace off is not an error: Start returns S_OK, creates no file, and traced calls
  // go through without effect.
  writer.m_settings.trace = false;
  ASSERT_HR(Start(), S_OK);
  EXPECT_EQ(writer.GetState(), TraceStateClosed);
  Measure();
  EXPECT_FALSE(std::filesystem::exists(folder / "trace.xml"));
}

TEST_F(TraceWriterTest, SizeLimitStopsRecordingAndTheFileStaysWellFormed) {
  // The limit is applied after a record is written, so even a limit of 0 lets the first record
  // through whole. The next two calls are dropped, which leaves a count of 1.
  writer.m_settings.traceSizeMax = 0;
  ASSERT_HR(Start(), S_OK);
  Measure();
  EXPECT_EQ(writer.GetState(), TraceStateFull);
  Measure();
  Measure();
  // A full file is closed like a recording one and must still end as a whole document.
  writer.RequestClose();
  writer.CloseFileIfRequested();
  EXPECT_EQ(Count(File(), "<Method "), 1);
  EXPECT_EQ(XmlLintComplaints(writer.GetFilePath()), "");
}

class TraceSizeLimit : public TraceWriterTest, public testing::WithParamInterface<LONG> {};

// Whatever the save interval, the file outgrows TraceSizeMax by one record at most.
TEST_P(TraceSizeLimit, SizeIsCheckedAtEveryRecord) {
  writer.m_settings.traceSizeMax = 10000;
  writer.m_settings.traceSaveInterval = GetParam();
  ASSERT_HR(Start(), S_OK);
  Measure();
  const size_t record = File().size();  // no more than one record and the header: the first one is flushed
  // Far more than 10000 bytes of records, so the limit is certain to be reached at each save
  // interval.
  for (int i = 0; i < 2000; ++i) Measure();
  EXPECT_EQ(writer.GetState(), TraceStateFull);
  writer.CloseFile();
  // The lower bound shows that recording went on until the limit was passed and did not stop short
  // of it.
  EXPECT_GT(File().size(), 10000u);
  EXPECT_LE(File().size(), 10000u + record);
  EXPECT_EQ(XmlLintComplaints(writer.GetFilePath()), "");
}

INSTANTIATE_TEST_SUITE_P(SaveIntervals, TraceSizeLimit, testing::Values(0, 1, 60),
                         [](const auto& info) { return "Minutes" + std::to_string(info.param); });

struct FullDiskCase {
  const char* name;
  LONG saveInterval;
  rlim_t sizeLimit;  // the largest file the process may write
  int records;       // written before Close
};

// The file stops growing at a record (every record flushed), at a full write buffer, at Close, and before
// its header.
const FullDiskCase kFullDisks[] = {
    {"AtAFlushedRecord", 0, 3000, 50},
    {"AtAFullWriteBuffer", 60, 100000, 1000},
    {"AtClose", 60, 3000, 50},
    {"BeforeTheHeader", 0, 10, 0},
};

class TraceFullDisk : public TraceWriterTest, public testing::WithParamInterface<FullDiskCase> {};

// A write the file system refuses leaves the file a whole document up to its last record that was written
// whole, and ends the file; the traced calls go on. A file that cannot take even its header is not made.
TEST_P(TraceFullDisk, FailedWriteLeavesAWellFormedFileAndEndsIt) {
  writer.m_settings.traceSaveInterval = GetParam().saveInterval;
  // Far above what the records need, so only the file system's limit can stop the file.
  writer.m_settings.traceSizeMax = 1 << 30;
  // A row with no records stands for the case where Start itself must fail.
  const bool headerFits = GetParam().records > 0;
  // A lowered hard limit cannot normally be raised again and holds for the whole process, so it
  // would spoil every later test if it were set here.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The limit in a child of its own; ignoring the signal makes the write fail with EFBIG.
    const rlimit limit = {GetParam().sizeLimit, GetParam().sizeLimit};
    ::signal(SIGXFSZ, SIG_IGN);
    // Assertions in the child would not reach the parent's test result, so each step that can fail
    // has an exit code of its own. _exit also skips destructors and the copied stdio buffers.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
    const HRESULT started = Start();
    // The system error is packed into an HRESULT: 0x80070000 with EFBIG in its low bits.
    if (!headerFits) ::_exit(started == MakeHResult(0x80070000u | EFBIG) ? 0 : 11);
    if (started != S_OK) ::_exit(12);
    // No call's outcome is checked, because Measure must simply carry on once the file has ended.
    for (int i = 0; i < GetParam().records; ++i) Measure(S_OK, i);
    writer.RequestClose();
    writer.CloseFileIfRequested();
    ::_exit(writer.GetState() == TraceStateClosed ? 0 : 13);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // False if a signal killed the child, in which case the exit status would mean nothing.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string path = folder / "trace.xml";
  if (!headerFits) {
    // Start must remove the file it could not give a header, not leave an empty or cut one.
    EXPECT_FALSE(std::filesystem::exists(path));
    return;
  }
  EXPECT_EQ(XmlLintComplaints(path), "");
  EXPECT_LE(std::filesystem::file_size(path), GetParam().sizeLimit);
  EXPECT_GE(Count(ReadWholeFile(path), "<Method "), 1);
  // Fewer records than were traced proves that the limit was really met; otherwise the test would
  // pass without a failed write.
  EXPECT_LT(Count(ReadWholeFile(path), "<Method "), GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(Table, TraceFullDisk, testing::ValuesIn(kFullDisks),
                         [](const auto& info) { return std::string(info.param.name); });

struct CrashCase {
  const char* name;
  LONG saveInterval;
  int records;      // written before the crash
  // A range, because the number of records that reach the disk through full buffers depends on
  // their length. The two small cases use equal bounds and so demand an exact count.
  int minimumKept;  // records the file must hold
  int maximumKept;
};

// A minute between flushes keeps what the first record's flush wrote and what filled whole write buffers.
const CrashCase kCrashes[] = {
    {"FlushOfTheFirstRecordOnly", 1, 3, 1, 1},
    {"FlushAfterEveryRecord", 0, 3, 3, 3},
    {"FullBuffersWithoutFlush", 1, 2000, 1000, 2000},
};

class TraceCrash : public TraceWriterTest, public testing::WithParamInterface<CrashCase> {};

TEST_P(TraceCrash, CallerDyingBetweenFlushesLeavesAWellFormedFile) {
  writer.m_settings.traceSaveInterval = GetParam().saveInterval;
  writer.m_settings.traceSizeMax = 1 << 30;
  // Started before the fork, so the child inherits the open file and the parent knows its path
  // without being told.
  ASSERT_HR(Start(), S_OK);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < GetParam().records; ++i) Measure(S_OK, i);
    ::_exit(0);  // no close, no destructor
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Checked while the parent's own writer is still open, so nothing has closed the file. The end
  // of the root element must have been on disk when the child died.
  EXPECT_EQ(XmlLintComplaints(writer.GetFilePath()), "");
  const int kept = Count(File(), "<Method ");
  EXPECT_GE(kept, GetParam().minimumKept);
  EXPECT_LE(kept, GetParam().maximumKept);
}

INSTANTIATE_TEST_SUITE_P(Table, TraceCrash, testing::ValuesIn(kCrashes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TraceWriterTest, ReleasedWithoutCloseLeavesAWellFormedFile) {
  std::string path;
  {
    // A writer of its own, since the fixture's writer is destroyed only after the test body and
    // could not be checked here.
    CTraceWriter other;
    other.m_settings = writer.m_settings;
    ASSERT_HR(other.Start("Quvelle", "VANTORIX"), S_OK);
    HRESULT hr = S_OK;
    // Declared after the writer and so destroyed before it: the record is completed first, then
    // the writer's destructor finishes the file.
    CMethodTrace record(&other, kMeasure, &hr, {});
    path = other.GetFilePath();
  }
  EXPECT_EQ(XmlLintComplaints(path), "");
  EXPECT_EQ(Count(ReadWholeFile(path), "<Method "), 1);
}

TEST_F(TraceWriterTest, NewFileClosesTheOpenOneAndTraceOffClosesIt) {
  ASSERT_HR(Start(), S_OK);
  Measure();
  const std::string first = writer.GetFilePath();
  ASSERT_HR(Start(), S_OK);  // without Close
  // trace.xml is taken by the first file, and numbering goes on with 2.
  EXPECT_EQ(writer.GetFilePath(), folder / "trace_2.xml");
  EXPECT_EQ(XmlLintComplaints(first), "");
  EXPECT_EQ(Count(ReadWholeFile(first), "<Method "), 1);
  // The setting alone closes nothing in this test; the following Start acts on it and finishes
  // trace_2.xml.
  writer.m_settings.trace = false;
  ASSERT_HR(Start(), S_OK);
  EXPECT_EQ(writer.GetState(), TraceStateClosed);
  EXPECT_EQ(XmlLintComplaints(folder / "trace_2.xml"), "");
}

TEST_F(TraceWriterTest, OpenNewFileWhileRecordingIsRefused) {
  ASSERT_HR(Start(), S_OK);
  // Start closes an open file first, but a direct call of OpenNewFile while recording is refused.
  EXPECT_HR(E_UNEXPECTED, writer.OpenNewFile());
}

struct NameCase {
  const char* name;
  std::string traceName;  // relative names land in the test's folder, the current directory
  std::string file;
};

const NameCase kNames[] = {
    {"NoExtensionGetsXml", "run1", "run1.xml"},
    {"OtherExtensionKept", "run1.log", "run1.log"},
    {"XmlInAnyCaseKept", "run1.XML", "run1.XML"},
    {"RelativeFolder", "sub/run1", "sub/run1.xml"},
};

class TraceNames : public TraceWriterTest, public testing::WithParamInterface<NameCase> {};

TEST_P(TraceNames, FileLandsInTheCurrentDirectory) {
  // The current directory is shared by the whole process, so it is remembered here and put back
  // below.
  const std::string previous = std::filesystem::current_path();
  // Made beforehand because the writer does not create missing folders;
  // FileThatCannotBeCreatedFailsWithTheSystemError relies on that.
  std::filesystem::create_directory(folder / "sub");
  std::filesystem::current_path(folder.Path());
  writer.m_settings.traceName = GetParam().traceName;
  const HRESULT hr = Start();
  // Restored before the assertion, which would leave the function on failure and strand later
  // tests in the temporary folder.
  std::filesystem::current_path(previous);
  ASSERT_HR(S_OK, hr);
  // The name was relative, yet the path reported is the full one, so it remains usable after the
  // directory has changed back.
  EXPECT_EQ(writer.GetFilePath(), folder / GetParam().file);
  EXPECT_TRUE(std::filesystem::exists(folder / GetParam().file));
}

INSTANTIATE_TEST_SUITE_P(Table, TraceNames, testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TraceWriterTest, GeneratedNameCarriesIdentifierAndTimeAndNeverReplacesAFile) {
  const std::string previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  // An empty name makes the writer generate one from the identifier and the local time.
  writer.m_settings.traceName.clear();
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    EXPECT_HR(S_OK, Start());
    paths.push_back(writer.GetFilePath());
  }
  writer.CloseFile();
  std::filesystem::current_path(previous);
  // The time goes down to seconds, so Starts within the same second collide and get _2 or _3. The
  // suffix is optional because the second may change between two of them.
  const std::regex generated(folder.Path() + "/Quvelle_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}(_[23])?\\.xml");
  for (const std::string& path : paths) {
    EXPECT_TRUE(std::regex_match(path, generated)) << path;
    EXPECT_EQ(XmlLintComplaints(path), "");
  }
  EXPECT_NE(paths[0], paths[1]);
  EXPECT_NE(paths[1], paths[2]);
}

TEST_F(TraceWriterTest, AnExistingFileOrLinkIsNeverOpened) {
  const std::string target = folder / "precious.txt";
  std::ofstream(target) << "keep me";
  // Opening trace.xml would follow the link and write into precious.txt. A link therefore counts
  // as a taken name, as does the ordinary file trace_2.xml.
  std::filesystem::create_symlink(target, folder / "trace.xml");
  std::ofstream(folder / "trace_2.xml") << "keep me too";
  ASSERT_HR(Start(), S_OK);
  EXPECT_EQ(writer.GetFilePath(), folder / "trace_3.xml");
  EXPECT_EQ(ReadWholeFile(target), "keep me");
  EXPECT_EQ(ReadWholeFile(folder / "trace_2.xml"), "keep me too");
}

// However many names are taken, the next free one is found, and no file is touched.
TEST_F(TraceWriterTest, ManyTakenNamesGetTheNextNumber) {
  std::ofstream(folder / "trace.xml") << "kept";
  // Each temporary stream creates an empty file and closes it at once, so 1499 files do not stay
  // open together. With trace.xml, the names up to 1500 are taken.
  for (int number = 2; number <= 1500; ++number) std::ofstream(folder / ("trace_" + std::to_string(number) + ".xml"));
  ASSERT_HR(Start(), S_OK);
  EXPECT_EQ(writer.GetFilePath(), folder / "trace_1501.xml");
  EXPECT_EQ(ReadWholeFile(folder / "trace.xml"), "kept");
  EXPECT_EQ(ReadWholeFile(folder / "trace_1500.xml"), "");
}

TEST_F(TraceWriterTest, FileThatCannotBeCreatedFailsWithTheSystemError) {
  writer.m_settings.traceName = folder / "missing/trace";
  // The folder does not exist, so the open fails with ENOENT, which is 2, and the result is
  // 0x80070002.
  EXPECT_HR(MakeHResult(0x80070000u | ENOENT), Start());
  EXPECT_EQ(writer.GetState(), TraceStateClosed);
  // The description names the file actually tried, with the extension that was added to the
  // setting.
  EXPECT_NE(TakeErrorInfoDescription().find("missing/trace.xml"), std::string::npos);
}

struct StylesheetCase {
  const char* name;
  const char* companyFolder;  // made under <root>/Components; "" for none
  const char* transform;      // TraceTransform
  const char* file;           // the stylesheet made, relative to the root; "" for none
  const char* reference;      // the expected href after "file://<root>/", "" for no stylesheet line
};

// The company's folder and the framework's folder are both searched. In the reference the path is
// percent-encoded, so a"b c.xslt becomes a%22b%20c.xslt. With a folder but no stylesheet in it,
// the header line is left out.
const StylesheetCase kStylesheets[] = {
    {"CompanyFolder", "VANTORIX", "", "Components/VANTORIX/trace.xslt", "Components/VANTORIX/trace.xslt"},
    {"FrameworkFolderWhenTheCompanyHasNone", "Tessaline", "", "Components/Tessaline/trace.xslt",
     "Components/Tessaline/trace.xslt"},
    {"BareNameGetsXslt", "VANTORIX", "mine", "Components/VANTORIX/mine.xslt", "Components/VANTORIX/mine.xslt"},
    {"QuoteAndBlankInThePath", "VANTORIX", "a\"b c.xslt", "Components/VANTORIX/a\"b c.xslt",
     "Components/VANTORIX/a%22b%20c.xslt"},
    {"NoStylesheetNoLine", "VANTORIX", "", "", ""},
};

class TraceStylesheets : public TraceWriterTest, public testing::WithParamInterface<StylesheetCase> {};

TEST_P(TraceStylesheets, ReferenceNamesTheStylesheetThatExists) {
  const std::string root = folder / "ivi";
  // The folder is made even for the row without a stylesheet, so that row shows that a folder
  // alone is not enough.
  std::filesystem::create_directories(root + "/Components/" + GetParam().companyFolder);
  if (*GetParam().file) std::ofstream(root + "/" + GetParam().file) << "<x/>";
  ::setenv("IVIROOTDIR", root.c_str(), 1);
  // Both the environment variable and this setting must be in place before Start, which writes the
  // header.
  writer.m_settings.traceTransform = GetParam().transform;
  ASSERT_HR(Start(), S_OK);
  writer.CloseFile();
  // The root is inserted as it is, without percent-encoding, so the comparison needs a temporary
  // path free of characters that would be encoded.
  const std::string line = *GetParam().reference ? "<?xml-stylesheet type=\"text/xsl\" href=\"file://" + root + "/" +
                                                       GetParam().reference + "\"?>\r\n"
                                                 : "";
  EXPECT_EQ(File(), "<?xml version=\"1.0\"?>\r\n" + line + "<TraceRecords/>\r\n");
  EXPECT_EQ(XmlLintComplaints(writer.GetFilePath()), "");
}

INSTANTIATE_TEST_SUITE_P(Table, TraceStylesheets, testing::ValuesIn(kStylesheets),
                         [](const auto& info) { return std::string(info.param.name); });

// TraceArrays leaves the element limit at its default and counts on the ten checked here.
TEST(TraceSettings, DefaultsAreAMegabyteTenElementsAndAMinute) {
  const CTraceWriter::Settings settings;
  EXPECT_FALSE(settings.trace);
  EXPECT_EQ(settings.traceSizeMax, 1000000);
  EXPECT_FALSE(settings.traceArray);
  EXPECT_EQ(settings.traceArraySizeMax, 10);
  EXPECT_EQ(settings.traceSaveInterval, 1);
}

}  // namespace
