/*
 * Runs a table of option strings through CDriver::ParseNameValuePairs and compares both results,
 * the pairs and the first stray piece, with the row.
 */
#include <gtest/gtest.h>

#include "core/driver.h"
#include "support/printers.h"

namespace {

using support::PrintTo;  // the table cases print as their names

struct PairsCase {
  const char* name;
  const char* text;
  NameValuePairs expected;
  const char* stray;  // the first piece outside every pair that is more than blanks and commas
};

// A value ends at a comma or an equals sign, not at a blank. "a=b=c" stops at b and leaves "=c"
// without a name; "x=1 y=2" runs on to the next equals sign, giving "1 y" and leaving "=2".
const PairsCase kPairs[] = {
    {"OnePair", "Simulate=true", {{"Simulate", "true"}}, ""},
    {"TrimmedBothSides", "  Cache = false ,RangeCheck=1", {{"Cache", "false"}, {"RangeCheck", "1"}}, ""},
    {"ThreeRunsYieldTheFirstPair", "a=b=c", {{"a", "b"}}, "=c"},
    {"EqualsThenCommaYieldsNoPair", "a=,b=c", {{"b", "c"}}, "a="},
    {"BlankInsteadOfComma", "x=1 y=2", {{"x", "1 y"}}, "=2"},
    {"NameWithNothingAfterEquals", "Simulate=", {}, "Simulate="},
    {"TextOutsidePairsSkipped", ",,junk,a=1,,", {{"a", "1"}}, "junk"},
    {"FirstOfSeveralPiecesAfterThePairs", "a=1, b , c", {{"a", "1"}}, "b"},
    {"BlanksAndCommasOnly", " , ,\t", {}, ""},
    {"LaterSameCaseWins", "a=1,b=2,a=3", {{"a", "3"}, {"b", "2"}}, ""},
    {"OtherCaseIsAnotherName", "a=1,A=2", {{"a", "1"}, {"A", "2"}}, ""},
    {"WhiteSpaceNameKept", " =1", {{"", "1"}}, ""},
    {"Empty", "", {}, ""},
};

class ParseNameValuePairs : public testing::TestWithParam<PairsCase> {};

TEST_P(ParseNameValuePairs, FindsLeftmostGreedyPairsAndTheTextOutsideThem) {
  // Preset to text no row expects, so rows with an empty stray show that the parser overwrites it.
  std::string stray = "left over";
  EXPECT_EQ(CDriver::ParseNameValuePairs(GetParam().text, &stray), GetParam().expected);
  EXPECT_EQ(stray, GetParam().stray);
}

// Row names become part of the test names, so they must be unique.
INSTANTIATE_TEST_SUITE_P(Table, ParseNameValuePairs, testing::ValuesIn(kPairs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
