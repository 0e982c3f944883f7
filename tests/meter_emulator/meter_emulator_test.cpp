/*
 * Drives a live meter emulator over TCP and checks the bytes that come back, partly against tables
 * and partly against the emulator's own getters. Table rows become parameterised tests or rounds
 * of a loop, and the fixture gives a test its own emulator with one client already connected.
 * Replies serve as the synchronisation: lines on one connection are handled in order, so an
 * answered query shows that the lines before it were dealt with, and a second connection may rely
 * on them from then on. Faults are armed from C++ or by a control line, and the tests look at the
 * struck reply and at what follows it.
 */
#include "meter_emulator/meter_emulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "line_client.h"
#include "meter_emulator/named_fault.h"
#include "meter_emulator/program_message.h"
#include "support/hang_bound.h"
#include "support/printers.h"

namespace quvelle::emulator {
namespace {

using support::PrintTo;  // the table cases print as their names

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Must stay above the fault table, which builds expected bytes from it: within one source file,
// namespace-scope objects that need run-time initialisation are set up from top to bottom.
const std::string kIdentity(MeterModel::kDefaultIdentity);
const std::string kNoError = "+0,\"No error\"";
const std::string kUndefinedHeader = "-113,\"Undefined header\"";
const std::string kDataOutOfRange = "-222,\"Data out of range\"";

// glibc's printf as the oracle of the meter's number texts.
std::string Printed(const char* format, double value) {
  // The texts compared here fit easily: "%+.8E" gives 15 characters for a two-digit exponent, as
  // in +3.30000000E+00. snprintf would cut a longer one and still end it with a NUL, which the
  // string built for the return value needs.
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), format, value);
  return text.data();
}

// A test gets a fresh meter, so settings, queued errors and armed faults of one test cannot reach
// another.
class MeterEmulatorTest : public testing::Test {
 protected:
  // Declared before the client on purpose: members are built in this order, and the client's
  // initialiser needs the port. Destruction runs the other way, so the client goes first.
  MeterEmulator emulator;
  LineClient client{emulator.Port()};
};

// ---------------------------------------------------------------------------------------------------
// Conversations: each line in turn, with the reply it must get (nullptr: none). Every conversation
// ends with "*OPC?" answered by "1", which also proves that no line got a reply it should not have.

struct Exchange {
  const char* line;
  // The default lets a row such as {"INIT"} stand for a line that must stay silent.
  const char* reply = nullptr;
};

struct Conversation {
  const char* name;
  std::vector<Exchange> exchanges;
};

