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
};

struct LedgerCase {
  const char* name;
  std::vector<Send> sends;
  std::vector<ReplyOwner> owed;  // in the order the replies are owed
  bool lineOpen;
};

const LedgerCase kCases[] = {
    {"Query", {{"MEAS:VOLT?\n", kDriver}}, {kDriver}, false},
    {"Setting", {{"CONF:VOLT 10\n", kDirect}}, {}, false},
    {"TwoQueriesInOneWrite", {{"MEAS:FREQ?\nTRIG:COUN?\n", kDirect}}, {kDirect, kDirect}, false},
    {"QueryAndSettingInOneWrite", {{"CONF:RES\nMEAS:RES?\n", kDirect}}, {kDirect}, false},
    {"QueryInParts", {{"MEAS:VOLT?", kDirect}, {" 10\n", kDirect}}, {kDirect}, false},
    {"PartOfAQuery", {{"MEAS:VOLT?", kDirect}}, {}, true},
    {"PartOfACommand", {{"MEAS", kDriver}}, {}, true},
    {"SeveralQueriesOnOneLineOweOneReply", {{"*IDN?;*IDN?;*STB?\n", kDriver}}, {kDriver}, false},
    {"EmptyLines", {{"\n\n", kDirect}}, {}, false},
    {"QuestionMarkInBlockData", {{"DATA #13a?b\n", kDriver}}, {}, false},
    {"LineGoesOnAfterBlockDataWithALineFeed", {{"DATA #13a\nb", kDriver}, {"?\n", kDriver}}, {kDriver}, false},
    {"LineGoesOnAfterABlockAcrossWrites", {{"DATA #11?", kDirect}, {"MEAS?\n", kDirect}}, {kDirect}, false},
    {"BlockSplitBetweenWrites", {{"DATA #15a?", kDirect}, {"\n?\n\n", kDirect}}, {}, false},
    {"HexNumberThenQuery", {{"TRIG:COUN #H7\nMEAS:RES?\n", kDirect}}, {kDirect}, false},
    {"QueryAfterAStringHoldingAHash", {{"DISP:TEXT \"#1\";MEAS:RES?\n", kDirect}}, {kDirect}, false},
    {"QuestionMarkInAString", {{"DISP:TEXT \"READY?\"\n", kDirect}}, {}, false},
    {"QueryBeforeABlock", {{"CALC? #11x\n", kDriver}}, {kDriver}, false},
    {"OwnersInOrder",
     {{"A?\n", kDriver}, {"B?\nC?\n", kDirect}, {"D?\n", kDriver}},
     {kDriver, kDirect, kDirect, kDriver},
     false},
};

class ReplyLedgerTest : public testing::TestWithParam<LedgerCase> {};

// Each reply owed is paid by the message that begins after it, first owed first paid.
TEST_P(ReplyLedgerTest, OwesOneReplyPerQueryLineInOrder) {
  CReplyLedger ledger;
  for (const Send& send : GetParam().sends) ledger.Sent(send.bytes, send.owner);
  EXPECT_EQ(GetParam().lineOpen, ledger.LineOpen());
  EXPECT_EQ(!GetParam().owed.empty(), ledger.Owed());
  for (const ReplyOwner owner : GetParam().owed) {
    EXPECT_EQ(std::optional(owner), ledger.NextOwner());
    EXPECT_FALSE(ledger.ShouldDropMessage("1\n", true));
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
  EXPECT_FALSE(ledger.ShouldDropMessage("STRAY\n", true));
  ledger.Sent("Q?\n", kDriver);
  EXPECT_TRUE(ledger.Owed());
  ledger.Sent("MEAS:RES", kDriver);
  ledger.CommandDropped();
  EXPECT_FALSE(ledger.LineOpen());
  ledger.Sent("?\n", kDriver);  // the start went with its command: this line holds a query of its own
  EXPECT_FALSE(ledger.ShouldDropMessage("1\n", true));
  EXPECT_FALSE(ledger.ShouldDropMessage("2\n", true));
  EXPECT_FALSE(ledger.Owed());
}

// The open line's owner is the road that sent its last bytes.
TEST(ReplyLedger, KnowsWhoseLineIsOpen) {
  CReplyLedger ledger;
  ledger.Sent("MEAS:FREQ?\n*CLS", kDirect);
  EXPECT_TRUE(ledger.LineOpen());
  EXPECT_EQ(ledger.LineOwner(), kDirect);
  ledger.Sent("\n", kDirect);
  EXPECT_FALSE(ledger.LineOpen());
  ledger.Sent("CONF:VOLT ", kDriver);
  EXPECT_EQ(ledger.LineOwner(), kDriver);
  ledger.Sent("DISP:TEXT \"a", kDirect);
  EXPECT_FALSE(ledger.LineEndEndsLine());
}

// Settling forgets what was owed; late marker replies are judged only while asked, and only until a
// message of another shape begins.
TEST(ReplyLedger, JudgesLateMarkerRepliesUntilAnotherMessage) {
  CReplyLedger ledger;
  ledger.Sent("A?\nB?\n", kDirect);
  ledger.MarkUnsure();
  ledger.Settle();
  EXPECT_FALSE(ledger.Owed());
  EXPECT_FALSE(ledger.ShouldDropMessage("V,Q,1,2;V,Q,1,2\n", true));  // not judging yet
  ledger.JudgeLateReplies(true);
  ledger.Sent("MEAS?\n", kDriver);
  EXPECT_TRUE(ledger.ShouldDropMessage("V,Q,1,2;V,Q,1,2\n", true));
  EXPECT_TRUE(ledger.ShouldDropMessage("V,Q,1,2;V,Q,1,2;0\n", true));
  EXPECT_TRUE(ledger.Owed());  // late replies pay for nothing
  EXPECT_FALSE(ledger.ShouldDropMessage("V,Q,1,2;V,Q,1,2\n", false));  // not whole: no late reply
  EXPECT_FALSE(ledger.JudgingLateReplies());
  EXPECT_FALSE(ledger.Owed());
}

// Once the identity is known only it makes a marker's reply, and a reply owed to a direct query is that
// query's whatever its shape.
TEST(ReplyLedger, JudgesByTheIdentityAndNeverTakesADirectQuerysReply) {
  CReplyLedger ledger;
  ledger.SetInstrumentIdentity("V,Q,1,2");
  ledger.JudgeLateReplies(true);
  EXPECT_FALSE(ledger.ShouldDropMessage("5, 2.5;5, 2.5\n", true));  // another reply: judging ends
  EXPECT_FALSE(ledger.JudgingLateReplies());
  ledger.JudgeLateReplies(true);
  ledger.Sent("*IDN?;*IDN?\n", kDirect);
  EXPECT_FALSE(ledger.ShouldDropMessage("V,Q,1,2;V,Q,1,2\n", true));
  EXPECT_FALSE(ledger.Owed());
  ledger.JudgeLateReplies(true);
  ledger.Sent("MEAS?\n", kDriver);
  EXPECT_TRUE(ledger.ShouldDropMessage("V,Q,1,2;V,Q,1,2\n", true));
  EXPECT_TRUE(ledger.Owed());
  ledger.Reset();
  EXPECT_EQ(ledger.InstrumentIdentity(), "");
}

}  // namespace
