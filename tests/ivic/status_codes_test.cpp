/*
 * Holds a hand-written table of statuses and texts and checks ToViStatus and ViStatusMessage
 * against it in both directions. Each row must convert and give its text, and a sweep over whole
 * code families must find no further pair. The remaining tests probe codes outside the table, VISA
 * codes that keep their value, and a first use shared by several threads. Known() gathers the
 * table's codes into sets for the count and the sweep, and ExpectRowHolds is the row check that
 * the plain and the threaded test share.
 */
#include "ivic/status_codes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <latch>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/printers.h"

namespace {

// A row is read in two ways: comStatus is the input of ToViStatus with status as its result, and
// status is the input of ViStatusMessage with text as its result. The two codes are written out
// because no single offset links them: 0x80042003 gives 0xBFFA2003, but 0x80041001 gives
// 0xBFFA2001.
struct StatusRow {
  uint32_t status;
  std::optional<uint32_t> comStatus;  // none: a status only the C side produces or receives
  const char* text;
};

// Every status the C side knows, with the driver's status it comes from and its text.
const StatusRow kStatusRows[] = {
    {0xBFFA4214u, 0x80044214u, "I/O error."},
    {0xBFFA4215u, 0x80044215u, "I/O timeout error."},
    {0xBFFA4216u, 0x80044216u, "Instrument model does not support this feature."},
    {0xBFFA0000u, 0x80047000u, "Failure cannot recover."},
    {0xBFFA0001u, 0x80047001u, "Instrument error detected.  Use ErrorQuery() to determine the error(s)."},
    {0xBFFA0002u, 0x80047002u, "Cannot open file."},
    {0xBFFA0003u, 0x80047003u, "Error reading file."},
    {0xBFFA0004u, 0x80047004u, "Error writing file."},
    {0xBFFA000Bu, 0x8004700Bu, "The pathname is invalid."},
    {0xBFFA000Cu, std::nullopt, "Attribute ID '%1' not recognized."},
    {0xBFFA000Du, std::nullopt, "Attribute '%1' is read-only."},
    {0xBFFA000Eu, std::nullopt, "Attribute '%1' is write-only."},
    {0xBFFA0010u, 0x80047010u, "Invalid value '%1' for function '%2', parameter '%3'."},
    {0xBFFA0011u, 0x80047011u, "Does not support this class-compliant feature: function '%1'"},
    {0xBFFA0012u, 0x80047012u, "Does not support this class-compliant feature: attribute '%1'."},
    {0xBFFA0013u, 0x80047013u,
     "Does not support this class-compliant feature:  Enumeration value '%1' passed as the value for parameter '%2' "
     "in function '%3'."},
    {0xBFFA0015u, std::nullopt, "%1Attribute%2 called for attribute '%3' of type '%4'."},
    {0xBFFA001Du, 0x8004701Du, "A connection to the instrument has not been established."},
    {0xBFFA0020u, 0x80047020u, "Unknown channel name."},
    {0xBFFA0023u, 0x80047023u, "Too many files are open."},
    {0xBFFA0044u, 0x80047044u, "A channel name is required."},
    {0xBFFA0049u, 0x80047049u, "The option string is missing an option name."},
    {0xBFFA004Au, 0x8004704Au, "The option string is missing an option value."},
    {0xBFFA004Bu, 0x8004704Bu, "The '%1' name in the option string is unknown."},
    {0xBFFA004Cu, 0x8004704Cu, "The '%1' value in the option string is unknown."},
    {0xBFFA0056u, 0x80047056u, "Could not allocate necessary memory."},
    {0xBFFA0057u, 0x80047057u, "Operation in progress."},
    {0xBFFA0058u, 0x80047058u, "Null pointer passed for function '%1', parameter '%2'."},
    {0xBFFA0059u, 0x80047059u, "Unexpected response from instrument."},
    {0xBFFA005Bu, 0x8004705Bu, "File not found."},
    {0xBFFA005Cu, 0x8004705Cu, "Invalid file format."},
    {0xBFFA005Du, 0x8004705Du, "The instrument status is not available."},
    {0xBFFA005Eu, 0x8004705Eu, "Instrument ID query failed."},
    {0xBFFA005Fu, 0x8004705Fu, "Instrument reset failed."},
    {0xBFFA0060u, 0x80047060u, "Unknown resource."},
    {0xBFFA0061u, 0x80047061u, "The driver is already initialized."},
    {0xBFFA0062u, 0x80047062u, "The simulation state cannot be changed."},
    {0xBFFA0063u, 0x80047063u, "The number of levels in the selector is not valid for the '%1' repeated capability."},
    {0xBFFA0064u, 0x80047064u, "The range '%1' is not valid for the repeated capability '%2'."},
    {0xBFFA0065u, 0x80047065u, "Unknown name in selector."},
    {0xBFFA0066u, 0x80047066u, "The repeated capability selector is badly-formed."},
    {0xBFFA0067u, 0x80047067u, "Unknown physical repeated capability selector."},
    {0xBFFA1190u, std::nullopt, "Invalid session handle."},
    {0xBFFA1191u, std::nullopt, "The calling thread does not hold the session lock."},
    {0xBFFA2003u, 0x80042003u, "Max time exceeded."},
    {0xBFFA2001u, 0x80041001u, "The trigger source is not set to software trigger."},
    {0x00000000u, 0x00000000u, "Success."},
    {0x3FFA0065u, 0x00047065u, "ID Query is not supported by this instrument."},
    {0x3FFA0066u, 0x00047066u, "Reset is not supported by this instrument."},
    {0x3FFA0067u, 0x00047067u, "Self test is not supported by this instrument."},
    {0x3FFA0068u, 0x00047068u, "Error query is not supported by this instrument."},
    {0x3FFA0069u, 0x00047069u, "Firmware revision query is not supported by this instrument."},
    {0x3FFA2001u, 0x00042001u, "Over Range"},
};

// Eight digits, padded with zeros, so success prints as 0x00000000. The ten characters and the
// terminating zero fit in the 16 bytes.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// The oracle's statuses, C and COM, each once.
struct KnownStatuses {
  // Being sets, they swallow a code entered twice, so a repeated row shows up as a size that is
  // too small.
  std::set<uint32_t> c, com;
};

KnownStatuses Known() {
  KnownStatuses known;
  for (const StatusRow& row : kStatusRows) {
    known.c.insert(row.status);
    // Rows without a COM status add to the C set alone, which is why the two sets differ in size.
    if (row.comStatus) known.com.insert(*row.comStatus);
  }
  return known;
}

// Uses the EXPECT forms, so one bad row does not stop a caller's loop over the others. The trace
// names the row by its C status.
void ExpectRowHolds(const StatusRow& row) {
  SCOPED_TRACE(Hex(row.status));
  if (row.comStatus) {
    EXPECT_HR(row.status, ToViStatus(MakeHResult(*row.comStatus)));
  }
  // Texts are compared with their inserts unfilled: '%1' must come back as the two characters it
  // is.
  EXPECT_STREQ(ViStatusMessage(static_cast<ViStatus>(row.status)), row.text);
}

// Guards the table itself. 53 rows less the six without a COM status leave 47. A new row must
// raise the first number, and the second too if it has a COM status.
TEST(StatusTables, TheOracleHoldsFiftyThreeDistinctStatusesFortySevenFromTheDriver) {
  const KnownStatuses known = Known();
  EXPECT_EQ(known.c.size(), 53u);
  EXPECT_EQ(known.com.size(), 47u);
}

TEST(StatusTables, EveryRowConvertsAndHasItsText) {
  for (const StatusRow& row : kStatusRows) ExpectRowHolds(row);
}

// No pair beyond the table's: every other status of the driver's families becomes VI_ERROR, and every
// other warning or error status of the C side has no text.
TEST(StatusTables, NothingOutsideTheTable) {
  const KnownStatuses known = Known();
  // Two families of COM codes and two of C codes. Both checks run on each of them, so a C code
  // given to ToViStatus and a COM code given to ViStatusMessage must come out unknown as well.
  for (const uint32_t family : {0x80040000u, 0x00040000u, 0xBFFA0000u, 0x3FFA0000u}) {
    // Covers the 65536 codes of a family. The counter ends one past the last, for example at
    // 0xBFFB0000, and does not wrap in 32 bits.
    for (uint32_t code = family; code <= (family | 0xFFFF); ++code) {
      // Reports failures alone instead of using an EXPECT per code, so the trace text is built
      // just for a code that breaks the rule.
      if (!known.com.contains(code) && ToViStatus(MakeHResult(code)) != VI_ERROR) ADD_FAILURE() << Hex(code);
      // An unknown status must give an empty string and not a null pointer, since the result is
      // dereferenced here.
      if (!known.c.contains(code) && *ViStatusMessage(static_cast<ViStatus>(code)) != '\0') ADD_FAILURE() << Hex(code);
    }
  }
}

// Samples near misses: 0x00047064 lies just below the first warning, 0x00047065, and 0x80047005
// lies between the errors 0x80047004 and 0x8004700B. 0xBFFA0000 is what 0x80047000 converts to, so
// converting a second time must not keep it.
TEST(StatusTables, AnyOtherComStatusBecomesViError) {
  struct Case {
    const char* name;
    HRESULT hr;
  };
  for (const Case& c : {
           Case{"S_FALSE, a success code other than 0", S_FALSE},
           Case{"another positive code", MakeHResult(0x00047064u)},
           Case{"E_NOTIMPL", E_NOTIMPL},
           Case{"E_FAIL", E_FAIL},
           Case{"a gap in the driver's errors", MakeHResult(0x80047005u)},
           Case{"a C status is no COM status", MakeHResult(0xBFFA0000u)},
           Case{"VI_ERROR itself", MakeHResult(0x80000000u)},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_HR(VI_ERROR, ToViStatus(c.hr));
  }
  // Zero is the one success code that stays a success; S_FALSE above does not.
  EXPECT_HR(VI_SUCCESS, ToViStatus(S_OK));
}

// VISA's own statuses are C statuses already: they pass through as themselves, errors and warnings alike,
// while the families next to them do not.
TEST(StatusTables, VisaStatusesPassThroughAsThemselves) {
  // Includes both ends of the error family, 0xBFFF0000 and 0xBFFFFFFF, so the pass-through may not
  // depend on the code being a known one.
  for (const uint32_t status : {0xBFFF0015u, 0xBFFF00A6u, 0xBFFF0000u, 0xBFFFFFFFu, 0x3FFF0005u, 0x3FFF0006u}) {
    SCOPED_TRACE(Hex(status));
    EXPECT_HR(static_cast<ViStatus>(status), ToViStatus(MakeHResult(status)));
  }
  // Each of these differs from a VISA family in the upper 16 bits alone. 0x7FFF0015 and 0xFFFF0015
  // differ in a single high bit, so a comparison that masks off the sign or severity bits would
  // fail here.
  for (const uint32_t status : {0xBFFE0015u, 0xBFFB0015u, 0x3FFE0005u, 0x7FFF0015u, 0xFFFF0015u}) {
    SCOPED_TRACE(Hex(status));
    EXPECT_HR(VI_ERROR, ToViStatus(MakeHResult(status)));
  }
}

// Run alone in its process (each test is), so the threads make the tables' first use together.
TEST(StatusTables, ThreadsMakingTheFirstUseTogetherSeeCompleteTables) {
  constexpr int kThreads = 4;
  // Must count exactly the threads started below: with fewer arrivals the wait would never end.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      // Holds each thread until the last one has arrived, so that the first lookups overlap and do
      // not follow one another.
      start.arrive_and_wait();
      for (const StatusRow& row : kStatusRows) ExpectRowHolds(row);
    });
  }
  // Joins before the latch and the vector go out of scope, since the threads use the latch by
  // reference and destroying a joinable std::thread ends the program.
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