// The lines of one conversation talk to the same meter, so their order counts. After TRIG:COUN 2
// and SAMP:COUN 3, READ? answers 2 x 3 = 6 readings, and the MEAS query that follows puts both
// counts back to 1. The status byte 36 is 32 for the event register plus 4 for the error queue;
// reading *ESR? clears the register and leaves 4. A fault with a count is used up reply by reply:
// pieces,2 reads back as pieces,1 after one *OPC?, and the fault query itself uses up nothing.
const Conversation kConversations[] = {
    // A line feed inside a string or a definite-length block's data ends no line: no query in them is answered.
    {"LineFeedsInStringsAndBlocksEndNoLine",
     {{"DATA #211a\nMEAS:RES?"},
      {"DISP:TEXT \"a\nMEAS?\""},
      {"DISP:TEXT 'it''s\n*IDN?'"},
      {"DATA #0a\"b"},
      {"*IDN?", "VANTORIX,Quvelle,SN000001,1.1.0.0"}}},
    {"CommonCommands",
     {{"*IDN?", "VANTORIX,Quvelle,SN000001,1.1.0.0"},
      {"*TST?", "0"},
      {"*OPC?", "1"},
      {"*ESR?", "0"},
      {":SYST:ERR?", "+0,\"No error\""}}},
    {"ConfigureThenMeasure",
     {{"CONF:VOLT:DC 10,0.001"},
      {"CONF?", "\"VOLT +1.000000E+01,+1.000000E-03\""},
      {"INIT"},
      {"FETC?", "+3.30000000E+00"},
      {"READ?", "+3.30000000E+00"},
      {"ABOR"},
      {"*ESR?", "0"}}},
    {"AutoFormsTakeTheDefaultRange",
     {{"CONF:VOLT:DC 1,0.0001"},
      {"CONF:VOLT:DC"},
      {"CONF?", "\"VOLT +1.000000E+01,+3.000000E-06\""},
      {"CONF:RES 100"},
      {"CONF?", "\"RES +1.000000E+02,+1.000000E-03\""}}},
    {"MeasureConfiguresToo",
     {{"MEAS:VOLT:DC? 10,0.001", "+3.30000000E+00"},
      {"CONF?", "\"VOLT +1.000000E+01,+1.000000E-03\""},
      {"MEAS:VOLT:AC?", "+2.30000000E+02"},
      {"CONF?", "\"VOLT:AC +1.000000E+01,+1.000000E-05\""},
      {"MEAS:PER? 1,0.0001", "+2.00000000E-02"},
      {"CONF?", "\"PER +1.000000E+00,+1.000000E-04\""},
      {"MEAS:VOLT:DC:RAT?", "+5.00000000E-01"},
      {"CONF?", "\"VOLT:RAT +1.000000E+01,+3.000000E-06\""},
      {"MEAS:CONT?", "+2.00000000E-01"},
      {"CONF?", "\"CONT\""}}},
    {"FunctionWordsInQuotes",
     {{"FUNC \"VOLT:AC\""},
      {"FUNC?", "\"VOLT:AC\""},
      {"CONF?", "\"VOLT:AC +1.000000E+01,+1.000000E-05\""},
      {"FUNC2 \"CURR:AC\""},
      {"FUNC2?", "\"CURR:AC\""},
      {"FUNC?", "\"VOLT:AC\""},
      {"FUNC 'volt:dc'"},
      {"FUNC?", "\"VOLT\""},
      {"FUNC \"VOLTAGE:DC:RATIO\""},
      {"FUNC?", "\"VOLT:RAT\""}}},
    {"TriggerSettings",
     {{"TRIG:COUN 5"},
      {"TRIG:COUN?", "5"},
      {"TRIG:DEL 0.5"},
      {"TRIG:DEL?", "+5.00000000E-01"},
      {"TRIG:DEL:AUTO 1"},
      {"TRIG:DEL:AUTO?", "1"},
      {"TRIG:DEL:AUTO OFF"},
      {"TRIG:DEL:AUTO?", "0"},
      {"SAMP:COUN 3"},
      {"SAMP:COUN?", "3"},
      {"TRIG:SOUR BUS"},
      {"TRIG:SOUR?", "BUS"},
      {"TRIG:SOUR ext"},
      {"TRIG:SOUR?", "EXT"},
      {"*ESR?", "0"}}},
    {"ResetRestoresTheDefaults",
     {{"CONF:RES 1e6,1"},
      {"TRIG:COUN 7"},
      {"TRIG:DEL 2"},
      {"TRIG:SOUR BUS"},
      {"TRIG:DEL:AUTO 0"},
      {"SAMP:COUN 4"},
      {"FUNC2 \"FREQ\""},
      {"*RST;*OPC?", "1"},
      {"CONF?", "\"VOLT +1.000000E+01,+3.000000E-06\""},
      {"TRIG:COUN?", "1"},
      {"TRIG:DEL?", "+0.00000000E+00"},
      {"TRIG:SOUR?", "IMM"},
      {"TRIG:DEL:AUTO?", "1"},
      {"SAMP:COUN?", "1"},
      {"FUNC2?", "\"VOLT\""}}},
    {"CompoundMessagesJoinTheirReplies",
     {{"TRIG:COUN 2;TRIG:COUN?;*OPC?", "2;1"},
      {"*CLS;;FUNC \"RES\";FUNC?", "\"RES\""},
      {"FUNC \"A;B\";FUNC?", "\"RES\""},
      {"NOPE?;*ESR?", "48"}}},  // the quoted ';' and the unknown header
    {"LongFormsLetterCaseAndBlanks",
     {{"configure:voltage:dc 1,0.0001"},
      {":CONFigure?", "\"VOLT +1.000000E+00,+1.000000E-04\""},
      {"SENS:FUNC?", "\"VOLT\""},
      {"Trigger:Count   9"},
      {"trig:coun?", "9"},
      {"INIT:IMM"},
      {"SYSTEM:ERROR:NEXT?", "+0,\"No error\""},
      {"  *idn?\t\r", "VANTORIX,Quvelle,SN000001,1.1.0.0"}}},
    {"ReadingsPerTriggerAndSampleTheMeasureQueryOne",
     {{"TRIG:COUN 2"},
      {"SAMP:COUN 3"},
      {"READ?", "+3.30000000E+00,+3.30000000E+00,+3.30000000E+00,+3.30000000E+00,+3.30000000E+00,+3.30000000E+00"},
      {"FETC?", "+3.30000000E+00,+3.30000000E+00,+3.30000000E+00,+3.30000000E+00,+3.30000000E+00,+3.30000000E+00"},
      {"FUNC \"RES\""},
      {"READ?", "+1.50000000E+03,+1.50000000E+03,+1.50000000E+03,+1.50000000E+03,+1.50000000E+03,+1.50000000E+03"},
      {"MEAS:VOLT:DC?", "+3.30000000E+00"},
      {"TRIG:COUN?", "1"},
      {"SAMP:COUN?", "1"}}},
    {"ConfigureSetsOneTriggerOfOneReading",
     {{"TRIG:COUN 4;SAMP:COUN 5"}, {"CONF:RES"}, {"READ?", "+1.50000000E+03"}, {"TRIG:COUN?;SAMP:COUN?", "1;1"}}},
    {"ClearStatusEmptiesTheQueueAndTheRegister",
     {{"BOGUS"}, {"TRIG:COUN 0"}, {"*CLS"}, {"*ESR?", "0"}, {"SYST:ERR?", "+0,\"No error\""}}},
    {"StatusByteSumsUpTheQueueAndTheEventRegister",
     {{"*STB?", "0"},
      {"BOGUS"},
      {"*STB?", "36"},
      {"*ESR?", "32"},
      {"*STB?", "4"},
      {"*IDN?;*IDN?;*STB?", "VANTORIX,Quvelle,SN000001,1.1.0.0;VANTORIX,Quvelle,SN000001,1.1.0.0;4"}}},
    // The fault query: what is armed, as "--fault" takes it, in lower case; a misspelt name arms nothing.
    {"FaultQueryAnswersTheArmedFault",
     {{"EMULATOR:FAULT?", "NONE"},
      {"EMULATOR:FAULT LATE,500;EMULATOR:FAULT?", "late,500"},
      {"EMUL:FAULT LAET,500;EMUL:FAULT?", "late,500"},
      {"SYST:ERR?", "-222,\"Data out of range\""},
      {"emulator:fault paused,5,700;emulator:fault?", "paused,5,700"},
      {"EMULATOR:FAULT NONE;EMULATOR:FAULT?", "NONE"},
      {"EMUL:FAULT LAET,500;EMUL:FAULT?", "NONE"},
      {"EMUL:FAULT Stray-Bytes;EMUL:FAULT?", "stray-bytes"},
      {"EMUL:FAULT NO-REPLIES,1;EMUL:FAULT?", "no-reply"},  // the same fault, in its shorter form
      {"EMUL:FAULT endless;EMUL:FAULT?", "endless"},
      {"emul:fault none"},
      {"EMUL:FAULT?", "NONE"}}},
    {"FaultQueryAnswersWhatIsLeftOfTheFault",
     {{"EMULATOR:FAULT LATE,0"},
      {"*IDN?", "VANTORIX,Quvelle,SN000001,1.1.0.0"},
      {"EMULATOR:FAULT?", "NONE"},
      {"EMULATOR:FAULT PIECES,2"},
      {"*OPC?", "1"},
      {"EMULATOR:FAULT?", "pieces,1"},
      {"*OPC?", "1"},
      {"EMULATOR:FAULT?", "NONE"}}},
};

