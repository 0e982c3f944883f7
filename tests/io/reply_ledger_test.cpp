// The book of replies owed: which bytes owe replies, to whom, in what order, and what pays for them.
#include "io/reply_ledger.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr auto kDriver = ReplyOwner::kDriver;
constexpr auto kDirect = ReplyOwner::kDirectIo;

struct Send {
  std::string bytes;
  ReplyOwner owner;
  bool end;
};

struct LedgerCase {
  const char* name;
  std::vector<Send> sends;
  std::vector<ReplyOwner> owed;  // in the order the replies are owed
  bool lineOpen;
};

const LedgerCase kCases[] = {
    {"Query", {{"MEAS:VOLT?\n", kDriver, true}}, {kDriver}, false},
    {"Setting", {{"CONF:VOLT 10\n", kDirect, true}}, {}, false},
    {"TwoQueriesInOneWrite", {{"MEAS:FREQ?\nTRIG:COUN?\n", kDirect, true}}, {kDirect, kDirect}, false},
    {"QueryAndSettingInOneWrite", {{"CONF:RES\nMEAS:RES?\n", kDirect, true}}, {kDirect}, false},
    {"QueryInParts", {{"MEAS:VOLT?", kDirect, true}, {" 10\n", kDirect, true}}, {kDirect}, false},
    {"PartOfAQuery", {{"MEAS:VOLT?", kDirect, true}}, {}, true},
    {"PartWithoutEnd", {{"MEAS", kDriver, false}}, {}, true},
    {"SeveralQueriesOnOneLineOweOneReply", {{"*IDN?;*IDN?;*STB?\n", kDriver, true}}, {kDriver}, false},
    {"EmptyLines", {{"\n\n", kDirect, true}}, {}, false},
    {"QuestionMarkInBlockData", {{"DATA #13a?b\n", kDriver, true}}, {}, false},
    {"LineFeedInBlockDataEndsNoLine", {{"DATA #13a\nb", kDriver, false}, {"?\n", kDriver, true}}, {}, false},
    {"BlockDataEndsWithItsMessage", {{"DATA #11?", kDirect, true}, {"MEAS?\n", kDirect, true}}, {kDirect}, false},
    {"QueryBeforeABlock", {{"CALC? #11x\n", kDriver, true}}, {kDriver}, false},
    {"OwnersInOrder",
     {{"A?\n", kDriver, true}, {"B?\nC?\n", kDirect, true}, {"D?\n", kDriver, true}},
     {kDriver, kDirect, kDirect, kDriver},
     false},
};

class ReplyLedgerTest : public testing::TestWithParam<LedgerCase> {};

// Each reply owed is paid by the message that begins after it, first owed first paid.
TEST_P(ReplyLedgerTest, OwesOneReplyPerQueryLineInOrder) {
  CReplyLedger ledger;
  for (const Send& send : GetParam().sends) ledger.Sent(send.bytes, send.owner, send.end);
  EXPECT_EQ(GetParam().lineOpen, ledger.LineOpen());
  EXPECT_EQ(!GetParam().owed.empty(), ledger.Owed());
  for (const ReplyOwner owner : GetParam().owed) {
    EXPECT_EQ(std::optional(owner), ledger.NextOwner());
    EXPECT_FALSE(ledger.MessageBegan("1\n", true));
  }
  EXPECT_EQ(std::nullopt, ledger.NextOwner());
  EXPECT_FALSE(ledger.Owed());
}

INSTANTIATE_TEST_SUITE_P(Table, ReplyLedgerTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A message nobody asked for pays for no later query; a command dropped partway owes nothing and leaves no
// line open.
TEST(ReplyLedger, StrayMessagesAndDroppedCommandsOweNothing) {
  CReplyLedger ledger;
  EXPECT_FALSE(ledger.MessageBegan("STRAY\n", true));
  ledger.Sent("Q?\n", kDriver, true);
  EXPECT_TRUE(ledger.Owed());
  ledger.Sent("MEAS:RES", kDriver, false);
  ledger.CommandDropped();
  EXPECT_FALSE(ledger.LineOpen());
  ledger.Sent("?\n", kDriver, true);  // the start went with its command: this line holds a query of its own
  EXPECT_FALSE(ledger.MessageBegan("1\n", true));
  EXPECT_FALSE(ledger.MessageBegan("2\n", true));
  EXPECT_FALSE(ledger.Owed());
}

// Settling forgets what was owed; late marker replies are judged only while asked, and only until a
// message of another shape begins.
TEST(ReplyLedger, JudgesLateMarkerRepliesUntilAnotherMessage) {
  CReplyLedger ledger;
  ledger.Sent("A?\nB?\n", kDirect, true);
  ledger.MarkUnsure();
  ledger.Settle();
  EXPECT_FALSE(ledger.Owed());
  EXPECT_FALSE(ledger.MessageBegan("V,Q,1,2;V,Q,1,2\n", true));  // not judging yet
  ledger.JudgeLateReplies(true);
  ledger.Sent("MEAS?\n", kDriver, true);
  EXPECT_TRUE(ledger.MessageBegan("V,Q,1,2;V,Q,1,2\n", true));
  EXPECT_TRUE(ledger.MessageBegan("V,Q,1,2;V,Q,1,2;0\n", true));
  EXPECT_TRUE(ledger.Owed());  // late replies pay for nothing
  EXPECT_FALSE(ledger.MessageBegan("V,Q,1,2;V,Q,1,2\n", false));  // not whole: no late reply
  EXPECT_FALSE(ledger.JudgingLateReplies());
  EXPECT_FALSE(ledger.Owed());
}

}  // namespace
