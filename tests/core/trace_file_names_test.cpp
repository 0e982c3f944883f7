/*
 * Feeds FindFreeNumber predicates that say which numbers count as taken, then checks both the
 * number it returns and how often it asked. Because a predicate stands in for a folder of files, a
 * trillion taken names cost nothing to set up.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/trace_file_names.h"

namespace {

struct FreeNumberCase {
  const char* name;
  uint64_t lastTaken;
  std::function<bool(uint64_t)> taken;
  std::optional<uint64_t> expected;
  int mostQuestions;  // about 2 log2 of the numbers taken
};

// A gap below the run's end is not looked for: with 1 to 1000 taken except 700, the expected
// answer is still 1001. When every number is taken, the search must end with nullopt.
const FreeNumberCase kFreeNumbers[] = {
    {"NextIsFree", 1, [](uint64_t) { return false; }, 2, 1},
    {"AThousandTaken", 1, [](uint64_t n) { return n <= 1000; }, 1001, 22},
    {"ATrillionTaken", 1, [](uint64_t n) { return n <= 1000000000000; }, 1000000000001, 82},
    {"GapPassedOver", 1, [](uint64_t n) { return n <= 1000 && n != 700; }, 1001, 22},
    {"AboveANumberTakenMeanwhile", 41, [](uint64_t n) { return n <= 50; }, 51, 10},
    {"EveryNumberTaken", 1, [](uint64_t) { return true; }, std::nullopt, 62},
};

class FreeNumber : public testing::TestWithParam<FreeNumberCase> {};

TEST_P(FreeNumber, FoundInLogarithmicallyManyQuestions) {
  int questions = 0;
  const std::optional<uint64_t> found = FindFreeNumber(GetParam().lastTaken, [&](uint64_t n) {
    ++questions;
    return GetParam().taken(n);
  });
  EXPECT_EQ(found, GetParam().expected);
  EXPECT_LE(questions, GetParam().mostQuestions);
}

INSTANTIATE_TEST_SUITE_P(Table, FreeNumber, testing::ValuesIn(kFreeNumbers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
