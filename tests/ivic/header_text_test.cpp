// What the public header's comments say holds: its examples, compiled from its own text, do what they say,
// and each function that gives a reading in Val gives in simulation the value that its comment names.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "c_session.h"
#include "header_examples.h"
#include "quvelle_header_examples.h"

namespace {

using ivic_test::LastError;
using ivic_test::MeterSession;
using ivic_test::MeterSessionOf;
using ivic_test::SimulatedSession;
using ivic_test::StringAttribute;
using quvelle::emulator::Fault;
using quvelle::emulator::MeterFunction;

static_assert(QUVELLE_HEADER_EXAMPLE_COUNT == 2,
              "each example of the header needs its function in header_examples.c and its test here");

TEST(HeaderExamples, TheOptionStringExampleSetsTheOptionsAndTheDriverSetupItNames) {
  ViSession vi = VI_NULL;
  // A failed open leaves no session to ask, so the text comes from the calling thread's slot.
  ASSERT_HR(VI_SUCCESS, OpenAsTheOptionStringExampleDoes(&vi)) << LastError(VI_NULL).text;
  for (const ViAttr flag : {IVI_ATTR_SIMULATE, IVI_ATTR_QUERY_INSTRUMENT_STATUS}) {
    ViBoolean on = VI_FALSE;
    EXPECT_HR(VI_SUCCESS, Quvelle_GetAttributeViBoolean(vi, "", flag, &on));
    EXPECT_EQ(on, VI_TRUE) << flag;
  }
  EXPECT_EQ(StringAttribute(vi, IVI_ATTR_DRIVER_SETUP), "Model=Quvelle");
  EXPECT_EQ(StringAttribute(vi, IVI_ATTR_INSTRUMENT_MODEL), "Quvelle");
  EXPECT_HR(VI_SUCCESS, Quvelle_close(vi));
}

// A meter that answers one "READ?" with three readings, as it does with a sample count of 3.
class ReadingList : public MeterSession {
 protected:
  // The base opens the session first, so the reply armed here is left for the test's own first
  // query. That reply is used once; later readings are 7.25, a value absent from the list, which
  // shows which of the two answered.
  void SetUp() override {
    MeterSession::SetUp();
    meter.SetReading(MeterFunction::DCVoltage, 7.25);
    meter.InjectFault(Fault::GarbageReply("+1.50000000E+00,-2.25000000E-03,+3.00000000E+01\n"));
  }
};

TEST_F(ReadingList, TheReadingListExampleGivesEveryReading) {
  ViReal64 readings[8] = {};
  int taken = -1;
  ASSERT_HR(VI_SUCCESS, ReadEveryReadingAsTheExampleDoes(vi, readings, 8, &taken)) << LastError(vi).text;
  ASSERT_EQ(taken, 3);
  EXPECT_EQ(readings[0], 1.5);
  EXPECT_EQ(readings[1], -2.25e-3);
  EXPECT_EQ(readings[2], 30.0);
}

// The reply still holds three readings but the array has room for two, so taken must stop at 2 and
// the third must not be stored.
TEST_F(ReadingList, TheReadingListExampleStopsAtTheArraysSize) {
  ViReal64 readings[2] = {};
  int taken = -1;
  ASSERT_HR(VI_SUCCESS, ReadEveryReadingAsTheExampleDoes(vi, readings, 2, &taken)) << LastError(vi).text;
  ASSERT_EQ(taken, 2);
  EXPECT_EQ(readings[1], -2.25e-3);
}

struct ReadingCounts {
  ViInt32 triggers;
  ViInt32 samplesPerTrigger;
  friend void PrintTo(const ReadingCounts& counts, std::ostream* out) {
    *out << counts.triggers << " x " << counts.samplesPerTrigger;
  }
};

// A few readings, a reply longer than the example's first read (4096 bytes), and the longest reply the meter
// sends.
class ReadingListLength : public MeterSessionOf<testing::TestWithParam<ReadingCounts>> {};

// At 16 bytes a reading, 15 characters and a comma or the final newline, the cases give replies of
// 48, 6400 and 800000 bytes. The last two therefore need further reads after the first 4096 bytes,
// and a number may be split between two reads.
TEST_P(ReadingListLength, TheReadingListExampleReadsTheWholeReply) {
  meter.SetReading(MeterFunction::DCVoltage, 7.25);
  ASSERT_HR(VI_SUCCESS, Quvelle_SetAttributeViInt32(vi, "", QUVELLE_ATTR_TRIGGER_COUNT, GetParam().triggers));
  ASSERT_HR(VI_SUCCESS,
            Quvelle_SetAttributeViInt32(vi, "", QUVELLE_ATTR_TRIGGER_SAMPLE_COUNT, GetParam().samplesPerTrigger));
  const int expected = GetParam().triggers * GetParam().samplesPerTrigger;
  // One slot more than expected, so a surplus reading would raise taken to expected + 1 instead of
  // being cut off by the size. For 20 x 20 that is 401 slots for 400 readings; the count below
  // leaves out the spare one.
  std::vector<ViReal64> readings(static_cast<size_t>(expected) + 1, -1.0);
  int taken = -1;
  ASSERT_HR(VI_SUCCESS, ReadEveryReadingAsTheExampleDoes(vi, readings.data(), expected + 1, &taken))
      << LastError(vi).text;
  ASSERT_EQ(taken, expected);
  EXPECT_EQ(std::count(readings.begin(), readings.end() - 1, 7.25), expected);
}

INSTANTIATE_TEST_SUITE_P(Counts, ReadingListLength, testing::Values(ReadingCounts{3, 1}, ReadingCounts{20, 20},
                                                                    ReadingCounts{100, 500}),
                         [](const auto& info) {
                           // The name is the product, such as 400Readings for 20 x 20. GoogleTest
                           // needs unique names, so a new case must not share its product with
                           // another.
                           return std::to_string(info.param.triggers * info.param.samplesPerTrigger) + "Readings";
                         });

// The example reads through direct I/O, so the timeout arrives as VISA's own status. Starting
// taken at -1 shows that the example sets it to 0 even when it fails.
TEST_F(MeterSession, TheReadingListExampleGivesTheFailureOfARead) {
  ASSERT_HR(VI_SUCCESS, Quvelle_SetAttributeViInt32(vi, "", QUVELLE_ATTR_SYSTEM_IO_TIMEOUT, 200));
  meter.InjectFault(Fault::NoReply());
  ViReal64 readings[4] = {};
  int taken = -1;
  EXPECT_HR(VI_ERROR_TMO, ReadEveryReadingAsTheExampleDoes(vi, readings, 4, &taken));
  EXPECT_EQ(taken, 0);
}

// The first call returns 1.5 and the rest of that reply must be dropped: were it kept, the second
// call would give -0.00225 instead of 7.25.
TEST_F(ReadingList, ReadGivesTheFirstReadingAndTheNextReadItsOwn) {
  ViReal64 reading = 0;
  ASSERT_HR(VI_SUCCESS, Quvelle_MeasurementRead(vi, &reading)) << LastError(vi).text;
  EXPECT_EQ(reading, 1.5);
  ASSERT_HR(VI_SUCCESS, Quvelle_MeasurementRead(vi, &reading)) << LastError(vi).text;
  EXPECT_EQ(reading, 7.25);
}

struct DocumentedReading {
  std::string function;
  // Selects the function pointer type for the call, so it has to follow the declaration exactly.
  bool takesRangeAndResolution;
  std::optional<double> simulated;  // as its comment names it: "In simulation 3.3"
};

// Every function of the header that gives a reading in Val, with what the comment before it names.
std::vector<DocumentedReading> DocumentedReadings() {
  // A header that cannot be opened gives an empty text and so an empty list; the test's check of
  // the count catches that.
  std::ifstream file(QUVELLE_PUBLIC_HEADER);
  std::stringstream text;
  text << file.rdbuf();
  const std::string header = text.str();
  // Matches only declarations written on one line with exactly these parameter names and spacing.
  // The optional second group tells the two signatures apart.
  const std::regex declaration(
      R"(ViStatus (Quvelle_\w+)\(ViSession Vi(, ViReal64 Range, ViReal64 Resolution)?, ViReal64\* Val\);)");
  // The class also takes a full stop that ends the sentence: "In simulation 3.3." captures "3.3.".
  // The conversion below stops at the second point and still gives 3.3, which is why only its
  // error code is tested and not where it ended.
  const std::regex named(R"(In simulation ([0-9.]+))");
  std::vector<DocumentedReading> found;
  for (auto match = std::sregex_iterator(header.begin(), header.end(), declaration); match != std::sregex_iterator();
       ++match) {
    // Searches backwards from the declaration for the nearest comment opening, so each declaration
    // needs a comment of its own; without one it would take the comment of an earlier declaration.
    const size_t start = header.rfind("/*", static_cast<size_t>(match->position()));
    // Removes the line break and the star that starts each continuation line, so a phrase wrapped
    // after "In" still reads "In simulation" with a single space.
    const std::string comment =
        std::regex_replace(header.substr(start, header.find("*/", start) - start), std::regex("\n \\*"), "");
    DocumentedReading reading{(*match)[1], (*match)[2].matched, std::nullopt};
    std::smatch value;
    // A comment without the phrase leaves the value empty, and the function stays in the list so
    // that the test can report it by name.
    if (std::regex_search(comment, value, named)) {
      double number = 0;
      const std::string digits = value[1];
      if (std::from_chars(digits.data(), digits.data() + digits.size(), number).ec == std::errc{})
        reading.simulated = number;
    }
    found.push_back(reading);
  }
  return found;
}

TEST_F(SimulatedSession, EachReadingFunctionGivesTheSimulatedReadingItsCommentNames) {
  const std::vector<DocumentedReading> documented = DocumentedReadings();
  // Keeps the loop from passing on an empty or shortened list, for instance after a change in how
  // the header writes its declarations. The number has to be updated when a reading function is
  // added or removed.
  EXPECT_EQ(documented.size(), 26u) << "the measure functions, Quvelle_MeasurementFetch and Quvelle_MeasurementRead";
  for (const DocumentedReading& function : documented) {
    SCOPED_TRACE(function.function);
    // A fatal check: the first function without a documented value ends the test, and those after
    // it are not called.
    ASSERT_TRUE(function.simulated) << "its comment names no simulated reading";
    // Finds the function by the name read from the header, so it must be visible to the dynamic
    // linker at run time; being linked in is not enough.
    void* const symbol = dlsym(RTLD_DEFAULT, function.function.c_str());
    ASSERT_NE(symbol, nullptr);
    // The pattern for documented values accepts no sign, so -1 can never equal one, and a call
    // that succeeds without writing its result fails the comparison.
    ViReal64 reading = -1.0;
    if (function.takesRangeAndResolution) {
      using Measure = ViStatus (*)(ViSession, ViReal64, ViReal64, ViReal64*);
      // The symbol carries no type, so the cast must repeat the declared parameters; a wrong one
      // would compile and have undefined behaviour when called.
      EXPECT_HR(VI_SUCCESS, reinterpret_cast<Measure>(symbol)(vi, -1.0, 0.0, &reading));
    } else {
      using Measure = ViStatus (*)(ViSession, ViReal64*);
      EXPECT_HR(VI_SUCCESS, reinterpret_cast<Measure>(symbol)(vi, &reading));
    }
    EXPECT_EQ(reading, *function.simulated);
  }
}

}  // namespace
