// Method traces of the driver through its COM interfaces: the file of a scripted session, nested calls,
// the listeners, and the trace's part in Initialize and Close.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "com_client/driver_fixture.h"
#include "recording_trace_listener.h"
#include "support/temp_folder.h"
#include "support/xml_check.h"

namespace {

// The Name attributes of the Method elements at one nesting level (1: top level), in file order.
std::vector<std::string> MethodNames(const std::string& file, int level) {
  // The level is read from the indentation: exactly that many tabs must stand between the line's
  // start and the tag, so level 1 does not match nested methods. The name is the second group, the
  // first being the line start.
  const std::regex method("(^|\n)" + std::string(static_cast<size_t>(level), '\t') + "<Method Name=\"([^\"]*)\"");
  std::vector<std::string> names;
  for (auto match = std::sregex_iterator(file.begin(), file.end(), method); match != std::sregex_iterator(); ++match)
    names.push_back((*match)[2]);
  return names;
}

// The top-level Method elements of a file, each from its "<" to its CR LF.
std::vector<std::string> TopLevelRecords(const std::string& file) {
  std::vector<std::string> records;
  // One tab after the line feed, both here and in the closing tag below, keeps nested methods and
  // their ends from matching.
  for (size_t start = file.find("\n\t<Method "); start != std::string::npos; start = file.find("\n\t<Method ", start + 1)) {
    const size_t end = file.find("\n\t</Method>\r\n", start);
    const size_t empty = file.find("/>\r\n", start);
    // 13 and 4 are the lengths of the two end marks, so last points just behind the CR LF. The cut
    // begins at start + 2, behind the line feed and the tab.
    const size_t last = end != std::string::npos ? end + 13 : empty + 4;
    records.push_back(file.substr(start + 2, last - start - 2));
  }
  return records;
}

// Adds a temporary folder for the trace files to the fixture's driver, with helpers that build the
// options and read a file back.
class TraceTest : public DriverTest {
 protected:
  void SetUp() override {
    ::unsetenv("IVIROOTDIR");
    DriverTest::SetUp();
    // The list is static and would still hold the events of an earlier test.
    RecordingTraceListener::received.clear();
  }
  // The trace name has no extension: the driver turns "session" into session.xml, and into
  // session_2.xml for the next file in the same folder. A non-empty extra has to bring its own
  // leading comma.
  std::string TraceOptions(const std::string& extra = "") const {
    return "Simulate=true,DriverSetup=Trace=true,TraceName=" + (folder / "session") + extra;
  }
  std::string File(const char* name = "session.xml") const { return ReadWholeFile(folder / name); }

  TempFolder folder;
};

// Makes calls of many shapes (interface outputs, numbers, an enumeration, an array, failures,
// nested calls), then reads the finished file three ways: the names at level 1, the names at level
// 2, and fragments with exact parameters and statuses.
TEST_F(TraceTest, ScriptedSessionRecordsEveryCallInOrder) {
  ASSERT_HR(S_OK, Initialize(TraceOptions().c_str()));
  CComPtr<IQuvelleConfigure> configure;
  CComPtr<IQuvelleConfigureVoltage> configureVoltage;
  ASSERT_HR(S_OK, driver->get_Configure(&configure));
  ASSERT_HR(S_OK, configure->get_Voltage(&configureVoltage));
  EXPECT_HR(S_OK, configureVoltage->DC(10, 0.001));
  CComPtr<IQuvelleMeasure> measure;
  CComPtr<IQuvelleMeasureVoltage> measureVoltage;
  ASSERT_HR(S_OK, driver->get_Measure(&measure));
  ASSERT_HR(S_OK, measure->get_Voltage(&measureVoltage));
  double reading = 0;
  EXPECT_HR(S_OK, measureVoltage->DC(10, 0.001, &reading));
  QuvelleFunctionEnum function = QuvelleFunctionDiode;
  double range = 0, resolution = 0;
  EXPECT_HR(S_OK, driver->GetConfiguration(&function, &range, &resolution));
  // The trace writes an enumeration as its number; this call is the source of the input value "2"
  // looked for below.
  EXPECT_HR(S_OK, driver->put_Function(QuvelleFunctionACVoltage));
  EXPECT_HR(MakeHResult(0x80047058u), driver->get_Function(nullptr));  // refused before its record: not traced
  CComPtr<IQuvelleSystem> system;
  ASSERT_HR(S_OK, driver->get_System(&system));
  CComBSTR text;
  EXPECT_HR(E_QUVELLE_IO_GENERAL, system->ReadString(&text));
  // Has to be taken before the next driver call, since a call that succeeds clears the object. The
  // text is needed again for the expected HRESULT element.
  const TakenError error = TakeError();  // the trace left the error object for the caller
  EXPECT_NE(error.description.find("not available in simulation"), std::string::npos);
  // The array shows up in the trace by its shape only: one dimension of size 3, without the bytes.
  SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 3);
  LONGLONG written = 0;
  EXPECT_HR(E_QUVELLE_IO_GENERAL, system->WriteBytes(&bytes, &written));
  SafeArrayDestroy(bytes);
  TakeError();
  EXPECT_HR(S_OK, As<IIviDriverUtility>()->ResetWithDefaults());
  EXPECT_HR(S_OK, driver->Close());

