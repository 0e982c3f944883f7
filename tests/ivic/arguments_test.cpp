// What the exported functions refuse before they reach the driver: null output pointers, handles never
// issued, counts and sizes out of range.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "c_session.h"

namespace {

using ivic_test::kNeverIssued;
using ivic_test::LastError;
using ivic_test::SimulatedSession;
using ivic_test::SimulatedSessionOf;
using support::PrintTo;

// Drives the exported functions through two tables of calls, one with a null output pointer and
// one for handles that name no open session, and checks the status that comes back. A row holds a
// plain function pointer that takes only the session; a lambda without captures converts to it, so
// calls with different signatures share one test body. In the first table the row also carries the
// parameter name that the error text must contain. The single tests after the tables cover counts
// and sizes, and put marker values in the outputs to show that a refused call leaves them alone.
struct NullPointerCase {
  const char* name;
  ViStatus (*call)(ViSession vi);
  const char* parameter;
};

// A row nulls exactly one output, so a failing test points at one parameter.
// Quvelle_GetConfiguration has three rows, one for each of its outputs.
const NullPointerCase kNullPointerCases[] = {
    {"MeasureVoltageDC", [](ViSession vi) { return Quvelle_MeasureVoltageDC(vi, 10, 0.001, nullptr); }, "Val"},
    {"MeasureResistanceAuto", [](ViSession vi) { return Quvelle_MeasureResistanceAuto(vi, nullptr); }, "Val"},
    {"MeasurementRead", [](ViSession vi) { return Quvelle_MeasurementRead(vi, nullptr); }, "Val"},
    {"MeasurementFetch", [](ViSession vi) { return Quvelle_MeasurementFetch(vi, nullptr); }, "Val"},
    {"Read", [](ViSession vi) { return Quvelle_Read(vi, 100, nullptr); }, "Reading"},
    {"Fetch", [](ViSession vi) { return Quvelle_Fetch(vi, 100, nullptr); }, "Reading"},
    {"GetAutoRangeValue", [](ViSession vi) { return Quvelle_GetAutoRangeValue(vi, nullptr); }, "AutoRangeValue"},
    {"IsOverRange", [](ViSession vi) { return Quvelle_IsOverRange(vi, 1.0, nullptr); }, "IsOverRange"},
    {"ReadMultiPoint",
     [](ViSession vi) {
       // Left uninitialized because the call has to be refused before the array matters.
       ViReal64 readings[4];
       return Quvelle_ReadMultiPoint(vi, 100, 4, readings, nullptr);
     },
     "ActualPts"},
    {"GetConfigurationFunction",
     [](ViSession vi) {
       ViReal64 range, resolution;
       return Quvelle_GetConfiguration(vi, nullptr, &range, &resolution);
     },
     "Function"},
    {"GetConfigurationRange",
     [](ViSession vi) {
       ViInt32 function;
       ViReal64 resolution;
       return Quvelle_GetConfiguration(vi, &function, nullptr, &resolution);
     },
     "Range"},
    {"GetConfigurationResolution",
     [](ViSession vi) {
       ViInt32 function;
       ViReal64 range;
       return Quvelle_GetConfiguration(vi, &function, &range, nullptr);
     },
     "Resolution"},
    {"SelfTest",
     [](ViSession vi) {
       ViChar message[256];
       return Quvelle_self_test(vi, nullptr, message);
     },
     "TestResult"},
    {"ErrorQuery",
     [](ViSession vi) {
       ViChar message[256];
       return Quvelle_error_query(vi, nullptr, message);
     },
     "ErrorCode"},
    {"GetAttributeViInt32",
     [](ViSession vi) { return Quvelle_GetAttributeViInt32(vi, "", QUVELLE_ATTR_TRIGGER_COUNT, nullptr); },
     "AttributeValue"},
    {"GetAttributeViReal64",
     [](ViSession vi) { return Quvelle_GetAttributeViReal64(vi, "", IVIDMM_ATTR_RANGE, nullptr); }, "AttributeValue"},
    {"GetAttributeViBoolean",
     [](ViSession vi) { return Quvelle_GetAttributeViBoolean(vi, "", IVI_ATTR_CACHE, nullptr); }, "AttributeValue"},
    {"viRead",
     [](ViSession vi) {
       ViByte bytes[4];
       return Quvelle_viRead(vi, 4, bytes, nullptr);
     },
     "ReturnCount"},
    {"viWrite",
     [](ViSession vi) {
       const ViByte bytes[4] = {};
       return Quvelle_viWrite(vi, 4, bytes, nullptr);
     },
     "ReturnCount"},
};

class NullPointerTest : public SimulatedSessionOf<testing::TestWithParam<NullPointerCase>> {};

TEST_P(NullPointerTest, IsRefusedWithTheParameterNameBeforeTheSessionIsTouched) {
  EXPECT_HR(IVI_ERROR_NULL_POINTER, GetParam().call(vi));
  // One call takes status and text together; c_api_test.c shows that Quvelle_GetError hands an
  // error over just once.
  const auto error = LastError(vi);
  EXPECT_HR(IVI_ERROR_NULL_POINTER, error.status);
  // The MeasureVoltageDC row, for example, expects exactly "Parameter Val is VI_NULL."
  EXPECT_EQ(error.text, std::string("Parameter ") + GetParam().parameter + " is VI_NULL.");
  // Not the invalid-session status: the pointer is tested first.
  EXPECT_HR(IVI_ERROR_NULL_POINTER, GetParam().call(kNeverIssued));
}

// gtest needs unique test names made of letters, digits and underscores, hence row names such as
// GetConfigurationRange where one function has several rows.
INSTANTIATE_TEST_SUITE_P(EveryOutput, NullPointerTest, testing::ValuesIn(kNullPointerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Open, RefusesANullSessionPointerWithoutAText) {
  EXPECT_HR(IVI_ERROR_NULL_POINTER, Quvelle_init("TCPIP0::127.0.0.1::1::SOCKET", VI_FALSE, VI_FALSE, nullptr));
  EXPECT_HR(IVI_ERROR_NULL_POINTER,
            Quvelle_InitWithOptions("TCPIP0::127.0.0.1::1::SOCKET", VI_FALSE, VI_FALSE, "Simulate=true", nullptr));
}

struct HandleCase {
  const char* name;
  ViStatus (*call)(ViSession vi);
};

// Functions that already take just a session stand here directly. The LockSession row passes a
// null pointer and still expects the status for the handle, so that argument may be null, unlike
// the outputs in kNullPointerCases.
const HandleCase kHandleCases[] = {
    {"close", Quvelle_close},
    {"reset", Quvelle_reset},
    {"VoltageDC", [](ViSession vi) { return Quvelle_VoltageDC(vi, 10, 0.001); }},
    {"MeasureVoltageDC",
     [](ViSession vi) {
       ViReal64 value;
       return Quvelle_MeasureVoltageDC(vi, 10, 0.001, &value);
     }},
    {"GetNextCoercionRecord",
     [](ViSession vi) {
       ViChar text[16];
       return Quvelle_GetNextCoercionRecord(vi, sizeof text, text);
     }},
    {"revision_query",
     [](ViSession vi) {
       ViChar driver[256], firmware[256];
       return Quvelle_revision_query(vi, driver, firmware);
     }},
    {"GetAttributeViInt32",
     [](ViSession vi) {
       ViInt32 value;
       return Quvelle_GetAttributeViInt32(vi, "", QUVELLE_ATTR_TRIGGER_COUNT, &value);
     }},
    {"SetAttributeViBoolean", [](ViSession vi) { return Quvelle_SetAttributeViBoolean(vi, "", IVI_ATTR_CACHE, 1); }},
    {"viRead",
     [](ViSession vi) {
       ViByte bytes[4];
       ViInt64 count;
       return Quvelle_viRead(vi, 4, bytes, &count);
     }},
    {"ClearError", Quvelle_ClearError},
    {"LockSession", [](ViSession vi) { return Quvelle_LockSession(vi, nullptr); }},
};

// There is no session fixture here: the first test needs no open session, and the second opens and
// closes its own for each row.
class NeverIssuedHandleTest : public testing::TestWithParam<HandleCase> {};

TEST_P(NeverIssuedHandleTest, GetsTheInvalidSessionStatus) {
  EXPECT_HR(IVI_ERROR_INVALID_SESSION_HANDLE, GetParam().call(kNeverIssued));
}

TEST_P(NeverIssuedHandleTest, GetsTheInvalidSessionStatusAfterClose) {
  const ViSession vi = ivic_test::Open("TCPIP0::127.0.0.1::1::SOCKET", "Simulate=true");
  // An assertion, because after a failed close the handle could still be live and the next check
  // would mean nothing. The close row closes the same handle a second time.
  ASSERT_HR(VI_SUCCESS, Quvelle_close(vi));
  EXPECT_HR(IVI_ERROR_INVALID_SESSION_HANDLE, GetParam().call(vi));
}

INSTANTIATE_TEST_SUITE_P(EveryShape, NeverIssuedHandleTest, testing::ValuesIn(kHandleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimulatedSession, ViReadRefusesANegativeCountOrOneOfTwoToTheThirtyTwo) {
  ViByte bytes[4];
  // The counts lie outside what 32 unsigned bits can hold: -1 is below, 2^32 = 4294967296 is the
  // first value above. Cut to 32 bits, 2^32 would turn into 0 and pass for an empty read.
  for (const ViInt64 count : {INT64_C(-1), INT64_C(1) << 32, INT64_MAX}) {
    SCOPED_TRACE(count);
    ViInt64 returned = 99;
    EXPECT_HR(IVI_ERROR_INVALID_VALUE, Quvelle_viRead(vi, count, bytes, &returned));
    EXPECT_EQ(returned, 99);
  }
}

TEST_F(SimulatedSession, ViWriteRefusesANegativeCount) {
  const ViByte bytes[4] = {};
  ViInt64 returned = 99;
  EXPECT_HR(IVI_ERROR_INVALID_VALUE, Quvelle_viWrite(vi, -1, bytes, &returned));
  EXPECT_EQ(returned, 99);
}

TEST_F(SimulatedSession, MultiPointReadsRefuseANegativeArraySize) {
  ViReal64 readings[4];
  ViInt32 count = 99;
  // Both calls share count, so one check at the end covers them: 99 survives only if neither wrote
  // it.
  EXPECT_HR(IVI_ERROR_INVALID_VALUE, Quvelle_ReadMultiPoint(vi, 100, -1, readings, &count));
  EXPECT_HR(IVI_ERROR_INVALID_VALUE, Quvelle_FetchMultiPoint(vi, 100, -1, readings, &count));
  EXPECT_EQ(count, 99);
}

TEST(ApertureTimeInfo, ReturnsZeroAndWritesNothingForAnySession) {
  // Neither value names an open session, yet success is expected, unlike in the handle tests
  // above. The braces give VI_NULL the type ViSession, since the elements of the list must agree
  // in type.
  for (const ViSession vi : {ViSession{VI_NULL}, kNeverIssued}) {
    ViReal64 time = 42.0;
    ViInt32 units = 42;
    EXPECT_HR(VI_SUCCESS, Quvelle_GetApertureTimeInfo(vi, &time, &units));
    EXPECT_EQ(time, 42.0);
    EXPECT_EQ(units, 42);
  }
}

}  // namespace
