// The configuration server stand-in: where it looks for the store, what its COM faces hand out, and how the
// reader refuses a file that is no store, with the line, before anything is replaced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <utility>

#include "comrt/class_table.h"
#include "comrt/exception.h"
#include "ivi_config/ivi_config_server.h"
#include "ivi_config/store_reader.h"
#include "support/config_store_file.h"
#include "support/hang_bound.h"
#include "support/printers.h"
#include "support/scoped_setting.h"
#include "support/taken_error.h"

namespace {

using support::PrintTo;  // the table cases print as their names

// A small store with one full driver session and one that has just a name. Items refer to each
// other by name: DMM1 leads to BenchDmm, which leads to the asset Bench and its resource
// descriptor. The four settings cover one data type each, with spellings that need decoding: an
// entity and a non-ASCII letter in the text, an exponent in the real and 1 for a true boolean.
// Tests below depend on the order of the items.
constexpr char kStore[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<IviConfigStore>
  <DriverSessions>
    <IviDriverSession>
      <Name>BenchDmm</Name>
      <Description>The meter on the bench</Description>
      <HardwareAsset>Bench</HardwareAsset>
      <SoftwareModule>Quvelle</SoftwareModule>
      <DataComponents>
        <IviStructure>
          <Name>Configurable Initial Settings</Name>
          <DataComponents>
            <IviString><Name>Label</Name><Value>Ωhm &amp; volts</Value></IviString>
            <IviInteger><Name>Digits</Name><Value>-6</Value></IviInteger>
            <IviReal><Name>Aperture</Name><Value>1e-3</Value></IviReal>
            <IviBoolean><Name>AutoZero</Name><Value>1</Value></IviBoolean>
          </DataComponents>
        </IviStructure>
      </DataComponents>
    </IviDriverSession>
    <IviDriverSession><Name>Spare</Name></IviDriverSession>
  </DriverSessions>
  <HardwareAssets>
    <IviHardwareAsset><Name>Bench</Name><IOResourceDescriptor>TCPIP0::192.0.2.7::5025::SOCKET</IOResourceDescriptor></IviHardwareAsset>
  </HardwareAssets>
  <SoftwareModules><IviSoftwareModule><Name>Quvelle</Name></IviSoftwareModule></SoftwareModules>
  <LogicalNames><IviLogicalName><Name>DMM1</Name><Session>BenchDmm</Session></IviLogicalName></LogicalNames>
</IviConfigStore>
)";

// Gives each test its own store object, with nothing loaded yet, and helpers to fetch a session
// and read a name.
class ConfigStore : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal check in SetUp keeps the test body from running, so the tests can use the store
    // without a null check.
    ASSERT_HR(CoCreateInstance(CLSID_IviConfigStore, nullptr, CLSCTX_ALL, IIviConfigStore::iid,
                               reinterpret_cast<void**>(&store)),
              S_OK);
  }
  // Looks up one session by a number or a text, as the variant holds. A failed lookup is not
  // reported here: the returned pointer is null and the code is left in last, so tests can expect
  // failures. The collection is fetched anew each time and so reflects the latest load.
  CComPtr<IIviDriverSession> Session(const CComVariant& index) {
    CComPtr<IIviDriverSessionCollection> sessions;
    EXPECT_HR(store->get_DriverSessions(&sessions), S_OK);
    CComPtr<IIviDriverSession> session;
    last = sessions->get_Item(index, &session);
    return session;
  }
  // Works for any item with get_Name. The item must not be null, so tests that may get no session
  // check it first.
  template <class I>
  static std::string Name(I* item) {
    CComBSTR name;
    EXPECT_HR(item->get_Name(&name), S_OK);
    return name.ToAnsi();
  }

  CComPtr<IIviConfigStore> store;
  // The code of the latest Session lookup; the next one overwrites it, so check it straight away.
  HRESULT last = S_OK;
};