  const std::string file = File();
  EXPECT_EQ(XmlLintComplaints(folder / "session.xml"), "");
  EXPECT_EQ(MethodNames(file, 1),
            (std::vector<std::string>{"get_Configure", "get_Voltage", "DC", "get_Measure", "get_Voltage", "DC",
                                      "GetConfiguration", "put_Function", "get_System", "ReadString", "WriteBytes",
                                      "ResetWithDefaults", "Close"}));
  // These are the option setters that ResetWithDefaults calls. They stand one tab deeper because
  // its own record is still open while they run.
  EXPECT_EQ(MethodNames(file, 2), (std::vector<std::string>{"put_Cache", "put_InterchangeCheck",
                                                            "put_QueryInstrumentStatus", "put_RangeCheck",
                                                            "put_RecordCoercions", "put_Simulate"}));
  // Each fragment may stand anywhere in the file, so their order is not tested, but the lines
  // within one fragment must follow each other directly. The error text contains CR LF, which has
  // to appear as character references, because an XML parser turns raw line ends in an attribute
  // into spaces.
  for (const std::string& expected :
       {std::string("<Method Name=\"DC\" Interface=\"IQuvelleConfigureVoltage\""),
        std::string("\t\t<Parameter Name=\"Range\" Direction=\"In\" Value=\"10\" DataType=\"Double\"/>\r\n"
                    "\t\t<Parameter Name=\"Resolution\" Direction=\"In\" Value=\"0.001\" DataType=\"Double\"/>\r\n"
                    "\t\t<Parameter Name=\"val\" Direction=\"Out\" Value=\"3.3\" DataType=\"Double\"/>\r\n"),
        std::string("<Parameter Name=\"val\" Direction=\"In\" Value=\"2\" DataType=\"Int32\"/>"),
        std::string("\">\r\n"  // GetConfiguration has outputs only, written after the call
                    "\t\t<Parameter Name=\"Function\" Direction=\"Out\" Value=\"1\" DataType=\"Int32\"/>\r\n"
                    "\t\t<Parameter Name=\"Range\" Direction=\"Out\" Value=\"10\" DataType=\"Double\"/>\r\n"
                    "\t\t<Parameter Name=\"Resolution\" Direction=\"Out\" Value=\"0.001\" DataType=\"Double\"/>\r\n"
                    "\t\t<HRESULT"),
        std::string("\t\t<Parameter Name=\"Buffer\" Direction=\"In\" NumDims=\"1\" DimSizes=\"3\" DataType=\"Byte[]\"/>\r\n"
                    "\t\t<Parameter Name=\"val\" Direction=\"Out\" Value=\"0\" DataType=\"Int64\"/>\r\n"),
        std::string("<Parameter Name=\"val\" Direction=\"Out\" Value=\"(interface)\" DataType=\"IUnknown\"/>"),
        "<HRESULT Value=\"0x80044214\" Message=\"" + std::regex_replace(error.description, std::regex("\r\n"), "&#13;&#10;") + "\"/>",
        std::string("\t\t\t<Parameter Name=\"val\" Direction=\"In\" Value=\"true\" DataType=\"Boolean\"/>\r\n")})
    EXPECT_NE(file.find(expected), std::string::npos) << expected << "\n" << file;
  EXPECT_EQ(file.find("Initialize"), std::string::npos);  // its record was made before the file existed
  EXPECT_TRUE(file.ends_with("\t</Method>\r\n</TraceRecords>\r\n"));
}

