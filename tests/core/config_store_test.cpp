// Initialize with a configuration store file: a logical name leads to its driver session and hardware asset,
// the session's flags, DriverSetup, virtual names and initial settings apply under the option string, and
// a store that is missing, incomplete or malformed takes the road it should.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>

#include "ivi_config/ivi_config_server.h"
#include "support/config_store_file.h"
#include "support/hang_bound.h"
#include "test_driver.h"

namespace {

using support::PrintTo;  // the table cases print as their names

constexpr IID kDriverIid = MakeGuid("47ED5184-A398-11D4-BA58-000064657374");
const CCallContext kInitializeContext(kDriverIid, "IIviDriver", "Initialize");

constexpr HRESULT kUnrecoverableFailure = static_cast<HRESULT>(0x80047000);  // message 2
constexpr HRESULT kOptionValueUnknown = static_cast<HRESULT>(0x8004704C);    // message 19
constexpr HRESULT kUnknownResource = static_cast<HRESULT>(0x80047060);       // message 29

constexpr char kBenchResource[] = "TCPIP0::192.0.2.7::5025::SOCKET";
// The module name must be Quvelle: it is the one the driver looks for when it takes the resource
// as an address.
constexpr char kModule[] =
    "<SoftwareModules><IviSoftwareModule><Name>Quvelle</Name>"
    "<NamePairs><NamePair><Key>Meas!!DC</Key><Value>VOLT:DC</Value></NamePair></NamePairs>"
    "</IviSoftwareModule></SoftwareModules>\n";

// A store with the bench meter, the driver's software module (unless left out), the logical name DMM1 and,
// when sessionBody is given, the driver session BenchDmm with that body after its name.
std::string Store(const char* sessionBody, bool withModule = true) {
  std::string text = "<IviConfigStore>\n";
  if (sessionBody)
    text += std::string("<DriverSessions><IviDriverSession><Name>BenchDmm</Name>") + sessionBody +
            "</IviDriverSession></DriverSessions>\n"
            "<LogicalNames><IviLogicalName><Name>DMM1</Name><Session>BenchDmm</Session></IviLogicalName>"
            "</LogicalNames>\n";
  text += std::string("<HardwareAssets><IviHardwareAsset><Name>BenchMeter</Name><IOResourceDescriptor>") +
          kBenchResource + "</IOResourceDescriptor></IviHardwareAsset></HardwareAssets>\n";
  if (withModule) text += kModule;
  return text + "</IviConfigStore>\n";
}

std::string Settings(const std::string& components) {
  return "<DataComponents><IviStructure><Name>Configurable Initial Settings</Name><DataComponents>" + components +
         "</DataComponents></IviStructure></DataComponents>";
}

// Not derived from testing::Test, so that it can be joined with TestWithParam<StoreCase> in one
// fixture and with testing::Test in the other without a second Test base.
class StoreFixture {
 protected:
  HRESULT Init(const char* resource, const char* options = "") {
    return driver.Initialize(CComBSTR(resource), VARIANT_FALSE, VARIANT_FALSE, CComBSTR(options));
  }
  std::string Text(HRESULT (CDriver::*getter)(BSTR*)) {
    CComBSTR value;
    EXPECT_HR((driver.*getter)(&value), S_OK);
    return value.ToAnsi();
  }
  bool Flag(HRESULT (CDriver::*getter)(VARIANT_BOOL*)) {
    // 99 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that writes nothing
    // cannot pass for true.
    VARIANT_BOOL value = 99;
    EXPECT_HR((driver.*getter)(&value), S_OK);
    return value == VARIANT_TRUE;
  }