class ConversationTest : public MeterEmulatorTest, public testing::WithParamInterface<Conversation> {};

// Where the first program message of what arrived ends, its line feed included; 0 while that has not come.
TEST(ProgramMessageLength, EndsAtTheFirstLineFeedOutsideStringsAndBlockData) {
  // In "DATA #15he\nlo\nMEAS?\n" the 1 says that one length digit follows and the 5 that five data
  // bytes do, so the line feed in "he\nlo" is data: 5 + 3 + 5 bytes and the closing line feed make
  // 14. #0 opens a block without a length, which the next line feed ends, so the quote in it opens
  // no string. A # before a letter, as in #H7, starts no block.
  const struct {
    std::string received;
    size_t length;
  } kCases[] = {
      {"MEAS?\nX", 6},
      {"MEAS?", 0},
      {"DATA #15he\nlo\nMEAS?\n", 14},
      {"DATA #211a\nMEAS:RES?\n", 21},
      {"DATA #15ab", 0},
      {"DATA #2", 0},
      {"DATA #2\n", 8},  // a header cut short is no block
      {"DATA #", 0},
      {"DATA #0a\"b\nX", 11},
      {"A #H7;B #X\n", 11},
      {"DISP:TEXT \"a\nb\"\n", 16},
      {"DISP:TEXT 'it''s\n'\n", 19},
      {"DISP:TEXT \"ab", 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(ProgramMessageLength(c.received), c.length) << c.received;
}

// A row that fails reports its line through the trace, since the assertions themselves are shared
// by the whole table.
TEST_P(ConversationTest, EachLineGetsItsReply) {
  for (const Exchange& exchange : GetParam().exchanges) {
    SCOPED_TRACE(exchange.line);
    if (exchange.reply) {
      EXPECT_EQ(client.Query(exchange.line), exchange.reply);
    } else {
      // Nothing is waited for here. Should the line get a reply after all, the next Query reads
      // that one and later replies move back by one, so the first mismatch can show up some
      // exchanges after its cause.
      client.Send(exchange.line);
    }
  }
  EXPECT_EQ(client.Query("*OPC?"), "1");
}

// The row's name becomes part of the test's name, so it has to be unique in its table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Meter, ConversationTest, testing::ValuesIn(kConversations),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------
// Refused lines: the status bit, the queued error, and no change to the meter.

struct RefusedLine {
  const char* line;
  // As *ESR? prints it: 32 is the command error bit, which goes with an undefined header, and 16
  // the execution error bit, which goes with data out of range.
  const char* eventStatus;
  // A reference to one of the constants at the top, so the rows share the text instead of copying
  // it.
  const std::string& error;
};

// The first group fails on the header, the second on the parameters of a known header: too many,
// missing, not a number, out of range, or an unquoted function word. A row may stand anywhere,
// because the test brings the meter back to the same state before it.
const RefusedLine kRefusedLines[] = {
    {"VOLT:NONSENSE 3", "32", kUndefinedHeader},
    {"CONF:VOLTA:DC", "32", kUndefinedHeader},          // neither short nor long form
    {"MEAS:VOLT:DC 10,0.001", "32", kUndefinedHeader},  // MEASure is a query only
    {"SYST:ERR:NEXT:MORE?", "32", kUndefinedHeader},
    {"CONF::VOLT", "32", kUndefinedHeader},
    {"*XYZ", "32", kUndefinedHeader},
    {"?", "32", kUndefinedHeader},
    {"CONF:VOLT:DC 10,abc", "16", kDataOutOfRange},
    {"CONF:VOLT:DC 10,0.001,3", "16", kDataOutOfRange},
    {"CONF:VOLT:DC 2000", "16", kDataOutOfRange},
    {"CONF:VOLT:DC -10", "16", kDataOutOfRange},
    {"CONF:VOLT:DC 10,20", "16", kDataOutOfRange},  // resolution above the range
    {"CONF:VOLT:DC 10,", "16", kDataOutOfRange},
    {"CONF:VOLT:DC nan", "16", kDataOutOfRange},
    {"MEAS:VOLT:DC? 0", "16", kDataOutOfRange},
    {"CONF:CONT 1", "16", kDataOutOfRange},
    {"FUNC \"XYZ\"", "16", kDataOutOfRange},
    {"FUNC VOLT", "16", kDataOutOfRange},
    {"FUNC", "16", kDataOutOfRange},
    {"TRIG:COUN -5", "16", kDataOutOfRange},
    {"TRIG:COUN 99999999999", "16", kDataOutOfRange},
    {"TRIG:COUN 2.5", "16", kDataOutOfRange},
    {"TRIG:DEL -1", "16", kDataOutOfRange},
    {"TRIG:DEL:AUTO 2", "16", kDataOutOfRange},
    {"TRIG:SOUR NOWHERE", "16", kDataOutOfRange},
    {"*RST 1", "16", kDataOutOfRange},
    {"*IDN? 1", "16", kDataOutOfRange},
    {"EMUL:FAULT SLOW", "16", kDataOutOfRange},
    {"EMUL:FAULT", "16", kDataOutOfRange},
    {"EMULATOR:FAULT LATE", "16", kDataOutOfRange},
    {"EMUL:FAULT LATE,-1", "16", kDataOutOfRange},
    {"EMUL:FAULT CUT,1", "16", kDataOutOfRange},
    {"EMUL:FAULT? NO-REPLY", "16", kDataOutOfRange},
    {"EMUL:FAULT NONE,1", "16", kDataOutOfRange},
};

// One emulator serves the whole table, so a round must leave nothing behind. The doubled queries
// see to that: the first *ESR? gives the bit and clears it, and the second SYST:ERR? proves that
// the line queued one error and not two.
TEST_F(MeterEmulatorTest, RefusedLinesSetTheirStatusBitQueueTheirErrorAndChangeNothing) {
  for (const RefusedLine& refused : kRefusedLines) {
    SCOPED_TRACE(refused.line);
    // A count that differs from the default of 1 makes a partly executed line visible: a CONF that
    // took effect before its refusal would put the count back to 1.
    client.Send("TRIG:COUN 2");
    client.Send(refused.line);
    // Also the check for silence: a reply to the refused line would be read here in place of the
    // status.
    EXPECT_EQ(client.Query("*ESR?"), refused.eventStatus);
    EXPECT_EQ(client.Query("*ESR?"), "0");
    EXPECT_EQ(client.Query("SYST:ERR?"), refused.error);
    EXPECT_EQ(client.Query("SYST:ERR?"), kNoError);
    // Default settings but for the count sent above, so the comparison covers the fields that the
    // refused line might have touched.
    MeterSettings expected;
    expected.triggerCount = 2;
    EXPECT_EQ(emulator.Settings(), expected);
  }
}

TEST_F(MeterEmulatorTest, MoreReadingsThanOneResponseCarriesAreRefusedWithoutReply) {
  // 15 characters and a comma, 16 bytes a reading.
  const size_t kReadingBytes = std::string("+3.30000000E+00,").size();  // with its separator
  // 50000 x 2 = 100000 readings would take about 1.6 million bytes, more than one response
  // carries; the 50000 readings asked for below take 799999 and pass.
  client.Send("TRIG:COUN 50000;SAMP:COUN 2");
  client.Send("READ?");
  EXPECT_EQ(client.Query("*ESR?"), "16") << "the first line back answers the status query";
  EXPECT_EQ(client.Query("SYST:ERR?"), "-223,\"Too much data\"");
  client.Send("SAMP:COUN 1");
  const std::string readings = client.Query("FETC?");
  // Minus one because no comma follows the last reading.
  EXPECT_EQ(readings.size(), 50000 * kReadingBytes - 1);
  EXPECT_EQ(readings.substr(readings.size() - 16), ",+3.30000000E+00");
  client.Send("TRIG:COUN 25000");
  // The limit holds for the joined response, not for one query. 25000 readings are 399999 bytes;
  // two such replies and the semicolon between them make 799999, the same size as above, and the
  // third no longer fits. It is dropped with an error while the first two still go out.
  EXPECT_EQ(client.Query("READ?;FETC?;READ?").size(), 50000 * kReadingBytes - 1) << "the first two";
  EXPECT_EQ(client.Query("SYST:ERR?"), "-223,\"Too much data\"") << "the third";
}

TEST_F(MeterEmulatorTest, AFullErrorQueueKeepsItsOldestErrorsAndReportsTheOverflow) {
  // 25 errors are more than the queue holds. The first is of another kind, so that finding it at
  // the front proves that the oldest entry was kept and not pushed out.
  for (int i = 0; i < 25; ++i) client.Send(i == 0 ? "TRIG:COUN 0" : "BOGUS");
  EXPECT_EQ(client.Query("SYST:ERR?"), kDataOutOfRange);
  // Entries 2 to 19. With the out-of-range error before them and the overflow entry after them the
  // queue gives back 20, so the last place holds the overflow report and the surplus errors are
  // lost.
  for (int i = 1; i < 19; ++i) EXPECT_EQ(client.Query("SYST:ERR?"), kUndefinedHeader) << i;
  EXPECT_EQ(client.Query("SYST:ERR?"), "-350,\"Queue overflow\"");
  EXPECT_EQ(client.Query("SYST:ERR?"), kNoError);
}

// ---------------------------------------------------------------------------------------------------
// What tests set and read directly.

TEST_F(MeterEmulatorTest, EveryFunctionIsSelectableAndAnswersItsConfiguredReading) {
  // Multiplying by -10 gives a new magnitude and the other sign per function: 1.5e-6, -1.5e-5,
  // 1.5e-4 and so on. A reading taken from the wrong function therefore cannot match.
  double value = -1.5e-7;
  for (const MeterFunctionInfo& info : MeterFunctions()) {
    SCOPED_TRACE(info.word);
    value *= -10;
    emulator.SetReading(info.function, value);
    // FUNC takes its word in quotes, while the MEAS header below carries the same word bare; both
    // spellings must lead to the same function.
    client.Send(std::string("FUNC \"") + info.word + '"');
    EXPECT_EQ(client.Query("FUNC?"), std::string("\"") + info.word + '"');
    // One reading, since the trigger and sample counts are still at their default of 1.
    EXPECT_EQ(client.Query("READ?"), Printed("%+.8E", value));
    EXPECT_EQ(client.Query(std::string("MEAS:") + info.word + '?'), Printed("%+.8E", value));
    EXPECT_EQ(emulator.Settings().function, info.function);
  }
  EXPECT_EQ(client.Query("SYST:ERR?"), kNoError);
}

TEST_F(MeterEmulatorTest, IdentityAndSelfTestResultAreSettable) {
  emulator.SetIdentity("ACME,Other,42,0.9");
  emulator.SetSelfTestResult(-3);
  EXPECT_EQ(client.Query("*IDN?"), "ACME,Other,42,0.9");
  EXPECT_EQ(client.Query("*TST?"), "-3");
  // *RST restores the measuring settings but leaves the identity that the test has set.
  EXPECT_EQ(client.Query("*RST;*IDN?"), "ACME,Other,42,0.9");
  EXPECT_EQ(emulator.ResourceName(), "TCPIP0::127.0.0.1::" + std::to_string(emulator.Port()) + "::SOCKET");
}

TEST_F(MeterEmulatorTest, SettingsFollowTheCommands) {
  // CONF has to come first: it sets the trigger and sample counts to 1 and would undo the 4 and 6
  // if it came later. The closing *OPC? gives the message its one reply, which arrives after the
  // commands before it have been carried out, so Settings() can be read then.
  ASSERT_EQ(client.Query("CONF:CURR:AC 2,0.001;TRIG:COUN 4;TRIG:SOUR EXT;TRIG:DEL 0.25;TRIG:DEL:AUTO 0;"
                         "SAMP:COUN 6;FUNC2 \"PER\";*OPC?"),
            "1");
  MeterSettings expected;
  expected.function = MeterFunction::ACCurrent;
  expected.function2 = MeterFunction::Period;
  expected.range = 2;
  expected.resolution = 0.001;
  // The range of 2 was given explicitly, which switches automatic ranging off.
  expected.autoRange = false;
  expected.triggerCount = 4;
  expected.triggerDelay = 0.25;
  expected.triggerDelayAuto = false;
  expected.sampleCount = 6;
  expected.triggerSource = TriggerSource::External;
  EXPECT_EQ(emulator.Settings(), expected);
}

TEST_F(MeterEmulatorTest, RecordsEveryLineOfEveryConnectionAsReceived) {
  LineClient second(emulator.Port());
  // The two clients take turns and wait for a reply before the other one sends. Without that the
  // order of the recorded lines across connections would be left to chance. BOGUS gets no reply,
  // but the *OPC? behind it on the same connection covers it.
  EXPECT_EQ(client.Query("*CLS;*OPC?"), "1");
  EXPECT_EQ(second.Query("*IDN?"), kIdentity);
  client.Send("BOGUS");
  EXPECT_EQ(client.Query("*OPC?\r"), "1");
  EXPECT_EQ(second.Query("EMUL:FAULT?"), "NONE");  // the emulator's own lines too
  // The record keeps the line before it is interpreted: a compound message stays one entry, and
  // the carriage return is still there although the command was understood without it.
  EXPECT_EQ(emulator.ReceivedCommands(),
            (std::vector<std::string>{"*CLS;*OPC?", "*IDN?", "BOGUS", "*OPC?\r", "EMUL:FAULT?"}));
  emulator.ClearReceivedCommands();
  EXPECT_EQ(second.Query("READ?"), "+3.30000000E+00");
  EXPECT_EQ(emulator.ReceivedCommands(), std::vector<std::string>{"READ?"});
}

// ---------------------------------------------------------------------------------------------------
// Faults, as a client sees them; each strikes once, then the meter answers normally again.

struct ReplyFault {
  const char* name;
  Fault fault;
  // Upper, lower and mixed case are spread over the rows, while armedAs is lower case, so the
  // table also shows that letter case does not matter when arming.
  const char* userName;       // the fault as a user arms it by name; nullptr: only from C++
  const char* armedAs;        // what "EMULATOR:FAULT?" answers while it is armed
  // A string and not a character pointer, because a garbage reply may contain a NUL; a closing
  // line feed is listed where one is sent.
  std::string expectedBytes;  // what arrives for "*IDN?"
};

// The garbage row passes its length of 12, since the NUL in third place would otherwise end the
// string after two bytes. The lying header announces nine length digits, 999999999 bytes, and
// sends four. "xyz" comes without a line feed, and a fault with bytes of its own has no name to
// answer with, hence "unnamed".
const ReplyFault kReplyFaults[] = {
    {"Garbage", Fault::GarbageReply(), "garbage", "garbage", std::string("\xff\xfe\x00garbage\x07\n", 12)},
    {"OwnGarbage", Fault::GarbageReply("xyz"), nullptr, "unnamed", "xyz"},
    {"StrayBytes", Fault::StrayBytes(), "STRAY-BYTES", "stray-bytes", kIdentity + "\n+9.90000000E+37\n"},
    {"LyingBlockHeader", Fault::LyingBlockHeader(), "Lying-Block-Header", "lying-block-header", "#9999999999ABCD\n"},
};

class ReplyFaultTest : public MeterEmulatorTest, public testing::WithParamInterface<ReplyFault> {
 protected:
  void ExpectTheNextReplyShapedOnly() {
    // The emulator's own query is neither struck nor counted.
    EXPECT_EQ(client.Query("EMULATOR:FAULT?"), GetParam().armedAs);
    client.Send("*CLS");  // no reply: the fault waits
    client.Send("*IDN?");
    // Reads exactly the expected number of bytes. Surplus ones would stay ahead of the next reply
    // and spoil the Query below, so that line checks both the end of this reply and the return to
    // normal.
    EXPECT_EQ(client.ReadBytes(GetParam().expectedBytes.size()), GetParam().expectedBytes);
    EXPECT_EQ(client.Query("*IDN?"), kIdentity);
  }
};

TEST_P(ReplyFaultTest, ShapesTheNextReplyOnly) {
  emulator.InjectFault(GetParam().fault);
  ExpectTheNextReplyShapedOnly();
}

INSTANTIATE_TEST_SUITE_P(Meter, ReplyFaultTest, testing::ValuesIn(kReplyFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The control line on the connection itself, as the driver's direct I/O sends it.
class NamedReplyFaultTest : public ReplyFaultTest {};

TEST_P(NamedReplyFaultTest, ShapesTheNextReplyOnly) {
  // userName must not be null here, which the filtered parameter list guarantees.
  client.Send(std::string("EMULATOR:FAULT ") + GetParam().userName);
  ExpectTheNextReplyShapedOnly();
}

std::vector<ReplyFault> NamedReplyFaults() {
  std::vector<ReplyFault> named;
  // The pointer itself is the condition: a null name converts to false and drops the row, so
  // "OwnGarbage" is left to the C++ test alone.
  std::ranges::copy_if(kReplyFaults, std::back_inserter(named), [](const ReplyFault& c) { return c.userName; });
  return named;
}

INSTANTIATE_TEST_SUITE_P(Meter, NamedReplyFaultTest, testing::ValuesIn(NamedReplyFaults()),
                         [](const auto& info) { return std::string(info.param.name); });

// A control connection learns from its own reply that the fault is armed; the fault strikes the next reply
// after that one, on another connection.
TEST_F(MeterEmulatorTest, FaultArmedOnAConnectionOfItsOwnStrikesTheNextReplyAfterItsOwn) {
  LineClient control(emulator.Port());
  EXPECT_EQ(control.Query("EMULATOR:FAULT LATE,500;EMULATOR:FAULT?"), "late,500");  // the README's line
  EXPECT_FALSE(emulator.WaitForFaultDone(20ms)) << "armed, not struck";
  client.Send("*IDN?");
  // The wait has to exceed the 500 ms that the fault holds the reply back.
  EXPECT_EQ(client.ReadLine(HangBound(500ms)), kIdentity);
  EXPECT_TRUE(emulator.WaitForFaultDone(kNoWaitHangBound));
  // The *OPC? in the arming message is answered although a fault is armed by then; its reply tells
  // the control connection that the client may now send.
  EXPECT_EQ(control.Query("EMUL:FAULT NO-REPLY;*OPC?"), "1");
  client.Send("*IDN?");
  EXPECT_EQ(client.ReadLine(150ms), std::nullopt);
  EXPECT_EQ(client.Query("*IDN?"), kIdentity);
  EXPECT_EQ(control.Query("EMULATOR:FAULT CUT;*OPC?"), "1");
  // The line is lost with the connection, so the control connection reads a count of 1 below. That
  // it can still ask shows that the cut closes the struck connection alone.
  client.Send("TRIG:COUN 8");
  EXPECT_TRUE(client.WaitForClose());
  EXPECT_EQ(control.Query("TRIG:COUN?"), "1");
}

// Armed and disarmed on a connection of its own, a fault strikes no reply; the emulator's own lines are never
// struck, so that even a cut can be looked at and disarmed.
TEST_F(MeterEmulatorTest, AFaultDisarmedStrikesNothing) {
  LineClient control(emulator.Port());
  // Written as the fault query answers them, in lower case and with their numbers, so the same
  // text serves to arm and to compare. A delay of 60000 ms would outlast the client's 2000 ms, so
  // a fault left armed makes the identity query fail.
  for (const char* fault : {"no-reply", "no-replies,3", "late,60000", "garbage", "cut"}) {
    SCOPED_TRACE(fault);
    control.Send(std::string("EMULATOR:FAULT ") + fault);
    EXPECT_EQ(control.Query("EMULATOR:FAULT?"), fault);
    control.Send("EMULATOR:FAULT NONE");
    // Must be answered before the client sends, since the two connections have no common order of
    // their own.
    EXPECT_EQ(control.Query("EMULATOR:FAULT?"), "NONE");
    EXPECT_EQ(client.Query("*IDN?"), kIdentity);
  }
}

TEST_F(MeterEmulatorTest, NoReplySwallowsTheNextReplyButCarriesOutTheLine) {
  emulator.InjectFault(Fault::NoReply());
  // Has no reply to swallow, so the fault stays armed for the next line. That one sets 4, and the
  // last query finds 4: the line took effect even though its answer was lost.
  client.Send("TRIG:COUN 3");
  client.Send("TRIG:COUN 4;TRIG:COUN?");
  EXPECT_EQ(client.ReadLine(150ms), std::nullopt);
  EXPECT_EQ(client.Query("TRIG:COUN?"), "4");
}

TEST_F(MeterEmulatorTest, LateReplyArrivesAfterItsDelay) {
  emulator.InjectFault(Fault::LateReply(200ms));
  // Taken before the query is sent, so the measured time includes the whole delay and a slow
  // machine can only lengthen it.
  const auto start = Clock::now();
  EXPECT_EQ(client.Query("*IDN?"), kIdentity);
  EXPECT_GE(Clock::now() - start, 200ms);
  EXPECT_EQ(client.Query("*OPC?"), "1");
}

// The waits a test synchronises on: each ends as soon as its event happened, and at its bound otherwise.
TEST_F(MeterEmulatorTest, WaitsEndWhenTheLinesAreInAndTheFaultIsDone) {
  EXPECT_FALSE(emulator.WaitForReceivedCommands(1, 20ms));
  EXPECT_TRUE(emulator.WaitForFaultDone(kNoWaitHangBound)) << "no fault injected";
  emulator.InjectFault(Fault::LateReply(200ms));
  EXPECT_FALSE(emulator.WaitForFaultDone(20ms)) << "the fault has not struck";
  client.Send("*IDN?");
  EXPECT_TRUE(emulator.WaitForReceivedCommands(1, kNoWaitHangBound));
  EXPECT_TRUE(emulator.WaitForFaultDone(HangBound(200ms)));
  EXPECT_EQ(client.ReadLine(kNoWaitHangBound), kIdentity) << "the late reply is sent once the fault is done";
}

TEST_F(MeterEmulatorTest, CutConnectionClosesAtTheNextLineWithoutCarryingItOut) {
  emulator.InjectFault(Fault::CutConnection());
  client.Send("TRIG:COUN 8");
  // Waiting for the close comes first, so that the settings and the record are read after the line
  // has been dealt with. It is recorded but not carried out.
  EXPECT_TRUE(client.WaitForClose());
  EXPECT_EQ(emulator.Settings().triggerCount, 1);
  EXPECT_EQ(emulator.ReceivedCommands(), std::vector<std::string>{"TRIG:COUN 8"});
  LineClient next(emulator.Port());
  EXPECT_EQ(next.Query("TRIG:COUN?"), "1");
}

TEST_F(MeterEmulatorTest, OversizeReplyIsDigitsWithoutTerminatorThenServiceGoesOn) {
  // Repeats the default size of OversizeReply(), 10485760 bytes, and must change with it.
  constexpr size_t kSize = 10 * 1024 * 1024;
  emulator.InjectFault(Fault::OversizeReply());
  client.Send("READ?");
  // Five seconds in place of the default two, for the amount of data. As no line feed ends the
  // digits, a single one too many would turn the "1" of the next query into a longer line.
  const std::string bytes = client.ReadBytes(kSize, 5s);
  EXPECT_EQ(bytes.size(), kSize);
  EXPECT_EQ(bytes.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(client.Query("*OPC?"), "1");
}

TEST_F(MeterEmulatorTest, PeerClosingDuringAnOversizeReplyHarmsNothing) {
  emulator.InjectFault(Fault::OversizeReply());
  client.Send("READ?");
  // Reading a part first makes sure that the reply is under way when the client closes, with most
  // of it still unsent.
  EXPECT_EQ(client.ReadBytes(100000).size(), 100000u);
  client.Close();
  LineClient next(emulator.Port());
  EXPECT_EQ(next.Query("*IDN?"), kIdentity);
}

// ---------------------------------------------------------------------------------------------------
// Faults by name, as the program's option and the control line take them.

struct FaultText {
  const char* text;
  std::optional<Fault> fault;  // nullopt: refused
};

// Arguments follow a comma, a plus sign and zero are allowed, and a fault without arguments
// refuses even a bare trailing comma. "no-reply,1" is refused because the counted form has a name
// of its own, "no-replies".
const FaultText kFaultTexts[] = {
    {"no-reply", Fault::NoReply()},
    {"LATE,500", Fault::LateReply(500ms)},
    {"late,+0", Fault::LateReply(0ms)},
    {"garbage", Fault::GarbageReply()},
    {"stray-bytes", Fault::StrayBytes()},
    {"lying-block-header", Fault::LyingBlockHeader()},
    {"Cut", Fault::CutConnection()},
    {"oversize,2048", Fault::OversizeReply(2048)},
    {"endless", Fault::EndlessReply()},
    {"", std::nullopt},
    {"slow", std::nullopt},
    {"late", std::nullopt},
    {"no-replies,3", Fault::NoReplies(3)},
    {"paused,5,700", Fault::PausedReply(5, 700ms)},
    {"pieces,2", Fault::RepliesInPieces(2)},
    {"unasked-line,5", Fault::UnaskedLine(5ms)},
    {"late,", std::nullopt},
    {"late,x", std::nullopt},
    {"late,-1", std::nullopt},
    {"late,99999999999", std::nullopt},
    {"late,1,2", std::nullopt},
    {"late 5", std::nullopt},
    {"cut,", std::nullopt},
    {"no-reply,1", std::nullopt},
};

TEST(NamedFault, TextGivesItsFaultOrNone) {
  for (const FaultText& c : kFaultTexts) {
    SCOPED_TRACE(c.text);
    const std::optional<Fault> fault = FaultFromText(c.text);
    // Stops the test on a mismatch, because the field comparisons below read both values.
    ASSERT_EQ(fault.has_value(), c.fault.has_value());
    if (!fault) continue;
    EXPECT_EQ(fault->kind, c.fault->kind);
    EXPECT_EQ(fault->delay, c.fault->delay);
    EXPECT_EQ(fault->bytes, c.fault->bytes);
    EXPECT_EQ(fault->size, c.fault->size);
    EXPECT_EQ(fault->times, c.fault->times);
  }
}

// A row added to the table is taken with its arguments, refused without them, and listed in the usage.
TEST(NamedFault, EveryRowTakesExactlyItsArgumentsAndIsListed) {
  const std::string usage = NamedFaultsUsage();
  for (const NamedFault& row : NamedFaults()) {
    SCOPED_TRACE(row.name);
    std::string text = row.name;
    for (const char c : std::string_view(row.arguments)) {
      // One argument per comma and one more for a list that is not empty, so two arguments give
      // "name,2,2". The value is 2 and not 1 because "no-replies,1" reads back as "no-reply" and
      // would break the round trip below.
      if (c == ',') text += ",2";
    }
    if (*row.arguments) text += ",2";
    const std::optional<Fault> fault = FaultFromText(text);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(FaultToText(*fault), text);
    // One argument more than the row declares must be refused.
    EXPECT_FALSE(FaultFromText(text + ",1").has_value());
    EXPECT_NE(usage.find(std::string("  ") + row.name + (*row.arguments ? "," : " ") + row.arguments),
              std::string::npos);
  }
}

// ---------------------------------------------------------------------------------------------------
// Stop: prompt whatever the connections are doing; it closes them and the listener.

struct BusyConnection {
  const char* name;
  // Brings the connection into the state in which Stop() is to find it, and returns without
  // waiting for that state to end.
  std::function<void(MeterEmulator&, LineClient&)> setUp;
};

// The late reply would take 30 s, far beyond the second that Stop() is given, so a Stop() that sat
// out the delay fails. The oversize case reads a little to see that sending has begun and then
// leaves the rest unread.
const BusyConnection kBusyConnections[] = {
    {"Idle", [](MeterEmulator&, LineClient& client) { EXPECT_EQ(client.Query("*OPC?"), "1"); }},
    {"WaitingForALateReply",
     [](MeterEmulator& emulator, LineClient& client) {
       emulator.InjectFault(Fault::LateReply(30s));
       client.Send("*IDN?");
     }},
    {"OversizeReplyNobodyReads",
     [](MeterEmulator& emulator, LineClient& client) {
       emulator.InjectFault(Fault::OversizeReply());
       client.Send("READ?");
       EXPECT_FALSE(client.ReadBytes(1000).empty());
     }},
    {"HalfALine", [](MeterEmulator&, LineClient& client) { client.Send("*IDN?\n*OPC"); }},
};

class StopTest : public MeterEmulatorTest, public testing::WithParamInterface<BusyConnection> {};

TEST_P(StopTest, IsPromptAndClosesTheConnection) {
  GetParam().setUp(emulator, client);
  const auto start = Clock::now();
  emulator.Stop();
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_TRUE(client.WaitForClose());
  // The port is still known after Stop(), but connecting to it must fail, which LineClient reports
  // by throwing.
  EXPECT_THROW(LineClient{emulator.Port()}, std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Meter, StopTest, testing::ValuesIn(kBusyConnections),
                         [](const auto& info) { return std::string(info.param.name); });

// Both calls share the one second; the second finds the emulator already stopped.
TEST(MeterEmulatorStop, IsPromptWhenNobodyEverConnectedAndMayBeRepeated) {
  MeterEmulator emulator;
  EXPECT_NE(emulator.Port(), 0);
  const auto start = Clock::now();
  emulator.Stop();
  emulator.Stop();
  EXPECT_LT(Clock::now() - start, 1s);
}

}  // namespace
}  // namespace quvelle::emulator