TEST_F(TraceTest, ListenersReceiveEachTopLevelRecordOnceAndAreLoadedOncePerInitialize) {
  // Has to exist before Initialize, which loads the listeners, and to outlive both sessions.
  const RecordingTraceListener::Registration registration;
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    RecordingTraceListener::received.clear();
    ASSERT_HR(S_OK, Initialize(TraceOptions().c_str()));
    EXPECT_EQ(RecordingTraceListener::alive, 1);  // the earlier instance was released
    VARIANT_BOOL simulate = VARIANT_FALSE;
    EXPECT_HR(S_OK, As<IIviDriverOperation>()->get_Simulate(&simulate));
    EXPECT_HR(S_OK, As<IIviDriverUtility>()->ResetWithDefaults());
    EXPECT_HR(S_OK, driver->Close());

    // The first session's file stays in the folder, so the second session writes under a numbered
    // name.
    const std::string name = session == 0 ? "session.xml" : "session_2.xml";
    const std::vector<std::string> records = TopLevelRecords(File(name.c_str()));
    // The three are get_Simulate, ResetWithDefaults and Close.
    ASSERT_EQ(records.size(), 3u);
    ASSERT_EQ(RecordingTraceListener::received.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      const TraceEvent& event = RecordingTraceListener::received[i];
      // Equal to the last byte, the closing CR LF included, which TopLevelRecords keeps.
      EXPECT_EQ(event.text, records[i]);
      // The driver runs in the test's own process, so both see the same id.
      EXPECT_EQ(event.processId, static_cast<DWORD>(::getpid()));
      EXPECT_EQ(event.identifier, "Quvelle");
      EXPECT_EQ(event.kind, 1);
    }
    // Event 1 is ResetWithDefaults. Its text begins at the "<" without a tab, so no level 1 method
    // can match in it; the setters arrive inside their caller's text and not as events of their
    // own.
    EXPECT_EQ(MethodNames(RecordingTraceListener::received[1].text + "\n", 1).size(), 0u);
    EXPECT_NE(RecordingTraceListener::received[1].text.find("\t\t<Method Name=\"put_Simulate\""), std::string::npos);
  }
  // Letting go of the driver must also release the listener loaded by the last session.
  driver.Release();
  EXPECT_EQ(RecordingTraceListener::alive, 0);
}

TEST_F(TraceTest, FailedInitializeClosesItsFileSoTheNextOneTraces) {
  const std::string options = TraceOptions(",Model=Unknown9");
  // Calls the driver directly because the fixture's Initialize passes false as the second
  // argument, and this case needs true.
  EXPECT_HR(MakeHResult(0x8004705Eu),
            driver->Initialize(CComBSTR("TCPIP0::127.0.0.1::5025::SOCKET"), VARIANT_TRUE, VARIANT_FALSE,
                               CComBSTR(options)));
  // Tracing had started before the model was refused, so a file exists, but with no record its
  // root element is empty. It keeps the name session.xml, and the next session gets session_2.xml.
  EXPECT_EQ(File(), "<?xml version=\"1.0\"?>\r\n<TraceRecords/>\r\n");
  ASSERT_HR(S_OK, Initialize(TraceOptions().c_str()));
  EXPECT_HR(S_OK, driver->Close());
  EXPECT_EQ(MethodNames(File("session_2.xml"), 1), std::vector<std::string>{"Close"});
}

// Tracing is decided anew by each Initialize of the same object: the only record is still the
// first session's Close, and no second file appears.
TEST_F(TraceTest, TraceFalseAfterTracingSucceedsAndRecordsNothing) {
  ASSERT_HR(S_OK, Initialize(TraceOptions().c_str()));
  EXPECT_HR(S_OK, driver->Close());
  ASSERT_HR(S_OK, Initialize("Simulate=true,DriverSetup=Trace=false"));
  EXPECT_HR(S_OK, driver->Close());
  EXPECT_EQ(MethodNames(File(), 1), std::vector<std::string>{"Close"});
  EXPECT_FALSE(std::filesystem::exists(folder / "session_2.xml"));
}

// With no Close, the end of the object itself has to write the closing tag; without it the XML
// check would complain.
TEST_F(TraceTest, ReleasingTheDriverWithoutCloseLeavesAWellFormedFile) {
  ASSERT_HR(S_OK, Initialize(TraceOptions(",TraceArray=true").c_str()));
  VARIANT_BOOL initialized = VARIANT_FALSE;
  EXPECT_HR(S_OK, driver->get_Initialized(&initialized));
  driver.Release();
  EXPECT_EQ(XmlLintComplaints(folder / "session.xml"), "");
  EXPECT_EQ(MethodNames(File(), 1), std::vector<std::string>{"get_Initialized"});
}

}  // namespace
