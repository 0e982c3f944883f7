/*
 * Checks the lookup that turns a status code into its message text in a caller's buffer. One test
 * runs a table of statuses and looks at the return value, the text, the bytes after it and the
 * size reported for a null buffer. The other sweeps two whole families of codes and looks only at
 * whether each copy succeeds.
 */
#include "ivic/error_message.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "support/printers.h"

namespace {

constexpr char kUntouched = '\x55';

struct MessageCase {
  const char* name;
  ViStatus status;
  const char* text;
};

TEST(ErrorMessage, CopiesTheStatusTextUnformattedWithinTheBuffer) {
  for (const MessageCase& c : {
           MessageCase{"success", VI_SUCCESS, "Success."},
           MessageCase{"placeholder kept", static_cast<ViStatus>(0xBFFA000Cu), "Attribute ID '%1' not recognized."},
           MessageCase{"warning", 0x3FFA2001, "Over Range"},
           MessageCase{"longest text", static_cast<ViStatus>(0xBFFA0013u),
                       "Does not support this class-compliant feature:  Enumeration value '%1' passed as the value "
                       "for parameter '%2' in function '%3'."},
           MessageCase{"status without a row", static_cast<ViStatus>(0xBFFA0005u), ""},
           MessageCase{"VI_ERROR has no row", VI_ERROR, ""},
       }) {
    SCOPED_TRACE(c.name);
    // Eight bytes more than a caller has to provide, so a write past the end lands in filler that
    // the loop below inspects.
    std::array<ViChar, kErrorMessageBufferSize + 8> buffer;
    buffer.fill(kUntouched);
    EXPECT_HR(VI_SUCCESS, CopyErrorMessage(c.status, buffer.data()));
    EXPECT_STREQ(buffer.data(), c.text);
    // Starts just after the terminating zero: "Success." fills bytes 0 to 8, so 9 onwards must
    // keep the filler. An empty text may change byte 0 alone.
    for (size_t i = std::strlen(c.text) + 1; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kUntouched) << "byte " << i;
    // With a null buffer the call returns the size needed, counting the zero: 9 for "Success.".
    EXPECT_HR(static_cast<ViStatus>(std::strlen(c.text) + 1), CopyErrorMessage(c.status, nullptr));
  }
}

// The buffer holds 256 bytes, and every text fits with its zero: none reaches past the buffer.
TEST(ErrorMessage, EveryTextFitsTheBuffer) {
  for (const uint32_t family : {0xBFFA0000u, 0x3FFA0000u}) {
    for (uint32_t low = 0; low <= 0xFFFF; ++low) {
      const auto status = static_cast<ViStatus>(family | low);
      std::array<ViChar, kErrorMessageBufferSize> buffer;
      if (CopyErrorMessage(status, buffer.data()) != VI_SUCCESS) ADD_FAILURE() << std::hex << status;
    }
  }
}

}  // namespace
