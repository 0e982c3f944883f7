// The markers of getting back in step: each number of a row has its own query, and its reply is told from
// the replies of the markers before it, whatever came before it, and from any other reply by the
// instrument's identity.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

void ExpectToldApart(const ReplyCase& c, std::string_view identity) {
  SCOPED_TRACE(c.message + " with the identity '" + std::string(identity) + "'");
  if (c.number > 0) {
    EXPECT_TRUE(EndsWithMarkerReply(c.message, c.number, identity));
  }
  for (uint64_t later = c.number + 1; later <= 8; ++later) {
    EXPECT_FALSE(EndsWithMarkerReply(c.message, later, identity)) << later;
  }
  EXPECT_EQ(IsMarkerReply(c.message, identity), c.anyMarker);
}

// The same whether the identity is known or not yet.
TEST(MarkerReply, IsToldByItsNumberAndByItsShape) {
  for (const ReplyCase& c : kReplies) {
    ExpectToldApart(c, kId);
    ExpectToldApart(c, "");
  }
}

struct IdentityCase {
  const char* identity;  // known; empty: not yet
  ReplyCase reply;
};

// Ordinary replies that hold commas pass for a marker's only while the identity is not known.
const IdentityCase kIdentityCases[] = {
    {"", {"5, 2.5;5, 2.5\n", 1, true}},
    {kId, {"5, 2.5;5, 2.5\n", 0, false}},
    {kId, {"+1.0," + id + ";" + id + "\n", 1, false}},  // a stale reply's rest may stand before it
    {"", {"\"VOLT +1.0E+01,+3.0E-06\";\"VOLT +1.0E+01,+3.0E-06\"\n", 1, true}},
    {kId, {"\"VOLT +1.0E+01,+3.0E-06\";\"VOLT +1.0E+01,+3.0E-06\"\n", 0, false}},
    {kId, {"Quvelle,Q1,0,1.1;Quvelle,Q1,0,1.1\n", 0, false}},
    {kId, {id + ";" + id + "x\n", 0, false}},
    {kId, {id + ";x" + id + "\n", 0, false}},
    // Any text the instrument gives is its identity, joints and all.
    {"METER", {"METER;METER;0\n", 2, true}},
    {"A;B,1", {"A;B,1;A;B,1\n", 1, true}},
    {"A;B,1", {"A;B,1;A;B,1;A;B,1\n", 3, true}},
    {"A;B,1", {"A;B,1;A;B,1;0\n", 2, true}},
};

TEST(MarkerReply, IsTheInstrumentsOwnIdentityOnceKnown) {
  for (const IdentityCase& c : kIdentityCases) ExpectToldApart(c.reply, c.identity);
}

// In a row, a stale reply is an earlier marker's: the reply to a marker is never taken for a later one's.
TEST(MarkerReply, NoMarkerOfALongRowIsAnsweredByAnEarlierOnesReply) {
  constexpr uint64_t kRow = 300;
  for (uint64_t number = 1; number <= kRow; ++number) {
    std::string reply = id;
    const std::string query = MarkerQuery(number);
    for (size_t at = query.find(';'); at != std::string::npos; at = query.find(';', at + 1))
      reply += ";" + std::string(query.compare(at + 1, 5, "*IDN?") == 0 ? id : "0");
    EXPECT_TRUE(EndsWithMarkerReply(reply + "\n", number, id)) << number;
    EXPECT_TRUE(IsMarkerReply(reply + "\n", id)) << number;
    for (uint64_t later = number + 1; later <= kRow; ++later) {
      if (EndsWithMarkerReply(reply + "\n", later, id) || EndsWithMarkerReply(reply + "\n", later, "")) {
        ADD_FAILURE() << "marker " << number << "'s reply taken for " << later << "'s";
      }
    }
  }
}

}  // namespace