  TestDriver driver;
  CCallContextGuard context{&driver, &kInitializeContext};
};

// One Initialize call and its outcome. hr decides which of the remaining fields count: descriptor,
// logicalName, model and cache when it is a success, error alone when it is a failure.
struct StoreCase {
  const char* name;
  std::string store;  // the file's text; empty: no file
  const char* resource;
  const char* options;
  HRESULT hr;
  // On success:
  const char* descriptor;
  const char* logicalName;
  const char* model;
  bool cache;
  // On failure: in the error text, where "@" stands for the store file's path. A resource that is opened
  // is unknown to the I/O layer.
  const char* error;
};

// Defined ahead of kStores because both are built at run time, in the order they stand in the
// file, and kStores reads this string. Simulate=true in the session keeps Initialize from opening
// the resource.
const std::string kSimulatedSession =
    "<HardwareAsset>BenchMeter</HardwareAsset><SoftwareModule>Quvelle</SoftwareModule><Simulate>true</Simulate>";

// The rows trace where a setting comes from. DMM1 leads to BenchDmm and on to BenchMeter's
// address; a session named directly works too and is then reported as the logical name.
// Cache=false and Model=Q2 in the session give way to the option string's Cache=true and Model=Q9.
// An initial setting Model=Q7 also beats the session's Q2, its name matched without regard to case
// or outer blanks, but only as a string: the integer 7 is passed over and the model stays Quvelle.
// A malformed store fails even when the resource is a plain address.
const StoreCase kStores[] = {
    {"NoStoreFileTakesTheResourceAsDescriptor", "", "TCPIP0::10.1.1.1::5025::SOCKET", "Simulate=true", S_OK,
     "TCPIP0::10.1.1.1::5025::SOCKET", "", "Quvelle", true, ""},
    {"LogicalNameToSessionToHardwareAsset",
     Store("<HardwareAsset>BenchMeter</HardwareAsset><SoftwareModule>Quvelle</SoftwareModule>"
           "<Simulate>true</Simulate><Cache>false</Cache><DriverSetup>Model=Q2</DriverSetup>"),
     "DMM1", "", S_OK, kBenchResource, "DMM1", "Q2", false, ""},
    {"SessionByItsOwnName", Store(kSimulatedSession.c_str()), "BenchDmm", "", S_OK, kBenchResource, "BenchDmm",
     "Quvelle", true, ""},
    {"OptionStringOverridesTheSession",
     Store((kSimulatedSession + "<Cache>false</Cache><DriverSetup>Model=Q2</DriverSetup>").c_str()), "DMM1",
     "Cache=true, DriverSetup=Model=Q9", S_OK, kBenchResource, "DMM1", "Q9", true, ""},
    {"InitialSettingModelOverridesSessionDriverSetup",
     Store((kSimulatedSession + "<DriverSetup>Model=Q2</DriverSetup>" +
            Settings("<IviString><Name> MODEL </Name><Value>Q7</Value></IviString>"))
               .c_str()),
     "DMM1", "", S_OK, kBenchResource, "DMM1", "Q7", true, ""},
    {"IntegerModelSettingIsIgnored",
     Store((kSimulatedSession + Settings("<IviInteger><Name>Model</Name><Value>7</Value></IviInteger>")).c_str()),
     "DMM1", "", S_OK, kBenchResource, "DMM1", "Quvelle", true, ""},
    {"SessionWithoutHardwareAssetHasNoDescriptor", Store("<Simulate>true</Simulate>"), "DMM1", "", S_OK, "", "DMM1",
     "Quvelle", true, ""},
    {"DescriptorUsesTheSoftwareModule", Store(nullptr), "TCPIP0::10.1.1.1::5025::SOCKET", "Simulate=true", S_OK,
     "TCPIP0::10.1.1.1::5025::SOCKET", "", "Quvelle", true, ""},
    {"UnknownNameWithoutSoftwareModuleFails", Store("<Simulate>true</Simulate>", false), "DMM2", "Simulate=true",
     kUnrecoverableFailure, "", "", "", true,
     "Quvelle: Unrecoverable failure.\r\nSoftware module could not be loaded from the IVI Configuration Store. The "
     "store @ has no driver session or logical name 'DMM2', so it is taken as an address, and the store must then "
     "hold the software module 'Quvelle': "
     "<SoftwareModules><IviSoftwareModule><Name>Quvelle</Name></IviSoftwareModule></SoftwareModules>."},
    {"UnknownResourceWithoutStoreSaysWhereTheStoreWasLookedFor", "", "dmm1", "", kUnknownResource, "", "", "", true,
     "Quvelle: Unknown resource.\r\nResource descriptor = dmm1. It was not looked up as a logical name. No IVI "
     "configuration store file was found: QUVELLE_IVI_CONFIG_STORE names @, which does not exist."},
    {"UnknownResourceNotInTheStoreNamesTheStore", Store(kSimulatedSession.c_str()), "dmm1", "", kUnknownResource, "",
     "", "", true,
     "Quvelle: Unknown resource.\r\nResource descriptor = dmm1. It is no driver session or logical name in the IVI "
     "configuration store @."},
    {"UnknownResourceFromTheStoreSaysWhere", Store("<HardwareAsset>BenchMeter</HardwareAsset>"), "DMM1", "",
     kUnknownResource, "", "", "", true,
     "Quvelle: Unknown resource.\r\nResource descriptor = TCPIP0::192.0.2.7::5025::SOCKET. It is the "
     "IOResourceDescriptor of the hardware asset of the driver session that 'DMM1' names in the IVI configuration "
     "store @."},
    {"InterchangeCheckFromTheSessionFails",
     Store((kSimulatedSession + "<InterchangeCheck>1</InterchangeCheck>").c_str()), "DMM1", "", kOptionValueUnknown,
     "", "", "", true, "Interchange checking is not supported by the driver."},
    {"MalformedXmlNamesFileAndLine", "<IviConfigStore>\n<DriverSessions>\n</IviDriverSession>\n", "DMM1",
     "Simulate=true", ivi_config::kErrorStoreInvalid, "", "", "", true, "@:3: Opening and ending tag mismatch"},
    {"MisspelledElementNamesFileAndLine", Store("\n<Simualte>true</Simualte>"), "DMM1", "Simulate=true",
     ivi_config::kErrorStoreInvalid, "", "", "", true, "@:3: <IviDriverSession> cannot hold <Simualte>"},
    {"MissingHardwareAssetIsMalformed", Store("\n<HardwareAsset>Nowhere</HardwareAsset>"), "DMM1", "Simulate=true",
     ivi_config::kErrorStoreInvalid, "", "", "", true, "@:3: no hardware asset is named 'Nowhere'"},
    {"MalformedStoreNeverFallsBackToTheDescriptor", "<IviConfigStore>", "TCPIP0::10.1.1.1::5025::SOCKET",
     "Simulate=true", ivi_config::kErrorStoreInvalid, "", "", "", true, "@:1: "},
    {"DocumentTypeDeclarationIsRefused",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE IviConfigStore [<!ENTITY x \"TCPIP0::10.1.1.1::5025::SOCKET\">]>\n"
     "<IviConfigStore/>",
     "DMM1", "Simulate=true", ivi_config::kErrorStoreInvalid, "", "", "", true,
     "@:2: a document type declaration is not allowed"},
};

class InitializeWithStore : public StoreFixture, public testing::TestWithParam<StoreCase> {};

// Names of sessions and logical names are matched with case, which is why the row asking for dmm1
// fails against a store that holds DMM1.
TEST_P(InitializeWithStore, OpensWhatTheStoreSays) {
  const StoreCase& c = GetParam();
  // An empty store text becomes a null pointer: the setting then names a path at which there is no
  // file. The object has to outlive Init and the checks, which read its path.
  const ConfigStoreFile file(c.store.empty() ? nullptr : c.store.c_str());
  // An attempt to open a resource now fails, so a row can only succeed if simulation keeps the
  // driver from opening one.
  driver.session.openFailure = kUnknownResource;
  const HRESULT hr = Init(c.resource, c.options);
  ASSERT_HR(hr, c.hr) << TakeError().description;
  if (FAILED(hr)) {
    std::string expected = c.error;
    // Steps past the inserted path after each replacement, so an @ within the path itself is not
    // replaced again and the loop ends. With '@:3: x' and a path of 20 characters, the next search
    // starts at 20, at the colon.
    for (size_t at = 0; (at = expected.find('@', at)) != std::string::npos; at += file.Path().size())
      expected.replace(at, 1, file.Path());
    const std::string description = TakeError().description;
    // Only a part of the text has to match, so the row with '@:1: ' fixes the file and line but
    // leaves the parser's wording open.
    EXPECT_NE(description.find(expected), std::string::npos) << description;
    EXPECT_FALSE(driver.IsInitialized());
    return;
  }
  EXPECT_EQ(Text(&CDriver::get_IoResourceDescriptor), c.descriptor);
  EXPECT_EQ(Text(&CDriver::get_LogicalName), c.logicalName);
  EXPECT_EQ(Text(&CDriver::get_InstrumentModel), c.model);
  EXPECT_EQ(Flag(&CDriver::get_Cache), c.cache);
  EXPECT_TRUE(Flag(&CDriver::get_Simulate));
}

// GoogleTest builds the test names from these, so each case name must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Stores, InitializeWithStore, testing::ValuesIn(kStores),
                         [](const auto& info) { return std::string(info.param.name); });

class StoreContents : public StoreFixture, public testing::Test {};

// A physical index is the start plus the distance from Min: for Input, 1 to 3 starting at 10,
// Input3 gives 10 + (3 - 1) = 12, and back, Channel11 gives 1 + (11 - 10) = 2. Lookups of virtual
// names ignore case, and a name outside the range comes back unchanged. Of Terminals!!F only the
// part after !! is the physical name.
TEST_F(StoreContents, VirtualNameRangesMapBothWays) {
  // Top ends at the largest signed 32-bit value. Its last index lies 2 past Min and maps to
  // 2147483647 + 2 = 2147483649, which needs a wider type, as does a loop counter that has to step
  // past Max to stop.
  const ConfigStoreFile file(
      Store((kSimulatedSession +
             "<VirtualNames>"
             "<IviVirtualName><Name>Input</Name><MapTo>Channel</MapTo><VirtualRanges><IviVirtualRange><Min>1</Min>"
             "<Max>3</Max><StartingPhysicalIndex>10</StartingPhysicalIndex></IviVirtualRange></VirtualRanges>"
             "</IviVirtualName>"
             "<IviVirtualName><Name>Front</Name><MapTo>Terminals!!F</MapTo></IviVirtualName>"
             "<IviVirtualName><Name>Top</Name><MapTo>T</MapTo><VirtualRanges><IviVirtualRange><Min>2147483645</Min>"
             "<Max>2147483647</Max><StartingPhysicalIndex>2147483647</StartingPhysicalIndex></IviVirtualRange>"
             "</VirtualRanges></IviVirtualName>"
             "</VirtualNames>")
                .c_str())
          .c_str());
  ASSERT_HR(Init("DMM1"), S_OK) << TakeError().description;
  EXPECT_EQ(driver.GetPhysicalName("input1"), "Channel10");
  EXPECT_EQ(driver.GetPhysicalName("INPUT3"), "Channel12");
  EXPECT_EQ(driver.GetPhysicalName("Input4"), "Input4");
  EXPECT_EQ(driver.GetVirtualName("Channel11"), "Input2");
  EXPECT_EQ(driver.GetPhysicalName("front"), "F");
  // A range up to the largest 32-bit value ends, and its physical indexes do not wrap.
  EXPECT_EQ(driver.GetPhysicalName("Top2147483647"), "T2147483649");
  EXPECT_EQ(driver.GetModuleMappedName("Meas", "DC"), "Meas!!DC");
}

// The range 0 to 2000000000 holds 2000000001 names, so the driver has to refuse it without
// expanding it in full. The store itself is well formed, hence the general failure code and not
// kErrorStoreInvalid.
TEST_F(StoreContents, RangeOfTwoBillionNamesIsRefusedAtOnce) {
  const ConfigStoreFile file(
      Store((kSimulatedSession +
             "<VirtualNames><IviVirtualName><Name>Huge</Name><MapTo>H</MapTo><VirtualRanges><IviVirtualRange>"
             "<Min>0</Min><Max>2000000000</Max><StartingPhysicalIndex>0</StartingPhysicalIndex></IviVirtualRange>"
             "</VirtualRanges></IviVirtualName></VirtualNames>")
                .c_str())
          .c_str());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_HR(Init("DMM1"), kUnrecoverableFailure);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kNoWaitHangBound);
  const std::string description = TakeError().description;
  EXPECT_NE(description.find("expand to too many names at 'Huge'"), std::string::npos) << description;
  // Nothing of the refused range may remain in the name map; otherwise this would give H1.
  EXPECT_EQ(driver.GetPhysicalName("Huge1"), "Huge1");
}

