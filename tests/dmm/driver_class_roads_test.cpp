// The driver class's own roads to the meter, through the COM object against the meter emulator: the
// configuration query with its reply parsing, and the system interface (direct I/O and the I/O timeout).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "comrt/bstr.h"
#include "comrt/class_table.h"
#include "comrt/safearray.h"
#include "meter_emulator/meter_emulator.h"
#include "quvelle/quvelle_com.h"
#include "support/printers.h"
#include "support/taken_error.h"
#include "visa_com/visa_com.h"

namespace {

using support::PrintTo;  // the table cases print as their names

using quvelle::emulator::Fault;
using quvelle::emulator::MeterEmulator;

// Drives a driver made by CoCreateInstance against a meter emulator in the same fixture, and
// checks both what a call returns and what the emulator received. SetUp creates the object and
// fetches its system interface but doesn't connect; a test calls Initialize with its own option
// string, where an empty one opens a session with the emulator and "Simulate=true" sends it
// nothing. The table test injects a reply and compares the three values parsed from it. The system
// interface is used for timeouts and raw bytes and needs Initialize first.
class DriverClassRoads : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HR(CoCreateInstance(CLSID_Quvelle, nullptr, CLSCTX_INPROC_SERVER, IQuvelle::iid,
                               reinterpret_cast<void**>(&driver)),
              S_OK);
    ASSERT_HR(driver->get_System(&system), S_OK);
  }
  void TearDown() override {
    // Starts as false, so a driver that was never initialized, or whose Initialize failed, is not
    // closed.
    VARIANT_BOOL initialized = VARIANT_FALSE;
    driver->get_Initialized(&initialized);
    if (initialized) {
      EXPECT_HR(driver->Close(), S_OK);
    }
  }

  HRESULT Initialize(const char* options) {
    CComBSTR resource(meter.ResourceName()), optionString(options);
    // The two false flags decline the identity query and the reset that an IVI driver can do here,
    // so neither adds to the commands the emulator records.
    return driver->Initialize(resource, VARIANT_FALSE, VARIANT_FALSE, optionString);
  }

  // Declared first and so destroyed last: the interface pointers below are released while the
  // emulator still exists.
  MeterEmulator meter;
  CComPtr<IQuvelle> driver;
  CComPtr<IQuvelleSystem> system;
};

constexpr HRESULT kUnexpectedResponse = static_cast<HRESULT>(0x80047059);  // message 23

struct ConfigurationCase {
  const char* name;
  const char* reply;  // sent with a line feed
  HRESULT status;
  QuvelleFunctionEnum function;
  // Zero where the reply has no number: "PER +1.0E+00," gives 1.0 and 0.0. A refused reply also
  // leaves zeros, not the -1 the test starts with, so both outputs are emptied even on failure.
  double range, resolution;
};

// Function starts as QuvelleFunctionPeriod, which none of the replies names; a refused reply leaves it so.
const ConfigurationCase kConfigurations[] = {
    {"Quoted", "\"VOLT +1.000000E+01,+3.000000E-06\"", S_OK, QuvelleFunctionDCVoltage, 10.0, 3e-6},
    {"Unquoted", "VOLT:AC +1.000000E+02,+1.000000E-05", S_OK, QuvelleFunctionACVoltage, 100.0, 1e-5},
    {"QuotesAnywhere", "\"CURR:AC\" \"+1.0E+00\",\"+1.0E-06\"", S_OK, QuvelleFunctionACCurrent, 1.0, 1e-6},
    {"UnknownWordRefused", "\"VOLT:DC +1.0E+01,+1.0E-06\"", kUnexpectedResponse, QuvelleFunctionPeriod, 0.0, 0.0},
    {"DoubledQuotesRemoved", "\"\"RES\"\" +1.0E+03,+1.0E-01", S_OK, QuvelleFunctionResistance, 1000.0, 0.1},
    {"LetterCaseCounts", "volt +1.0E+01,+1.0E-06", kUnexpectedResponse, QuvelleFunctionPeriod, 0.0, 0.0},
    {"BlanksBeforeTheNumbers", "  FRES   +1.0E+03,   +2.5E-02", S_OK, QuvelleFunctionFResistance, 1000.0, 0.025},
    {"LeadingCommasSkipped", "FREQ ,,+3.0E+00,+1.0E-05", S_OK, QuvelleFunctionFrequency, 3.0, 1e-5},
    {"CommaWithoutResolution", "PER +1.0E+00,", S_OK, QuvelleFunctionPeriod, 1.0, 0.0},
    {"WordAlone", "\"CONT\"", S_OK, QuvelleFunctionContinuity, 0.0, 0.0},
    {"WordAndRangeOnly", "DIOD +1.0E+00", S_OK, QuvelleFunctionDiode, 1.0, 0.0},
    {"NoNumbersRefused", "TEMP abc,def", kUnexpectedResponse, QuvelleFunctionPeriod, 0.0, 0.0},
    {"JunkAfterANumberRefused", "TCO 12volts,3e-3x", kUnexpectedResponse, QuvelleFunctionPeriod, 0.0, 0.0},
    {"EmptyReplyRefused", "", kUnexpectedResponse, QuvelleFunctionPeriod, 0.0, 0.0},
};

