// A reply as error descriptions name it: whole text whatever bytes came, and cut by the reply's own bytes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/shown_reply.h"

namespace {

using namespace std::string_literals;

struct ShownCase {
  const char* name;
  std::string reply;
  std::string shown;
  bool goesOn = false;  // past `reply`, as a read that stopped at its count knows
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

const std::string kLongest(64, 'x');

const ShownCase kShownCases[] = {
    {"PrintableAsItIs", " +3.3E+00,\"OK\" ~", "' +3.3E+00,\"OK\" ~'"},
    {"NulAndHighBytes", "\xFF\xFE\0garbage\x07"s, "'\\xFF\\xFE\\x00garbage\\x07'"},
    {"LineBreaksInside", "1\r\n2\n", "'1\\x0D\\x0A2\\x0A'"},
    {"ControlAndDelete", "\x1F\x7F\x80", "'\\x1F\\x7F\\x80'"},
    {"Backslash", "a\\x41", "'a\\\\x41'"},
    {"Empty", "", "''"},
    {"LongestShownWhole", kLongest, "'" + kLongest + "'"},
    {"LongerCutWithDots", kLongest + "x", "'" + kLongest + "...'"},
    {"ReadOfAReplyThatGoesOn", "\x01+1", "'\\x01+1...'", true},
    {"EscapesCountAsOneByte", std::string(63, 'x') + "\n\ry", "'" + std::string(63, 'x') + "\\x0A...'"},
};

class ShownReply : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownReply, IsQuotedTextWithEscapesCutAfter64Bytes) {
  const std::string shown = QuotedReply(GetParam().reply, GetParam().goesOn);
  EXPECT_EQ(shown, GetParam().shown);
  EXPECT_EQ(shown.find('\0'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Replies, ShownReply, testing::ValuesIn(kShownCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