TEST_F(StoreContents, InitialSettingsReadBackInEveryForm) {
  const ConfigStoreFile file(Store(
      (kSimulatedSession +
       Settings("<IviBoolean><Name>AutoZero</Name><Value>true</Value></IviBoolean>"
                "<IviReal><Name>Aperture</Name><Value>0.25</Value></IviReal>"
                "<IviInteger><Name>Digits</Name><Value>6</Value></IviInteger>"
                "<IviString><Name>Digits</Name><Value>7</Value></IviString>"
                "<IviStructure><Name>Nested</Name></IviStructure>"))
          .c_str())
                                 .c_str());
  ASSERT_HR(Init("DMM1"), S_OK) << TakeError().description;
  bool on = false;
  LONG number = 0;
  std::string text;
  double real = 0;
  EXPECT_TRUE(driver.GetConfigurableInitialSetting("autozero", &on));
  EXPECT_TRUE(on);
  EXPECT_TRUE(driver.GetConfigurableInitialSetting("AutoZero", &number));
  // A true boolean reads as -1, the numeric value of VARIANT_TRUE, not as 1.
  EXPECT_EQ(number, -1);
  EXPECT_FALSE(driver.GetConfigurableInitialSetting("AutoZero", &text));
  EXPECT_TRUE(driver.GetConfigurableInitialSetting("APERTURE", &real));
  EXPECT_DOUBLE_EQ(real, 0.25);
  // The later component of a name replaces the earlier one.
  EXPECT_TRUE(driver.GetConfigurableInitialSetting("digits", &text));
  EXPECT_EQ(text, "7");
  EXPECT_FALSE(driver.GetConfigurableInitialSetting("nested", &number));
}