class ConfigurationReplies : public DriverClassRoads, public testing::WithParamInterface<ConfigurationCase> {};

// Quotes are dropped wherever they stand, so "CURR:AC" "+1.0E+00","+1.0E-06" reads as CURR:AC with
// 1.0 and 1e-6. The word must match exactly: VOLT is known, VOLT:DC and volt are not. A word alone
// is enough, as CONT shows, but text after it that isn't a number gets the reply refused.
TEST_P(ConfigurationReplies, AreParsedWordFirstThenTwoNumbers) {
  const ConfigurationCase& c = GetParam();
  ASSERT_HR(Initialize(""), S_OK) << TakeError().description;
  // The line feed ends the reply for the reader; it is not part of the text quoted in the error
  // message.
  meter.InjectFault(Fault::GarbageReply(std::string(c.reply) + "\n"));
  QuvelleFunctionEnum function = QuvelleFunctionPeriod;
  // No row expects -1, so an output that was never set can't pass for a result.
  double range = -1, resolution = -1;
  EXPECT_HR(driver->GetConfiguration(&function, &range, &resolution), c.status);
  const std::string description = TakeError().description;
  if (FAILED(c.status)) {
    // The message quotes the reply as received, with its quotation marks, and not the stripped
    // text that was parsed.
    EXPECT_NE(description.find("received unrecognized string '" + std::string(c.reply) + "'"), std::string::npos)
        << description;
  }
  EXPECT_EQ(function, c.function);
  EXPECT_DOUBLE_EQ(range, c.range);
  EXPECT_DOUBLE_EQ(resolution, c.resolution);
}

// The row names become test names, so they must be unique and contain no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Table, ConfigurationReplies, testing::ValuesIn(kConfigurations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriverClassRoads, ConfigurationOfTheMeter) {
  ASSERT_HR(Initialize(""), S_OK) << TakeError().description;
  QuvelleFunctionEnum function = QuvelleFunctionPeriod;
  double range = -1, resolution = -1;
  ASSERT_HR(driver->GetConfiguration(&function, &range, &resolution), S_OK) << TakeError().description;
  EXPECT_EQ(function, QuvelleFunctionDCVoltage);
  // Compared with the emulator's settings and not with fixed numbers, so the test holds if the
  // emulator's starting range changes.
  EXPECT_DOUBLE_EQ(range, meter.Settings().range);
  EXPECT_DOUBLE_EQ(resolution, meter.Settings().resolution);
  EXPECT_EQ(meter.ReceivedCommands().back(), "CONF?");
}

TEST_F(DriverClassRoads, FailedConfigurationQueryReturnsItsStatusAndKeepsFunction) {
  ASSERT_HR(Initialize(""), S_OK) << TakeError().description;
  // The query below waits for a reply that never comes; the short timeout keeps that wait brief.
  // It can be set only once Initialize has opened the session.
  ASSERT_HR(system->put_IOTimeout(200), S_OK);
  meter.InjectFault(Fault::NoReply());
  QuvelleFunctionEnum function = QuvelleFunctionPeriod;
  double range = -1, resolution = -1;
  EXPECT_TRUE(FAILED(driver->GetConfiguration(&function, &range, &resolution)));
  EXPECT_EQ(function, QuvelleFunctionPeriod);
  // On failure too the numbers are emptied while function keeps the caller's value.
  EXPECT_EQ(range, 0.0);
  EXPECT_EQ(resolution, 0.0);
}

