// The buffer rule of every text output with a caller's buffer size, through the exported functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "c_session.h"

namespace {

using ivic_test::SimulatedSessionOf;
using support::PrintTo;

// Gives every output the same signature, so a single test body can drive them all.
struct TextOutput {
  const char* name;
  ViStatus (*call)(ViSession vi, ViInt32 bufferSize, ViChar* buffer);
};

// Binds the attribute at compile time: each instance is a plain function that fits TextOutput's
// pointer, which a capturing lambda would not.
template <ViAttr id>
ViStatus StringAttribute(ViSession vi, ViInt32 bufferSize, ViChar* buffer) {
  return Quvelle_GetAttributeViString(vi, "", id, bufferSize, buffer);
}

const TextOutput kTextOutputs[] = {
    {"GetNextCoercionRecord", Quvelle_GetNextCoercionRecord},
    {"Description", StringAttribute<IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION>},
    {"Prefix", StringAttribute<IVI_ATTR_SPECIFIC_DRIVER_PREFIX>},
    {"Vendor", StringAttribute<IVI_ATTR_SPECIFIC_DRIVER_VENDOR>},
    {"Revision", StringAttribute<IVI_ATTR_SPECIFIC_DRIVER_REVISION>},
    {"LogicalName", StringAttribute<IVI_ATTR_LOGICAL_NAME>},
    {"IoResourceDescriptor", StringAttribute<IVI_ATTR_IO_RESOURCE_DESCRIPTOR>},
    {"DriverSetup", StringAttribute<IVI_ATTR_DRIVER_SETUP>},
    {"GroupCapabilities", StringAttribute<IVI_ATTR_GROUP_CAPABILITIES>},
    {"SupportedInstrumentModels", StringAttribute<IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS>},
    {"FirmwareRevision", StringAttribute<IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION>},
    {"Manufacturer", StringAttribute<IVI_ATTR_INSTRUMENT_MANUFACTURER>},
    {"Model", StringAttribute<IVI_ATTR_INSTRUMENT_MODEL>},
};

// Buffer sizes relative to the text's length L.
enum class Size { NULL_BUFFER, ZERO, ONE, EXACT, ONE_SHORT, NEGATIVE };
const Size kSizes[] = {Size::NULL_BUFFER, Size::ZERO, Size::ONE, Size::EXACT, Size::ONE_SHORT, Size::NEGATIVE};

class TextOutputTest : public SimulatedSessionOf<testing::TestWithParam<TextOutput>> {};

TEST_P(TextOutputTest, FollowsTheBufferRuleAndWritesNothingPastTheSize) {
  const TextOutput& output = GetParam();
  // A first call with ample room fetches the real text. The sizes and expected bytes below are
  // derived from it, so the test holds no copy of any text.
  std::vector<char> whole(4096);
  ASSERT_HR(VI_SUCCESS, output.call(vi, static_cast<ViInt32>(whole.size()), whole.data()));
  const std::string text = whole.data();
  // Counts without the terminating zero, so the smallest size that holds the whole text is length
  // + 1.
  const auto length = static_cast<ViInt32>(text.size());
  constexpr char kUntouched = 0x5A;

  for (const Size size : kSizes) {
    if (size == Size::ONE_SHORT && length == 0) continue;  // that is size 0
    SCOPED_TRACE(testing::Message() << "size case " << static_cast<int>(size) << ", text \"" << text << "\"");
    // The 16 spare bytes keep a write past the given size inside the vector, where the last loop
    // can see it.
    std::vector<char> buffer(text.size() + 16, kUntouched);
    ViInt32 bufferSize = 0;
    std::string written;  // what the buffer must start with, its zero included
    // The answer when the text does not fit is the size it needs: 4 for "abc". Cases in which it
    // fits replace this with VI_SUCCESS.
    ViStatus expected = length + 1;
    switch (size) {
      case Size::NULL_BUFFER:
        // With no buffer the call reports the needed size whatever size is passed. There are no
        // bytes to compare, so the checks after the switch are skipped.
        EXPECT_HR(length + 1, output.call(vi, 100, nullptr));
        continue;
      case Size::ZERO:
        break;
      // There is room for the zero alone. For an empty text that is the whole result, hence
      // success; for any other it is a truncation.
      case Size::ONE:
        bufferSize = 1;
        written = std::string(1, '\0');
        expected = length == 0 ? VI_SUCCESS : length + 1;
        break;
      case Size::EXACT:
        bufferSize = length + 1;
        written = text + '\0';
        expected = VI_SUCCESS;
        break;
      // Truncation keeps the terminating zero within the size: "abc" with size 3 leaves "ab" and a
      // zero, and still returns 4.
      case Size::ONE_SHORT:
        bufferSize = length;
        written = text.substr(0, text.size() - 1) + '\0';
        break;
      // A negative size means no limit: the whole text is copied.
      case Size::NEGATIVE:
        bufferSize = -1;
        written = text + '\0';
        expected = VI_SUCCESS;
        break;
    }
    EXPECT_HR(expected, output.call(vi, bufferSize, buffer.data()));
    EXPECT_EQ(std::string(buffer.data(), written.size()), written);
    // Starts right after the expected bytes, so with size 0 the entire buffer must be unchanged.
    for (size_t i = written.size(); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kUntouched) << "byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryTextOutput, TextOutputTest, testing::ValuesIn(kTextOutputs),
                         [](const auto& info) { return std::string(info.param.name); });

// The fixed 256-byte buffers: the message of the status table fits whole.
TEST(ErrorMessage, GivesTheTableTextWithItsInsertsAndAnEmptyTextForAnUnknownStatus) {
  const struct {
    ViStatus status;
    const char* text;
  } cases[] = {
      {VI_SUCCESS, "Success."},
      {IVI_ERROR_INVALID_ATTRIBUTE, "Attribute ID '%1' not recognized."},
      {IVI_ERROR_INVALID_SESSION_HANDLE, "Invalid session handle."},
      {static_cast<ViStatus>(0xBFFA7777u), ""},
      {VI_ERROR_TMO, ""},  // VISA's texts come with the failure, through Quvelle_GetError
  };
  for (const auto& c : cases) {
    ViChar text[256];
    // Filled with a non-zero byte so that the terminating zero, even that of an empty text, has to
    // come from the call.
    std::memset(text, 'x', sizeof text);
    // No session is opened in this test, so the lookup has to work without a valid handle.
    EXPECT_HR(VI_SUCCESS, Quvelle_error_message(ivic_test::kNeverIssued, c.status, text));
    EXPECT_STREQ(text, c.text);
  }
}

}  // namespace
