#include <gtest/gtest.h>

#include "core/driver.h"
#include "support/printers.h"

namespace {

using support::PrintTo;  // the table cases print as their names

struct PairsCase {
  const char* name;
  const char* text;
  NameValuePairs expected;
};

const PairsCase kPairs[] = {
    {"OnePair", "Simulate=true", {{"Simulate", "true"}}},
    {"TrimmedBothSides", "  Cache = false ,RangeCheck=1", {{"Cache", "false"}, {"RangeCheck", "1"}}},
    {"ThreeRunsYieldTheFirstPair", "a=b=c", {{"a", "b"}}},
    {"EqualsThenCommaYieldsNoPair", "a=,b=c", {{"b", "c"}}},
    {"BlankInsteadOfComma", "x=1 y=2", {{"x", "1 y"}}},
    {"NameWithNothingAfterEquals", "Simulate=", {}},
    {"TextOutsidePairsSkipped", ",,junk,a=1,,", {{"a", "1"}}},
    {"LaterSameCaseWins", "a=1,b=2,a=3", {{"a", "3"}, {"b", "2"}}},
    {"OtherCaseIsAnotherName", "a=1,A=2", {{"a", "1"}, {"A", "2"}}},
    {"WhiteSpaceNameKept", " =1", {{"", "1"}}},
    {"Empty", "", {}},
};

class ParseNameValuePairs : public testing::TestWithParam<PairsCase> {};

TEST_P(ParseNameValuePairs, FindsLeftmostGreedyPairs) {
  EXPECT_EQ(CDriver::ParseNameValuePairs(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseNameValuePairs, testing::ValuesIn(kPairs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