// With the setting empty the store is the per-user one.
TEST_F(StoreContents, WithoutTheSettingThePerUserStoreIsRead) {
  const ConfigStoreFile file(nullptr);
  const std::filesystem::path configHome = std::filesystem::path(file.Path()).parent_path();
  std::filesystem::create_directory(configHome / "ivi");
  // The temporary stream closes at the end of this statement, so the text is written out before
  // Init reads it.
  std::ofstream(configHome / "ivi" / "IviConfigurationStore.xml") << Store(kSimulatedSession.c_str());
  // Has to come after file, which points this variable at its own path.
  setenv("QUVELLE_IVI_CONFIG_STORE", "", 1);
  setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
  const HRESULT hr = Init("DMM1");
  // Removed before the assertion, which leaves the test on failure and would otherwise pass the
  // variable on to later tests in this process.
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_HR(hr, S_OK) << TakeError().description;
  EXPECT_EQ(Text(&CDriver::get_IoResourceDescriptor), kBenchResource);
}

TEST_F(StoreContents, NullItemsAreInvalidValues) {
  constexpr HRESULT kInvalidValue = static_cast<HRESULT>(0x80047010);  // message 8
  EXPECT_HR(driver.LoadDriverConfiguration(nullptr), kInvalidValue);
  // The error names the loader itself, not the Initialize of the fixture's context.
  EXPECT_NE(TakeError().description.find("'LoadDriverConfiguration', parameter 'pDriverSession'"), std::string::npos);
  EXPECT_HR(driver.LoadVirtualNames(nullptr), kInvalidValue);
  // The casts choose among three overloads; a bare nullptr would be ambiguous. The parameter name
  // checked after them belongs to the last call, the one for IIviStructure.
  EXPECT_HR(driver.LoadConfigurableInitialSettings(static_cast<IIviDriverSession*>(nullptr)), kInvalidValue);
  EXPECT_HR(driver.LoadConfigurableInitialSettings(static_cast<IIviSoftwareModule*>(nullptr)), kInvalidValue);
  EXPECT_HR(driver.LoadConfigurableInitialSettings(static_cast<IIviStructure*>(nullptr)), kInvalidValue);
  EXPECT_NE(TakeError().description.find("parameter 'spConfigSettings'"), std::string::npos);
  EXPECT_HR(driver.LoadModuleNameMap(nullptr), kInvalidValue);
}

// A store read during one Initialize is not read again after it: the next Initialize reads the file anew.
TEST_F(StoreContents, EachInitializeReadsTheStoreAgain) {
  {
    const ConfigStoreFile file(Store(kSimulatedSession.c_str()).c_str());
    ASSERT_HR(Init("DMM1"), S_OK) << TakeError().description;
  }
  ASSERT_HR(driver.Close(), S_OK);
  const ConfigStoreFile other(nullptr);
  // Without a store, DMM1 is taken as the address itself, and simulation must come from the option
  // string. Data left from the first call would show as kBenchResource and the logical name DMM1.
  ASSERT_HR(Init("DMM1", "Simulate=true"), S_OK) << TakeError().description;
  EXPECT_EQ(Text(&CDriver::get_IoResourceDescriptor), "DMM1");
  EXPECT_EQ(Text(&CDriver::get_LogicalName), "");
}

}  // namespace
