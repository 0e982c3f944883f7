// Initialize by a logical name of a configuration store file against the meter: the store's hardware asset
// is the address, its session's flags decide what Initialize sends, and a malformed store reaches no meter.
#include "ivi_config/ivi_config_server.h"
#include "meter_fixture.h"
#include "support/config_store_file.h"

namespace e2e {
namespace {

using support::PrintTo;  // the table cases print as their names

struct StoreCase {
  const char* name;
  const char* session;  // the body of the driver session, after its name
  const char* options;
  HRESULT hr;
  std::vector<std::string> commands;  // what the meter receives
  const char* error = nullptr;        // the whole error text; null: the store file's complaint
};

const StoreCase kStores[] = {
    {"LogicalNameOpensTheHardwareAsset", "<HardwareAsset>Bench</HardwareAsset>", "", S_OK, {"*IDN?", "*RST;*OPC?"}},
    {"SessionFlagsApply",
     "<HardwareAsset>Bench</HardwareAsset><QueryInstrStatus>true</QueryInstrStatus>",
     "",
     S_OK,
     {"*CLS", "*ESR?", "*IDN?", "*ESR?", "*RST;*OPC?", "*ESR?"}},
    {"SimulatingSessionSendsNothing", "<HardwareAsset>Bench</HardwareAsset><Simulate>true</Simulate>", "", S_OK, {}},
    {"OptionStringOverridesTheSession",
     "<HardwareAsset>Bench</HardwareAsset><Simulate>true</Simulate>",
     "Simulate=false",
     S_OK,
     {"*IDN?", "*RST;*OPC?"}},
    {"MalformedStoreOpensNothing", "<HardwareAsset>Bench</HardwareAsset><Simulate>maybe</Simulate>", "",
     ivi_config::kErrorStoreInvalid, {}},
    // The option string with a logical name is read as it is with an address.
    {"OptionTextOutsidePairsOpensNothing", "<HardwareAsset>Bench</HardwareAsset>", "Simulate",
     static_cast<HRESULT>(0x8004704A), {},
     "Quvelle: The option string is missing an option value.\r\n"
     "'Simulate' is no Name=Value pair: the option string holds Name=Value pairs separated by commas."},
};

class InitializeByLogicalName : public MeterTestOf<testing::TestWithParam<StoreCase>> {
 protected:
  std::string Store(const char* session) {
    return std::string("<IviConfigStore>\n<DriverSessions><IviDriverSession><Name>BenchDmm</Name>") + session +
           "</IviDriverSession></DriverSessions>\n"
           "<HardwareAssets><IviHardwareAsset><Name>Bench</Name><IOResourceDescriptor>" +
           meter.ResourceName() +
           "</IOResourceDescriptor></IviHardwareAsset></HardwareAssets>\n"
           "<LogicalNames><IviLogicalName><Name>DMM1</Name><Session>BenchDmm</Session></IviLogicalName>"
           "</LogicalNames>\n</IviConfigStore>\n";
  }
};

TEST_P(InitializeByLogicalName, ReachesTheMeterTheStoreNames) {
  const StoreCase& c = GetParam();
  const ConfigStoreFile file(Store(c.session).c_str());
  const HRESULT hr = InitializeOn("DMM1", c.options);
  const std::string error = TakeError().description;
  ASSERT_HR(hr, c.hr) << error;
  ExpectCommands(c.commands);
  if (FAILED(hr)) {
    if (c.error) EXPECT_EQ(error, c.error);
    else EXPECT_TRUE(error.starts_with(file.Path() + ":2: <Simulate> holds 'maybe'")) << error;
    return;
  }
  CComBSTR resource, logicalName;
  EXPECT_HR(faces.operation->get_IoResourceDescriptor(&resource), S_OK);
  EXPECT_EQ(resource.ToAnsi(), meter.ResourceName());
  EXPECT_HR(faces.operation->get_LogicalName(&logicalName), S_OK);
  EXPECT_EQ(logicalName.ToAnsi(), "DMM1");
  double reading = 0;
  EXPECT_HR(faces.measureVoltage->DCAuto(&reading), S_OK);
  EXPECT_DOUBLE_EQ(reading, kDCVoltageReading);
}

INSTANTIATE_TEST_SUITE_P(Stores, InitializeByLogicalName, testing::ValuesIn(kStores),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
