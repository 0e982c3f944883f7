// Initialize on the meter's socket: what it sends, what it makes of the identity, and how it fails.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "meter_fixture.h"
#include "support/temp_folder.h"
#include "support/xml_check.h"

namespace e2e {
namespace {

using Initialize = MeterTest;

std::string Text(HRESULT (IIviDriverIdentity::*getter)(BSTR*), IIviDriverIdentity* identity) {
  CComBSTR text;
  EXPECT_HR((identity->*getter)(&text), S_OK);
  return text.ToAnsi();
}

// A port on 127.0.0.1 that nobody listens on: bound by the system, then given back.
uint16_t UnusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  close(fd);
  return ntohs(address.sin_port);
}

TEST_F(Initialize, QueriesTheIdentityAndResetsTheMeter) {
  meter.SetIdentity(" VANTORIX , Quvelle ,SN000042,  2.0.1 ");
  ASSERT_HR(InitializeOnMeter(), S_OK) << TakeError().description;

  ExpectCommands({"*IDN?", "*RST;*OPC?"});
  VARIANT_BOOL initialized = VARIANT_FALSE;
  EXPECT_HR(faces.root->get_Initialized(&initialized), S_OK);
  EXPECT_EQ(initialized, VARIANT_TRUE);
  EXPECT_EQ(Text(&IIviDriverIdentity::get_InstrumentManufacturer, faces.identity), "VANTORIX");
  EXPECT_EQ(Text(&IIviDriverIdentity::get_InstrumentModel, faces.identity), "Quvelle");
  EXPECT_EQ(Text(&IIviDriverIdentity::get_InstrumentFirmwareRevision, faces.identity), "2.0.1");
  CComBSTR resource;
  EXPECT_HR(faces.operation->get_IoResourceDescriptor(&resource), S_OK);
  EXPECT_EQ(resource.ToAnsi(), meter.ResourceName());
}

// With status checking the meter's status is cleared first, and every exchange is followed by its poll.
TEST_F(Initialize, ClearsAndPollsTheStatusWhenAskedTo) {
  ASSERT_HR(InitializeOnMeter("QueryInstrStatus=true"), S_OK) << TakeError().description;
  ExpectCommands({"*CLS", "*ESR?", "*IDN?", "*ESR?", "*RST;*OPC?", "*ESR?"});
}

// A misspelt option name fails before the meter hears anything: it is neither opened, queried nor reset.
// Initialize's queries would have been answered before it returned, so the meter has received nothing.
TEST_F(Initialize, AnUnknownOptionNameFailsBeforeAnythingIsSent) {
  for (const char* options : {"Simulte=true", "DriverSetup:Model=Quvelle"}) {
    SCOPED_TRACE(options);
    EXPECT_HR(InitializeOnMeter(options), static_cast<HRESULT>(0x8004704B));
    EXPECT_TRUE(TakeError().description.starts_with("Quvelle: The '")) << "message 18";
    EXPECT_EQ(meter.ReceivedCommands(), std::vector<std::string>{});
  }
  ASSERT_HR(InitializeOnMeter(), S_OK) << TakeError().description;
  ExpectCommands({"*IDN?", "*RST;*OPC?"});
}

// What answered is named: a meter of another model, or a peer that is no meter at all.
TEST_F(Initialize, IdentityQueryRefusesAnotherModelAndNamesTheReply) {
  const std::pair<std::string, const char*> kIdentities[] = {
      {"ACME,Model 7,A1,1.0", "Unrecognized model: Model 7. Identity reply: 'ACME,Model 7,A1,1.0'."},
      {"HTTP/1.1 400 Bad Request", "Unrecognized model: . Identity reply: 'HTTP/1.1 400 Bad Request'."},
      {"ACME,Model 8," + std::string(100, '9'),
       "Unrecognized model: Model 8. Identity reply: 'ACME,Model 8,"
       "999999999999999999999999999999999999999999999999999...'."},
  };
  for (const auto& [identity, description] : kIdentities) {
    SCOPED_TRACE(identity);
    meter.SetIdentity(identity);
    EXPECT_HR(InitializeOnMeter(), kIdQueryFailed);
    EXPECT_EQ(TakeError().description, std::string("Quvelle: Instrument ID query failed.\r\n") + description);
    ExpectCommands({"*IDN?"});
    VARIANT_BOOL initialized = VARIANT_TRUE;
    EXPECT_HR(faces.root->get_Initialized(&initialized), S_OK);
    EXPECT_EQ(initialized, VARIANT_FALSE);
  }
}

TEST_F(Initialize, RefusedConnectionIsAnIoErrorWithTheSystemsReason) {
  const std::string resource = "TCPIP0::127.0.0.1::" + std::to_string(UnusedPort()) + "::SOCKET";
  HRESULT hr = S_OK;
  const auto elapsed = Timed([&] { hr = InitializeOn(resource, ""); });
  EXPECT_HR(hr, kIoError);
  const std::string description = TakeError().description;
  EXPECT_TRUE(description.starts_with("Quvelle: I/O error: ")) << description;
  EXPECT_NE(description.find(std::strerror(ECONNREFUSED)), std::string::npos) << description;
  EXPECT_LT(elapsed, kNoWaitHangBound);
}

// The connection refused, the trace file that Initialize opened is closed, so the next one traces.
TEST_F(Initialize, RefusedConnectionClosesItsTraceFile) {
  const TempFolder folder;
  const std::string options = "DriverSetup=Trace=true,TraceName=" + (folder / "meter");
  const std::string refused = "TCPIP0::127.0.0.1::" + std::to_string(UnusedPort()) + "::SOCKET";
  EXPECT_HR(InitializeOn(refused, options), kIoError);
  TakeError();
  EXPECT_EQ(ReadWholeFile(folder / "meter.xml"), "<?xml version=\"1.0\"?>\r\n<TraceRecords/>\r\n");

  ASSERT_HR(InitializeOnMeter(options), S_OK) << TakeError().description;
  double reading = 0;
  EXPECT_HR(faces.measureVoltage->DC(10, 0.001, &reading), S_OK);
  EXPECT_HR(faces.root->Close(), S_OK);
  const std::string file = ReadWholeFile(folder / "meter_2.xml");
  EXPECT_EQ(XmlLintComplaints(folder / "meter_2.xml"), "");
  for (const char* expected : {"\t<Method Name=\"Reset\" Interface=\"IIviDriverUtility\"",
                               "\t\t<Parameter Name=\"val\" Direction=\"Out\" Value=\"3.3\" DataType=\"Double\"/>",
                               "\t<Method Name=\"Close\" Interface=\"IIviDriver\""})
    EXPECT_NE(file.find(expected), std::string::npos) << expected << "\n" << file;
}

// A second Initialize after Close connects again.
TEST_F(Initialize, CloseAndInitializeAgain) {
  ASSERT_HR(InitializeOnMeter(), S_OK);
  EXPECT_HR(faces.root->Close(), S_OK);
  ASSERT_HR(InitializeOnMeter(), S_OK) << TakeError().description;
  double reading = 0;
  EXPECT_HR(faces.measureVoltage->DCAuto(&reading), S_OK);
  EXPECT_DOUBLE_EQ(reading, kDCVoltageReading);
}

}  // namespace
}  // namespace e2e