TEST_F(ConfigStore, SessionsByPositionNameAndLogicalName) {
  const ConfigStoreFile file(kStore);
  ASSERT_HR(store->Deserialize(CComBSTR(file.Path())), S_OK) << TakeError().description;
  // Positions count from 1, so 2 is the second session in the file.
  EXPECT_EQ(Name(Session(CComVariant(LONG{2})).get()), "Spare");
  EXPECT_EQ(Name(Session(CComVariant(std::string_view("BenchDmm"))).get()), "BenchDmm");
  // No session is called DMM1; the name is found among the logical names and followed to its
  // session.
  const CComPtr<IIviDriverSession> session = Session(CComVariant(std::string_view("DMM1")));
  ASSERT_TRUE(session);
  EXPECT_EQ(Name(session.get()), "BenchDmm");
  CComPtr<IIviHardwareAsset> asset;
  ASSERT_HR(session->get_HardwareAsset(&asset), S_OK);
  CComBSTR resource;
  EXPECT_HR(asset->get_IOResourceDescriptor(&resource), S_OK);
  EXPECT_EQ(resource.ToAnsi(), "TCPIP0::192.0.2.7::5025::SOCKET");

  // There are two sessions, so 3 is just past the end. A bad position and an unknown name give
  // different error codes.
  EXPECT_FALSE(Session(CComVariant(LONG{3})));
  EXPECT_HR(last, DISP_E_BADINDEX);
  EXPECT_FALSE(Session(CComVariant(std::string_view("DMM9"))));
  EXPECT_HR(last, ivi_config::kErrorNotInStore);
  EXPECT_EQ(TakeError().description, "The IVI configuration store holds no item named 'DMM9'.");
  CComPtr<IIviHardwareAsset> none;
  // A session without a hardware asset is no error: the call succeeds and hands out a null
  // pointer, which callers must check.
  EXPECT_HR(Session(CComVariant(LONG{2}))->get_HardwareAsset(&none), S_OK);
  EXPECT_FALSE(none);
}

TEST_F(ConfigStore, DataComponentsAnswerTheirTypedInterfaceOnly) {
  const ConfigStoreFile file(kStore);
  ASSERT_HR(store->Deserialize(CComBSTR(file.Path())), S_OK) << TakeError().description;
  CComPtr<IIviDataComponentCollection> components;
  ASSERT_HR(Session(CComVariant(LONG{1}))->get_DataComponents(&components), S_OK);
  CComPtr<IIviDataComponent> settings;
  ASSERT_HR(components->get_Item(CComVariant(std::string_view("Configurable Initial Settings")), &settings), S_OK);
  CComPtr<IIviStructure> structure;
  // The collection hands out the general component interface; what is special to a type is reached
  // by querying for its own interface.
  ASSERT_HR(settings.QueryInterface(&structure), S_OK);
  CComPtr<IIviDataComponentCollection> members;
  ASSERT_HR(structure->get_DataComponents(&members), S_OK);
  LONG count = 0;
  EXPECT_HR(members->get_Count(&count), S_OK);
  EXPECT_EQ(count, 4);

  std::vector<std::string> types;
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IIviDataComponent> member;
    ASSERT_HR(members->get_Item(CComVariant(i), &member), S_OK);
    CComBSTR type;
    EXPECT_HR(member->get_Type(&type), S_OK);
    types.push_back(type.ToAnsi());
  }
  // The members come in file order, each with the type its element name gives it.
  EXPECT_EQ(types, (std::vector<std::string>{"String", "Integer", "Real", "Boolean"}));

  CComPtr<IIviDataComponent> label;
  ASSERT_HR(members->get_Item(CComVariant(LONG{1}), &label), S_OK);
  CComPtr<IIviString> text;
  ASSERT_HR(label.QueryInterface(&text), S_OK);
  CComBSTR value;
  EXPECT_HR(text->get_Value(&value), S_OK);
  // Compared as UTF-16 units, since a narrow conversion back could hide a wrong decoding. The
  // entity &amp; must have become a plain &.
  EXPECT_EQ(std::u16string(value.m_str, value.Length()), u"Ωhm & volts");  // UTF-8 in, UTF-16 out
  CComPtr<IIviInteger> notAnInteger;
  // A text component must refuse the integer interface, so a caller cannot read a value as the
  // wrong type.
  EXPECT_HR(label.QueryInterface(&notAnInteger), E_NOINTERFACE);
}

