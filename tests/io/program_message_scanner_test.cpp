// Where the lines of what reaches the instrument end and which of them ask for a reply, read as the
// instrument reads them, however the bytes are split between writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/program_message_scanner.h"

namespace {

// One message with what the scanner must report after its last byte. A line counts in queries only
// once its line end has arrived, so "MEAS:VOLT?" alone gives 0 and leaves the line open.
struct ScanCase {
  const char* name;
  std::string bytes;
  uint64_t queries;   // lines that ended asking for a reply
  bool lineOpen;
  bool lineEndEndsLine;  // a line end sent after the message ends the open line
};

// In "DATA #16a\nb?\nc\nMEAS?\n" the 1 says that one length digit follows and the 6 that six bytes
// are data, "a\nb?\nc". The next line end closes that line without a query and "MEAS?" gives the
// 1. An open string or an unfilled block swallows a line end, so lineEndEndsLine is false there;
// after "#2" alone it is true, as the cut header is then plain text.
const ScanCase kCases[] = {
    {"Query", "MEAS:VOLT?\n", 1, false, true},
    {"Setting", "CONF:VOLT 10\n", 0, false, true},
    {"TwoQueryLines", "MEAS:FREQ?\nTRIG:COUN?\n", 2, false, true},
    {"QueriesJoinedOnOneLine", "*IDN?;*IDN?;*STB?\n", 1, false, true},
    {"EmptyLines", "\n\n", 0, false, true},
    {"HexNumberThenQuery", "TRIG:COUN #H7\nMEAS:RES?\n", 1, false, true},
    {"NumbersOfEveryBaseAndCase", "A #h7;B #Q17;C #q1;D #B101;E #b1;F?\n", 1, false, true},
    {"HashInAStringThenQuery", "DISP:TEXT \"#1\";MEAS:RES?\n", 1, false, true},
    {"BlockThenQuery", "DATA #15hello\nMEAS:RES?\n", 1, false, true},
    {"QuestionMarkInAString", "DISP:TEXT \"READY?\"\n", 0, false, true},
    {"QuestionMarkInASingleQuotedString", "DISP:TEXT 'READY?'\n", 0, false, true},
    {"DoubledQuotesStayInside", "DISP:TEXT \"say \"\"hi?\"\"\"\n", 0, false, true},
    {"DoubledSingleQuotesStayInside", "DISP:TEXT 'it''s?\n'\n", 0, false, true},
    {"QueryAfterAStringWithDoubledQuotes", "DISP:TEXT \"a\"\"b\";*IDN?\n", 1, false, true},
    {"OtherQuoteInsideAString", "DISP:TEXT \"it's\";*IDN?\n", 1, false, true},
    {"LineEndInAStringEndsNoLine", "DISP:TEXT \"a\nb?\"\n", 0, false, true},
    {"BlockDataHoldsLineEndsAndQuestionMarks", "DATA #16a\nb?\nc\nMEAS?\n", 1, false, true},
    {"LineGoesOnAfterABlock", "DATA #2100123456789;*OPC?\n", 1, false, true},
    {"QueryBeforeABlock", "CALC? #11x\n", 1, false, true},
    {"EmptyBlock", "DATA #10;*IDN?\n", 1, false, true},
    {"HeaderCutShortIsText", "DATA #2\nMEAS?\n", 1, false, true},
    {"OtherHashIsText", "A #X?\nB #?\n", 2, false, true},
    {"IndefiniteBlockRunsToTheLineEndThatEndsTheMessage", "DATA #0a\"b?;#15\nMEAS?\n", 1, false, true},
    {"IndefiniteBlockAfterAQuery", "*IDN?;DATA #0x?\n", 1, false, true},
    {"IndefiniteBlockLeftOpen", "DATA #0ab?", 0, true, true},
    {"LineLeftOpen", "MEAS:FREQ?\n*CLS", 1, true, true},
    {"QueryLeftOpen", "MEAS:VOLT?", 0, true, true},
    {"StringLeftOpen", "DISP:TEXT \"abc", 0, true, false},
    {"StringThatMayEnd", "DISP:TEXT \"abc\"", 0, true, true},
    {"BlockLeftOpen", "DATA #15ab", 0, true, false},
    {"BlockHeaderLeftOpen", "DATA #2", 0, true, true},
};

struct Result {
  uint64_t queries = 0;
  bool lineOpen = false;
  bool lineEndEndsLine = false;
};

// The bytes sent in the writes that the cut positions make.
Result ScanInWrites(std::string_view bytes, const std::vector<size_t>& cuts) {
  // One scanner takes all the writes, because a string, block or header begun in one write has to
  // go on in the next.
  CProgramMessageScanner scanner;
  Result result;
  size_t from = 0;
  for (size_t i = 0; i <= cuts.size(); ++i) {
    // The last write runs to the end of the bytes, so no cuts mean a single write; ten bytes with
    // a cut at 4 go as 4 and then 6.
    const size_t to = i < cuts.size() ? cuts[i] : bytes.size();
    // Each call reports only the lines that ended in its own write, so the counts are added up.
    result.queries += scanner.Scan(bytes.substr(from, to - from));
    from = to;
  }
  result.lineOpen = scanner.LineOpen();
  result.lineEndEndsLine = scanner.LineEndEndsLine();
  return result;
}

class ProgramMessageScanner : public testing::TestWithParam<ScanCase> {
 protected:
  void Expect(const Result& result) {
    EXPECT_EQ(result.queries, GetParam().queries);
    EXPECT_EQ(result.lineOpen, GetParam().lineOpen);
    EXPECT_EQ(result.lineEndEndsLine, GetParam().lineEndEndsLine);
  }
};

TEST_P(ProgramMessageScanner, ReadsTheMessageAsTheInstrumentDoes) {
  const std::string& bytes = GetParam().bytes;
  Expect(ScanInWrites(bytes, {}));
  // Cuts at 0 and at the full length are included: they make an empty write, which must change
  // nothing.
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE("split at " + std::to_string(cut));
    Expect(ScanInWrites(bytes, {cut}));
  }
  std::vector<size_t> everyByte;
  // Starting at 1 and stopping before the length leaves no empty write, so each one carries
  // exactly one byte.
  for (size_t cut = 1; cut < bytes.size(); ++cut) everyByte.push_back(cut);
  SCOPED_TRACE("a write for each byte");
  Expect(ScanInWrites(bytes, everyByte));
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ProgramMessageScanner, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