TEST_F(DriverClassRoads, IoTimeoutIsTheSessionsTimeout) {
  ASSERT_HR(Initialize(""), S_OK) << TakeError().description;
  ASSERT_HR(system->put_IOTimeout(5000), S_OK);
  LONG timeout = 0;
  ASSERT_HR(system->get_IOTimeout(&timeout), S_OK);
  EXPECT_EQ(timeout, 5000);
}

TEST_F(DriverClassRoads, DirectWritesAndReadsBypassTheBuffer) {
  ASSERT_HR(Initialize(""), S_OK) << TakeError().description;
  // The text carries its own line feed, which ends the command for the meter.
  CComBSTR query(std::string_view("*IDN?\n"));
  ASSERT_HR(system->WriteString(query), S_OK) << TakeError().description;
  SAFEARRAY* reply = nullptr;
  // Accepts any success code, since a read may report how it ended with one other than S_OK.
  ASSERT_TRUE(SUCCEEDED(system->ReadBytes(&reply))) << TakeError().description;
  ASSERT_NE(reply, nullptr);
  const ULONG count = SafeArrayElementCount(reply);
  void* data = nullptr;
  ASSERT_HR(SafeArrayAccessData(reply, &data), S_OK);
  // The array holds bare bytes without a closing null, so the length has to come from the element
  // count.
  const std::string bytes(static_cast<const char*>(data), count);
  // Must come before the destroy, which refuses an array that is still locked. The caller owns the
  // reply and has to free it.
  SafeArrayUnaccessData(reply);
  SafeArrayDestroy(reply);
  EXPECT_TRUE(bytes.ends_with("\n")) << bytes;  // the terminator as the meter sent it
  EXPECT_NE(bytes.find(','), std::string::npos) << bytes;

  // Five elements for the four characters of *CLS and the line feed; the literal's closing null is
  // not copied.
  SAFEARRAY* command = SafeArrayCreateVector(VT_UI1, 0, 5);
  ASSERT_HR(SafeArrayAccessData(command, &data), S_OK);
  std::copy_n("*CLS\n", 5, static_cast<char*>(data));
  SafeArrayUnaccessData(command);
  LONGLONG written = 0;
  // The array is passed by reference but stays the test's own, and is freed below.
  EXPECT_HR(system->WriteBytes(&command, &written), S_OK) << TakeError().description;
  EXPECT_EQ(written, 5);
  SafeArrayDestroy(command);
}

TEST_F(DriverClassRoads, DirectIoHandsOutTheSameFormattedIoEachTime) {
  ASSERT_HR(Initialize(""), S_OK) << TakeError().description;
  CComPtr<IFormattedIO488> first, second;
  ASSERT_HR(system->get_DirectIO(&first), S_OK);
  ASSERT_HR(system->get_DirectIO(&second), S_OK);
  EXPECT_NE(first.get(), nullptr);
  // Equal pointers mean that settings a client makes on the formatted I/O object are still there
  // when it is fetched again.
  EXPECT_EQ(first.get(), second.get());
}

TEST_F(DriverClassRoads, SystemInterfaceIsRefusedInSimulation) {
  ASSERT_HR(Initialize("Simulate=true"), S_OK) << TakeError().description;
  const char* kRefusal =
      "Quvelle: I/O error: .\r\nDirect I/O operations are not available in simulation mode.";
  // A start value other than zero, so the check below can tell that the refused getter emptied its
  // output.
  LONG timeout = 7;
  EXPECT_HR(system->get_IOTimeout(&timeout), E_QUVELLE_IO_GENERAL);
  EXPECT_EQ(TakeError().description, kRefusal);
  EXPECT_EQ(timeout, 0);
  EXPECT_HR(system->put_IOTimeout(100), E_QUVELLE_IO_GENERAL);
  EXPECT_EQ(TakeError().description, kRefusal);
  CComBSTR text(std::string_view("*IDN?"));
  EXPECT_HR(system->WriteString(text), E_QUVELLE_IO_GENERAL);
  CComPtr<IFormattedIO488> formatted;
  EXPECT_HR(system->get_DirectIO(&formatted), E_QUVELLE_IO_GENERAL);
  EXPECT_EQ(formatted.get(), nullptr);
  // The refusals happen inside the driver: neither Initialize nor any of the calls above sent the
  // meter a command.
  EXPECT_TRUE(meter.ReceivedCommands().empty());
}

}  // namespace