TEST_F(ConfigStore, FailedLoadKeepsWhatWasLoaded) {
  const ConfigStoreFile file(kStore);
  ASSERT_HR(store->Deserialize(CComBSTR(file.Path())), S_OK) << TakeError().description;
  // Two loads fail after the good one, first on a path with nothing there, then on a folder. They
  // give different codes: the folder exists, so it counts as an invalid store, not a missing one.
  EXPECT_HR(store->Deserialize(CComBSTR(file.Path() + ".missing")), ivi_config::kErrorStoreNotFound);
  EXPECT_EQ(TakeError().description, "No IVI configuration store file was found at " + file.Path() + ".missing.");
  EXPECT_HR(store->Deserialize(CComBSTR(std::filesystem::path(file.Path()).parent_path().string())),
            ivi_config::kErrorStoreInvalid);
  EXPECT_NE(TakeError().description.find("it is no regular file"), std::string::npos);
  // The first session of the good load is still there, so neither failure emptied the store.
  EXPECT_EQ(Name(Session(CComVariant(LONG{1})).get()), "BenchDmm");
}

struct NoFileCase {
  const char* name;
  // Puts something that is not a regular file at the given path, which must be free.
  void (*make)(const std::string& path);
};

// Mode 0600 lets the owner read and write the FIFO, so missing permission is not what stops the
// load, and the test can open it as a writer if it has to.
const NoFileCase kNoFiles[] = {
    {"Folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
    {"Fifo", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); }},
};

// ConfigStore is a testing::Test already, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ConfigStoreNoFile : public ConfigStore, public testing::WithParamInterface<NoFileCase> {};

// What is no regular file is refused at once: a FIFO is not opened as a reader that waits for a writer.
TEST_P(ConfigStoreNoFile, IsRefusedWithoutWaiting) {
  // With nullptr the path is chosen but no file is written, which leaves it free for the case to
  // fill.
  const ConfigStoreFile file(nullptr);
  GetParam().make(file.Path());
  // The load runs on a thread of its own so that the test can notice it hanging. The error is
  // taken in the same lambda because COM error information belongs to the thread that set it.
  auto load = std::async(std::launch::async, [&] {
    const HRESULT hr = store->Deserialize(CComBSTR(file.Path()));
    return std::make_pair(hr, TakeError().description);
  });
  // After a timeout the reader must be released, or the get below would block for good and hang
  // the whole program instead of failing one test.
  if (load.wait_for(kNoWaitHangBound) == std::future_status::timeout) {
    ADD_FAILURE() << "the load waits";
    ::close(::open(file.Path().c_str(), O_WRONLY));  // a writer lets the waiting reader go
  }
  const auto [hr, description] = load.get();
  EXPECT_HR(hr, ivi_config::kErrorStoreInvalid);
  EXPECT_NE(description.find("it is no regular file"), std::string::npos) << description;
}

