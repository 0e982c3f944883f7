// The store file's XML reader is loaded only when there is a store file to read: a driver that finds none
// starts without libxml2 and what it pulls in, and one that finds one reads it as before. A program of its
// own, linked with the driver only, so that nothing else maps the parser; the test that reads a store does
// so in a child process, so the parser never stays mapped in the program whatever order the tests run in.
#include <gtest/gtest.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "quvelle/quvelle.h"
#include "support/config_store_file.h"

namespace {

bool IsMapped(const std::string& libraryName) {
  struct Search {
    const std::string& name;
    bool found = false;
  } search{libraryName};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name && std::string(info->dlpi_name).find(s->name) != std::string::npos) s->found = true;
        return 0;
      },
      &search);
  return search.found;
}

constexpr const char* kParserLibraries[] = {"libxml2.so", "libquvelle_iviconfig_xml.so"};

TEST(StoreReaderLoading, StartWithoutStoreFileLeavesTheParserUnloaded) {
  const ConfigStoreFile noFile(nullptr);
  ViSession vi = VI_NULL;
  ASSERT_EQ(Quvelle_InitWithOptions("TCPIP0::127.0.0.1::5025::SOCKET", VI_FALSE, VI_FALSE, "Simulate=true", &vi),
            VI_SUCCESS);
  ViReal64 volts = 0;
  EXPECT_EQ(Quvelle_MeasureVoltageDC(vi, 10.0, 0.001, &volts), VI_SUCCESS);
  EXPECT_EQ(Quvelle_close(vi), VI_SUCCESS);
  ASSERT_TRUE(IsMapped("libquvelle_iviconfig.so"));  // the store object was asked, and found no file
  for (const char* library : kParserLibraries) EXPECT_FALSE(IsMapped(library)) << library;
}

void ReadStoreThroughTheLoadedParser() {
  // Only the store can make this open work: its session simulates, and the asset's address has no meter.
  const ConfigStoreFile file(
      "<IviConfigStore>\n<DriverSessions><IviDriverSession><Name>BenchDmm</Name><HardwareAsset>Bench</HardwareAsset>"
      "<Simulate>true</Simulate></IviDriverSession></DriverSessions>\n"
      "<HardwareAssets><IviHardwareAsset><Name>Bench</Name><IOResourceDescriptor>TCPIP0::127.0.0.1::1::SOCKET"
      "</IOResourceDescriptor></IviHardwareAsset></HardwareAssets>\n"
      "<LogicalNames><IviLogicalName><Name>DMM1</Name><Session>BenchDmm</Session></IviLogicalName></LogicalNames>\n"
      "</IviConfigStore>\n");
  ViSession vi = VI_NULL;
  ASSERT_EQ(Quvelle_init("DMM1", VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
  ViBoolean simulating = VI_FALSE;
  EXPECT_EQ(Quvelle_GetAttributeViBoolean(vi, "", IVI_ATTR_SIMULATE, &simulating), VI_SUCCESS);
  EXPECT_EQ(simulating, VI_TRUE);
  EXPECT_EQ(Quvelle_close(vi), VI_SUCCESS);
  for (const char* library : kParserLibraries) EXPECT_TRUE(IsMapped(library)) << library;
}

TEST(StoreReaderLoading, StoreFileIsReadThroughTheLoadedParser) {
  EXPECT_EXIT(
      {
        ReadStoreThroughTheLoadedParser();
        std::fflush(stdout);
        std::_Exit(testing::Test::HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
