// Initialize on the meter's socket: what it sends, what it makes of the identity, and how it fails.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "meter_fixture.h"
#include "quvelle/quvelle.h"
#include "support/config_store_file.h"
#include "support/temp_folder.h"
#include "support/xml_check.h"

namespace e2e {
namespace {

using support::PrintTo;  // the table cases print as their names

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

// The two ways a client opens a session on the meter, each with the identity query and the reset asked for:
// IIviDriver::Initialize and Quvelle_InitWithOptions.
enum class Face { Com, C };

void PrintTo(Face face, std::ostream* os) { *os << (face == Face::C ? "C" : "COM"); }

struct Opening {
  int32_t status;    // the HRESULT through COM, the ViStatus through C
  std::string text;  // of the error the open left; empty after a success
};

// Each row of Case runs through both faces.
template <class Case>
class ThroughEachFace : public MeterTestOf<testing::TestWithParam<std::tuple<Case, Face>>> {
 protected:
  const Case& Row() const { return std::get<0>(this->GetParam()); }
  bool ThroughC() const { return std::get<1>(this->GetParam()) == Face::C; }

  // On the emulator's socket. A session that Quvelle_InitWithOptions opens is closed again.
  Opening Open(const std::string& options) { return OpenOn(this->meter.ResourceName(), options); }
  Opening OpenOn(const std::string& resource, const std::string& options) {
    if (!ThroughC()) {
      const HRESULT hr = this->InitializeOn(resource, options);
      return {hr, TakeError().description};
    }
    ViSession vi = VI_NULL;
    const ViStatus status = Quvelle_InitWithOptions(resource.c_str(), VI_TRUE, VI_TRUE, options.c_str(), &vi);
    if (vi != VI_NULL) {
      EXPECT_HR(VI_SUCCESS, Quvelle_close(vi));
      return {status, ""};
    }
    ViStatus code = VI_SUCCESS;
    char text[1024] = {};
    Quvelle_GetError(VI_NULL, &code, sizeof text, text);
    EXPECT_HR(status, code);
    return {status, text};
  }
};

template <class Case>
std::string RowName(const testing::TestParamInfo<std::tuple<Case, Face>>& info) {
  return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == Face::C ? "_C" : "_Com");
}

template <class Case, size_t N>
auto ThroughEachFaceRows(const Case (&rows)[N]) {
  return testing::Combine(testing::ValuesIn(rows), testing::Values(Face::Com, Face::C));
}

struct OptionStringCase {
  const char* name;
  const char* options;
  HRESULT comStatus;
  ViStatus cStatus;
  std::string text;                // the whole error text
  std::vector<std::string> sent;  // what the meter received
};

constexpr HRESULT kOptionNameMissing = static_cast<HRESULT>(0x80047049);   // message 16
constexpr HRESULT kOptionValueMissing = static_cast<HRESULT>(0x8004704A);  // message 17
constexpr HRESULT kOptionNameUnknown = static_cast<HRESULT>(0x8004704B);   // message 18
constexpr char kNameMissing[] = "Quvelle: The option string is missing an option name.\r\n'";
constexpr char kValueMissing[] = "Quvelle: The option string is missing an option value.\r\n'";
constexpr char kIsNoPair[] =
    "' is no Name=Value pair: the option string holds Name=Value pairs separated by commas.";
const std::vector<std::string> kOpenedAndReset = {"*IDN?", "*RST;*OPC?"};

// Option text the driver cannot use fails before the meter hears anything: it is neither opened, queried
// nor reset. Initialize's queries would have been answered before it returned, so the meter has received
// nothing. A misspelt name, and text outside every pair: a user who meant simulation must not reset the meter.
const OptionStringCase kOptionStrings[] = {
    {"MisspeltName", "Simulte=true", kOptionNameUnknown, IVI_ERROR_BAD_OPTION_NAME,
     "Quvelle: The 'Simulte' name in the option string is unknown.", {}},
    {"DriverSetupWithColon", "DriverSetup:Model=Quvelle", kOptionNameUnknown,
     IVI_ERROR_BAD_OPTION_NAME, "Quvelle: The 'DriverSetup:Model' name in the option string is unknown.", {}},
    {"NameAlone", "Simulate", kOptionValueMissing, IVI_ERROR_MISSING_OPTION_VALUE,
     std::string(kValueMissing) + "Simulate" + kIsNoPair, {}},
    {"ColonForEquals", "Simulate:true", kOptionValueMissing, IVI_ERROR_MISSING_OPTION_VALUE,
     std::string(kValueMissing) + "Simulate:true" + kIsNoPair, {}},
    {"BlankForEquals", "Simulate true", kOptionValueMissing, IVI_ERROR_MISSING_OPTION_VALUE,
     std::string(kValueMissing) + "Simulate true" + kIsNoPair, {}},
    {"NothingAfterEquals", "Simulate=", kOptionValueMissing, IVI_ERROR_MISSING_OPTION_VALUE,
     std::string(kValueMissing) + "Simulate=" + kIsNoPair, {}},
    {"NothingBeforeEquals", "=true", kOptionNameMissing, IVI_ERROR_MISSING_OPTION_NAME,
     std::string(kNameMissing) + "=true" + kIsNoPair, {}},
    {"WordAfterAPair", "Cache=false, Bogus", kOptionValueMissing, IVI_ERROR_MISSING_OPTION_VALUE,
     std::string(kValueMissing) + "Bogus" + kIsNoPair, {}},
    // Blanks and commas between the pairs are fine.
    {"BlanksAndCommas", ", ,", S_OK, VI_SUCCESS, "", kOpenedAndReset},
    {"TrailingComma", "Simulate=true, ", S_OK, VI_SUCCESS, "", {}},
    {"DriverSetupAfterAComma", "Simulate=true,DriverSetup=Model=Quvelle", S_OK, VI_SUCCESS, "", {}},
};

using OptionString = ThroughEachFace<OptionStringCase>;

TEST_P(OptionString, OpensAsItSaysOrFailsBeforeAnythingIsSent) {
  const OptionStringCase& c = Row();
  const Opening opening = Open(c.options);
  EXPECT_HR(opening.status, ThroughC() ? c.cStatus : c.comStatus);
  EXPECT_EQ(opening.text, c.text);
  ExpectCommands(c.sent);
}

INSTANTIATE_TEST_SUITE_P(Table, OptionString, ThroughEachFaceRows(kOptionStrings), RowName<OptionStringCase>);

struct RefusedNameCase {
  const char* name;
  const char* resource;
  const char* reason;  // why it is no VISA resource name
};

constexpr HRESULT kUnknownResource = static_cast<HRESULT>(0x80047060);  // message 29

const RefusedNameCase kRefusedNames[] = {
    {"HostAndPort", "127.0.0.1:5025", "it has no \"::\" between its parts"},
    {"PortAboveRange", "TCPIP0::127.0.0.1::99999::SOCKET", "the port must be a number from 1 to 65535, not \"99999\""},
    {"PortZero", "TCPIP0::127.0.0.1::0::SOCKET", "the port must be a number from 1 to 65535, not \"0\""},
    {"NoHost", "TCPIP0::::5025::SOCKET", "the host is missing"},
    {"Word", "nonsense", "it has no \"::\" between its parts"},
};

using RefusedResourceName = ThroughEachFace<RefusedNameCase>;

// A name that is neither a name of the store nor a VISA resource name: the store's text, then why the name
// is no VISA resource name and how a socket resource is named.
TEST_P(RefusedResourceName, SaysWhyItIsNoVisaResourceName) {
  const RefusedNameCase& c = Row();
  const std::string refusal = std::string("\"") + c.resource + "\" is not a VISA resource name: " + c.reason +
                              ". A socket resource is named TCPIP0::<host>::<port>::SOCKET, as in "
                              "TCPIP0::127.0.0.1::5025::SOCKET.";
  constexpr char kStoreWithModule[] =
      "<IviConfigStore><SoftwareModules><IviSoftwareModule><Name>Quvelle</Name></IviSoftwareModule>"
      "</SoftwareModules></IviConfigStore>\n";
  for (const bool withStore : {false, true}) {
    SCOPED_TRACE(withStore ? "with a store" : "without a store");
    const ConfigStoreFile file(withStore ? kStoreWithModule : nullptr);
    const std::string storeText =
        withStore ? "It is no driver session or logical name in the IVI configuration store " + file.Path() + "."
                  : "It was not looked up as a logical name. No IVI configuration store file was found: "
                    "QUVELLE_IVI_CONFIG_STORE names " + file.Path() + ", which does not exist.";
    const Opening opening = OpenOn(c.resource, "");
    EXPECT_HR(opening.status, ThroughC() ? IVI_ERROR_RESOURCE_UNKNOWN : kUnknownResource);
    EXPECT_EQ(opening.text, std::string("Quvelle: Unknown resource.\r\nResource descriptor = ") + c.resource + ". " +
                                storeText + ' ' + refusal);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedResourceName, ThroughEachFaceRows(kRefusedNames), RowName<RefusedNameCase>);

struct StatusPollCase {
  const char* name;
  Fault fault;  // strikes the status poll after "*CLS", the first exchange
  HRESULT comStatus;
  ViStatus cStatus;
  const char* text;  // how the error text begins
};

// The default I/O timeout, which Initialize runs under.
constexpr auto kDefaultIoTimeout = std::chrono::milliseconds(2000);

// A status poll that breaks off names what broke it: the instrument reported no error.
const StatusPollCase kStatusPolls[] = {
    {"SilentMeter", Fault::NoReply(), kIoTimeout, QUVELLE_ERROR_IO_TIMEOUT, "Quvelle: I/O timeout error: Read from "},
    {"SlowMeter", Fault::LateReply(3 * kDefaultIoTimeout), kIoTimeout, QUVELLE_ERROR_IO_TIMEOUT,
     "Quvelle: I/O timeout error: Read from "},
    {"CuttingMeter", Fault::CutConnection(), kVisaConnectionLost, VI_ERROR_CONN_LOST, "Connection to 127.0.0.1:"},
};

using BrokenStatusPoll = ThroughEachFace<StatusPollCase>;

TEST_P(BrokenStatusPoll, FailsInitializeWithWhatBrokeIt) {
  const StatusPollCase& c = Row();
  meter.InjectFault(c.fault);
  Opening opening;
  const auto elapsed = Timed([&] { opening = Open("QueryInstrStatus=true"); });
  EXPECT_HR(opening.status, ThroughC() ? c.cStatus : c.comStatus);
  EXPECT_TRUE(opening.text.starts_with(c.text)) << opening.text;
  EXPECT_EQ(opening.text.find("Instrument error detected"), std::string::npos) << opening.text;
  EXPECT_LT(elapsed, HangBound(kDefaultIoTimeout));
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenStatusPoll, ThroughEachFaceRows(kStatusPolls), RowName<StatusPollCase>);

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