INSTANTIATE_TEST_SUITE_P(Table, ConfigStoreNoFile, testing::ValuesIn(kNoFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigStore, FileAboveTheSizeBoundIsRefused) {
  const ConfigStoreFile file(nullptr);
  // The tags add 33 bytes to exactly 16 MiB of spaces, so the file is just over the bound. The
  // document is well-formed, so its size is the reason for the refusal. The temporary stream is
  // closed at the end of the statement, before the load reads the file.
  std::ofstream(file.Path(), std::ios::binary) << "<IviConfigStore>" << std::string(16 * 1024 * 1024, ' ')
                                               << "</IviConfigStore>";
  EXPECT_HR(store->Deserialize(CComBSTR(file.Path())), ivi_config::kErrorStoreInvalid);
  EXPECT_NE(TakeError().description.find("it is bigger than 16 MiB"), std::string::npos);
}

TEST_F(ConfigStore, LocationsFromTheSettingThenPerUserThenSystemWide) {
  const ConfigStoreFile file(nullptr);
  CComBSTR location;
  EXPECT_HR(store->get_ProcessDefaultLocation(&location), S_OK);
  // Creating the file object is enough to make the setting name its path, even though nothing
  // exists there.
  EXPECT_EQ(location.ToAnsi(), file.Path());

  const std::string configHome = std::filesystem::path(file.Path()).parent_path().string();
  // Points the per-user search at the test's own folder, so the real configuration of whoever runs
  // the test is not looked at.
  setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
  EXPECT_HR(store->get_MasterLocation(&location), S_OK);
  // No per-user file exists yet, so the system-wide path is the answer.
  EXPECT_EQ(location.ToAnsi(), "/etc/ivi/IviConfigurationStore.xml");
  std::filesystem::create_directory(configHome + "/ivi");
  std::ofstream(configHome + "/ivi/IviConfigurationStore.xml") << kStore;
  // The same store object now answers with the per-user file, so the search has to run on each
  // call and its result must not be kept from the first.
  EXPECT_HR(store->get_MasterLocation(&location), S_OK);
  EXPECT_EQ(location.ToAnsi(), configHome + "/ivi/IviConfigurationStore.xml");
  unsetenv("XDG_CONFIG_HOME");
}

// A store that is not there is told by where it was looked for, in the order of the search; "@" stands for
// the test's folder.
struct MissingStore {
  const char* name;
  // An empty string means set but empty, which the search treats like unset.
  const char* storeSetting;  // nullptr: unset
  const char* configHome;    // XDG_CONFIG_HOME
  const char* home;
  const char* text;
};

// The rows go down the search order. A setting that names a path ends the search there, with no
// fallback. Without it the per-user path comes from XDG_CONFIG_HOME, or from .config under HOME
// when that is unset. With neither, only the system-wide path is left, and the message then names
// that one alone.
const MissingStore kMissingStores[] = {
    {"NamedByTheSetting", "@/named.xml", "@", "@",
     "No IVI configuration store file was found: QUVELLE_IVI_CONFIG_STORE names @/named.xml, which does not exist."},
    {"SearchedPerUserThenSystemWide", "", "@/config", "@",
     "No IVI configuration store file was found: QUVELLE_IVI_CONFIG_STORE is not set, and neither "
     "@/config/ivi/IviConfigurationStore.xml nor /etc/ivi/IviConfigurationStore.xml exists."},
    {"PerUserFromTheHome", nullptr, nullptr, "@",
     "No IVI configuration store file was found: QUVELLE_IVI_CONFIG_STORE is not set, and neither "
     "@/.config/ivi/IviConfigurationStore.xml nor /etc/ivi/IviConfigurationStore.xml exists."},
    {"NoPerUserStoreWithoutAHome", nullptr, nullptr, nullptr,
     "No IVI configuration store file was found: QUVELLE_IVI_CONFIG_STORE is not set, and "
     "/etc/ivi/IviConfigurationStore.xml does not exist."},
};

// Joins the store fixture with a parameter in the same way as ConfigStoreNoFile.
class MissingStoreText : public ConfigStore, public testing::WithParamInterface<MissingStore> {};

TEST_P(MissingStoreText, NamesWhereTheStoreWasLookedFor) {
  // On a machine with a system-wide store the search would succeed and there would be no message
  // to compare.
  if (std::filesystem::exists("/etc/ivi/IviConfigurationStore.xml")) GTEST_SKIP() << "this machine has a store";
  // Serves only for its folder; the setting it makes is replaced by the settings below.
  const ConfigStoreFile folder(nullptr);
  const std::string at = std::filesystem::path(folder.Path()).parent_path().string();
  auto here = [&](const char* text) {
    std::string replaced = text ? text : "";
    // Each step skips the text just inserted, so an @ inside the folder's own path is not replaced
    // again, which would never end. With the folder /tmp/x, "@/named.xml" becomes
    // "/tmp/x/named.xml" and the search goes on at index 6.
    for (size_t i = 0; (i = replaced.find('@', i)) != std::string::npos; i += at.size()) replaced.replace(i, 1, at);
    return replaced;
  };
  const MissingStore& c = GetParam();
  const std::string storeSetting = here(c.storeSetting), configHome = here(c.configHome), home = here(c.home);
  // The null test is made on the case, not on the expanded string, because the helper turns null
  // into "" and the difference between unset and empty would be lost.
  const ScopedSetting settings[] = {{"QUVELLE_IVI_CONFIG_STORE", c.storeSetting ? storeSetting.c_str() : nullptr},
                                    {"XDG_CONFIG_HOME", c.configHome ? configHome.c_str() : nullptr},
                                    {"HOME", c.home ? home.c_str() : nullptr}};
  CComBSTR location;
  ASSERT_HR(store->get_ProcessDefaultLocation(&location), S_OK);
  // An empty answer means that the setting names nothing, and the search goes on to the master
  // location. The first row stops before this step, while the other three take it.
  if (location.Length() == 0) {
    ASSERT_HR(store->get_MasterLocation(&location), S_OK);
  }
  EXPECT_HR(store->Deserialize(location), ivi_config::kErrorStoreNotFound);
  // A location that comes from the search is explained by the whole search; a path of the caller's
  // own, as in FailedLoadKeepsWhatWasLoaded, is just reported as not found.
  EXPECT_EQ(TakeError().description, here(c.text));
}

INSTANTIATE_TEST_SUITE_P(Searches, MissingStoreText, testing::ValuesIn(kMissingStores),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadStore {
  const char* name;
  const char* xml;
  // Starts with the line number, as in ":2: the name is empty", and may be just the beginning of
  // the message.
  const char* error;  // after the file name
};

const BadStore kBadStores[] = {
    {"NotXml", "IviConfigStore", ":1: Start tag expected, '<' not found"},
    {"Empty", "", ":1: Document is empty"},
    {"WrongRoot", "<Store/>", ":1: the root element is <Store>, not <IviConfigStore>"},
    {"ExternalEntity",
     "<!DOCTYPE IviConfigStore [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>\n<IviConfigStore/>",
     ":1: a document type declaration is not allowed"},
    {"UndeclaredEntity", "<IviConfigStore>\n<DriverSessions>&secret;</DriverSessions></IviConfigStore>",
     ":2: Entity 'secret' not defined"},
    {"NameMissing", "<IviConfigStore><SoftwareModules>\n<IviSoftwareModule/></SoftwareModules></IviConfigStore>",
     ":2: <IviSoftwareModule> has no <Name>"},
    {"NameEmpty", "<IviConfigStore><SoftwareModules>\n<IviSoftwareModule><Name/></IviSoftwareModule>"
                  "</SoftwareModules></IviConfigStore>",
     ":2: the name is empty"},
    {"NameTwice",
     "<IviConfigStore><SoftwareModules><IviSoftwareModule><Name>A</Name></IviSoftwareModule>\n"
     "<IviSoftwareModule><Name>A</Name></IviSoftwareModule></SoftwareModules></IviConfigStore>",
     ":2: a second <IviSoftwareModule> is named 'A'"},
    {"FieldTwice",
     "<IviConfigStore><DriverSessions><IviDriverSession><Name>S</Name><Cache>1</Cache>\n<Cache>0</Cache>"
     "</IviDriverSession></DriverSessions></IviConfigStore>",
     ":2: <Cache> appears twice in <IviDriverSession>"},
    {"IntegerTooBig",
     "<IviConfigStore><SoftwareModules><IviSoftwareModule><Name>M</Name><DataComponents>\n"
     "<IviInteger><Name>N</Name><Value>2147483648</Value></IviInteger></DataComponents></IviSoftwareModule>"
     "</SoftwareModules></IviConfigStore>",
     ":2: <Value> holds '2147483648', which is no 32-bit integer"},
    {"TextBetweenElements", "<IviConfigStore>\nstray</IviConfigStore>", ":2: <IviConfigStore> holds text outside"},
    {"ElementInAValue",
     "<IviConfigStore><HardwareAssets><IviHardwareAsset><Name>H<b/></Name></IviHardwareAsset></HardwareAssets>"
     "</IviConfigStore>",
     ":1: <Name> may hold only text"},
    {"LogicalNameToNoSession",
     "<IviConfigStore><LogicalNames><IviLogicalName><Name>L</Name>\n<Session>S</Session></IviLogicalName>"
     "</LogicalNames></IviConfigStore>",
     ":2: no driver session is named 'S'"},
    // Fails in the XML library's converter, outside the parse proper.
    {"UndecodableText", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><IviConfigStore>\x81 </IviConfigStore>",
     ":1: input conversion failed"},
};

// Calls the reader directly on text in memory, so neither a store object nor a file is needed.
class StoreReader : public testing::TestWithParam<BadStore> {};

// The error reaches the caller, and nothing is written on the program's stderr.
TEST_P(StoreReader, RefusesWithFileAndLine) {
  // Capture starts before the parse because an XML library may print its errors by default. It is
  // ended after the catch block, so both outcomes reach it.
  testing::internal::CaptureStderr();
  try {
    // The second argument supplies the file name for the message; the content is the first.
    ivi_config::ReadStore(GetParam().xml, "store.xml");
    ADD_FAILURE() << "no error";
  } catch (const CAtlException& error) {
    EXPECT_HR(error.m_hr, ivi_config::kErrorStoreInvalid);
    // For NameEmpty the message must begin "store.xml:2: the name is empty". Just the beginning is
    // compared, so more text may follow.
    EXPECT_TRUE(error.m_description.starts_with(std::string("store.xml") + GetParam().error)) << error.m_description;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

INSTANTIATE_TEST_SUITE_P(BadStores, StoreReader, testing::ValuesIn(kBadStores),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
