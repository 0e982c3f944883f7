// Number texts while the host program runs a locale with a decimal comma: printing writes ".", scanning
// takes "." for the decimal point and a comma for a separator, through the command string writer and the
// instrument buffer alike; the host's locale is back in place after each call.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "fakes/recording_error_reporter.h"
#include "fakes/scripted_low_level_io.h"
#include "formatted_io/formatted_io.h"
#include "formatted_io/instr_buffer.h"
#include "support/decimal_comma_locale.h"
#include "support/printers.h"

namespace {

std::string DecimalPoint() { return std::localeconv()->decimal_point; }

class DecimalCommaHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!locale) GTEST_SKIP() << DecimalCommaLocale::kMissing;
  }

  DecimalCommaLocale locale;
  ScriptedLowLevelIo device;
  RecordingErrorReporter reporter;
  CInstrBuffer buffer{&device, &reporter, "\n", "\n"};
};

TEST_F(DecimalCommaHostTest, PrintWritesAPoint) {
  const struct {
    const char* format;
    std::vector<FormatArg> args;
    const char* expected;
  } cases[] = {
      {"%0.15lg", {0.5}, "0.5"},
      {"%f", {0.5}, "0.500000"},
      {"MEAS:VOLT:DC? %0.15lg,%0.15lg", {10.0, 0.001}, "MEAS:VOLT:DC? 10,0.001"},
      {"%.3e|%G", {1234.5, 1e-10}, "1.234e+03|1E-10"},
      {"%@2d|%@3d", {31, 31}, "31.000000|3.100000E+01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    std::string command;
    FormatArgs written(c.args);
    EXPECT_HR(S_OK, CFormattedIo::FormatStringV(&command, nullptr, c.format, written));
    EXPECT_EQ(c.expected, command);

    FormatArgs sent(c.args);
    EXPECT_HR(S_OK, CFormattedIo::PrintV(&buffer, nullptr, c.format, sent));
    ASSERT_HR(S_OK, buffer.Flush(true));
    EXPECT_EQ(std::string(c.expected) + "\n", device.Messages().back());
    EXPECT_EQ(",", DecimalPoint());
  }
}

TEST_F(DecimalCommaHostTest, ScanReadsAPoint) {
  const struct {
    const char* reply;
    const char* format;
    std::vector<double> expected;
  } cases[] = {
      {"0.5\n", "%lf", {0.5}},
      {"-1.5E+3\n", "%lf", {-1500}},
      {"0,5\n", "%lf,%lf", {0, 5}},  // the comma separates two numbers
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    device.QueueReply(c.reply);
    std::vector<double> values(c.expected.size(), -1);
    std::vector<FormatArg> targets;
    for (double& value : values) targets.emplace_back(&value);
    FormatArgs args(targets);
    EXPECT_HR(S_OK, CFormattedIo::ScanV(&buffer, nullptr, c.format, args));
    EXPECT_EQ(c.expected, values);
    EXPECT_EQ(",", DecimalPoint());
  }
}

}  // namespace
