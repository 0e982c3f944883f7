// The markers of getting back in step: each number of a row has its own query, and its reply is told from
// the replies of the markers before it, whatever came before it.
#include <gtest/gtest.h>

#include "io/marker_exchange.h"

namespace {

constexpr char kId[] = "Quvelle,Q1,0,1.0";

TEST(MarkerQuery, WritesTheNumberInBinaryAfterTheIdentityQuery) {
  EXPECT_EQ(MarkerQuery(1), "*IDN?;*IDN?");
  EXPECT_EQ(MarkerQuery(2), "*IDN?;*IDN?;*STB?");
  EXPECT_EQ(MarkerQuery(3), "*IDN?;*IDN?;*IDN?");
  EXPECT_EQ(MarkerQuery(6), "*IDN?;*IDN?;*IDN?;*STB?");
}

struct ReplyCase {
  std::string message;
  uint64_t number;  // the marker whose reply the message ends with, and no later one's; 0: none
  bool anyMarker;   // shaped like some marker's reply, whole
};

const std::string id = kId;
const ReplyCase kReplies[] = {
    {id + ";" + id + "\n", 1, true},
    {id + ";" + id + "\r\n", 1, true},
    {"+1.23" + id + ";" + id + "\n", 1, false},   // the unterminated rest of a stale reply before it
    {id + ";" + id + ";+0\n", 2, true},
    {id + ";" + id + ";" + id + "\n", 3, true},
    {id + ";" + id + ";16;0\n", 4, true},
    {id + ";" + id + ";0;" + id + "\n", 5, true},
    {"1;1\n", 0, false},                          // no identity
    {id + "\n", 0, false},
    {id + ";Other,Q2,0,1.0\n", 0, false},         // two identities that differ
    {id + ";" + id + ";\n", 0, false},            // an empty field
    {id + ";" + id + ";;0\n", 0, false},
    {id + ";0;" + id + "\n", 0, false},           // the number's leading one is always an identity
};

TEST(MarkerReply, IsToldByItsNumberAndByItsShape) {
  for (const ReplyCase& c : kReplies) {
    SCOPED_TRACE(c.message);
    if (c.number > 0) {
      EXPECT_TRUE(EndsWithMarkerReply(c.message, c.number));
    }
    for (uint64_t later = c.number + 1; later <= 8; ++later) {
      EXPECT_FALSE(EndsWithMarkerReply(c.message, later)) << later;
    }
    EXPECT_EQ(IsMarkerReply(c.message), c.anyMarker);
  }
}

// In a row, a stale reply is an earlier marker's: the reply to a marker is never taken for a later one's.
TEST(MarkerReply, NoMarkerOfALongRowIsAnsweredByAnEarlierOnesReply) {
  constexpr uint64_t kRow = 300;
  for (uint64_t number = 1; number <= kRow; ++number) {
    std::string reply = id;
    const std::string query = MarkerQuery(number);
    for (size_t at = query.find(';'); at != std::string::npos; at = query.find(';', at + 1))
      reply += ";" + std::string(query.compare(at + 1, 5, "*IDN?") == 0 ? id : "0");
    EXPECT_TRUE(EndsWithMarkerReply(reply + "\n", number)) << number;
    EXPECT_TRUE(IsMarkerReply(reply + "\n")) << number;
    for (uint64_t later = number + 1; later <= kRow; ++later) {
      if (EndsWithMarkerReply(reply + "\n", later)) {
        ADD_FAILURE() << "marker " << number << "'s reply taken for " << later << "'s";
      }
    }
  }
}

}  // namespace
