// A format tokenized once formats and scans exactly as its text does, failures included: a format that
// does not tokenize gives the same status on every use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_enum_formatter.h"
#include "formatted_io/formatted_io.h"
#include "formatted_io/string_reader.h"
#include "support/printers.h"

namespace {

TEST(ParsedFormat, PrintsAsItsText) {
  FakeEnumFormatter enums;
  const struct {
    const char* format;
    std::vector<FormatArg> inputs;
    HRESULT status;
  } kCases[] = {
      {"MEAS:VOLT:DC? %0.15lg,%0.15lg", {10.0, 1.0 / 3}, S_OK},
      {"FUNC %{QuvelleFunctionEnum}s,%ld", {int32_t{1}, int32_t{12}}, S_OK},
      {"50%% %q done", {}, S_OK},  // a "%" that begins no specifier is dropped
      {"", {}, S_OK},
      {"VOLT %", {}, E_UNEXPECTED},              // a lone "%" at the end
      {"VOLT %99999999999d", {int32_t{1}}, E_INVALIDARG},  // a width beyond 32 bits
      {"VOLT %d,%s", {int32_t{1}}, E_INVALIDARG},  // the text before the failing conversion stays
      {"FUNC %{QuvelleFunctionEnum}s", {int32_t{9}}, FakeEnumFormatter::kValueNotSupported},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.format);
    const CParsedFormat parsed(c.format, CParsedFormat::Side::Print);
    for (int use = 0; use < 2; ++use) {
      std::string fromText = "kept ", fromTokens = "kept ";
      FormatArgs textArgs(c.inputs), tokenArgs(c.inputs);
      EXPECT_HR(CFormattedIo::FormatStringV(&fromText, &enums, c.format, textArgs), c.status);
      EXPECT_HR(CFormattedIo::FormatStringV(&fromTokens, &enums, parsed, tokenArgs), c.status);
      EXPECT_EQ(fromTokens, fromText);
    }
  }
}

TEST(ParsedFormat, ScansAsItsText) {
  FakeEnumFormatter enums;
  const struct {
    const char* format;
    HRESULT status;
  } kCases[] = {
      {"%lf,%d", S_OK},
      {"%lf", MoreDataStatus},
      {"", S_OK},
      {"%lf,%", E_UNEXPECTED},
      {"%99999999999lf", E_INVALIDARG},
      {"%d,%lf", S_OK},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.format);
    const CParsedFormat parsed(c.format, CParsedFormat::Side::Scan);
    for (int use = 0; use < 2; ++use) {
      double textReal = -1, tokenReal = -1;
      int32_t textInteger = -1, tokenInteger = -1;
      const FormatArg textTargets[] = {&textReal, &textInteger};
      const FormatArg tokenTargets[] = {&tokenReal, &tokenInteger};
      FormatArgs textArgs(textTargets), tokenArgs(tokenTargets);
      CStringReader textReply("2.5,7"), tokenReply("2.5,7");
      const HRESULT fromText = CFormattedIo::ScanV(&textReply, &enums, c.format, textArgs);
      EXPECT_HR(CFormattedIo::ScanV(&tokenReply, &enums, parsed, tokenArgs), fromText);
      EXPECT_EQ(tokenReal, textReal);
      EXPECT_EQ(tokenInteger, textInteger);
    }
  }
}

}  // namespace
