// A simulated session through the C functions of every shape, and the header's values beside the type
// library's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "c_session.h"
#include "quvelle/ividmm_enums.h"
#include "quvelle/quvelle_enums.h"

namespace {

using ivic_test::LastError;
using ivic_test::SimulatedSession;
using ivic_test::SimulatedSessionOf;
using support::PrintTo;

// Compared at compile time: a value that drifts from its counterpart stops the build before a test
// can run. The list is a sample of both prefixes, so a constant missing here has no such guard.
static_assert(QUVELLE_VAL_FUNCTION_DIODE == QuvelleFunctionDiode);
static_assert(QUVELLE_VAL_FUNCTION_DC_VOLTAGE_RATIO == QuvelleFunctionDCVoltageRatio);
static_assert(QUVELLE_VAL_FUNCTION_TCOUPLE == QuvelleFunctionTCouple);
static_assert(QUVELLE_VAL_TRIGGER_SOURCE_EXTERNAL == QuvelleTriggerSourceExternal);
static_assert(IVIDMM_VAL_4_WIRE_RES == IviDmmFunction4WireRes);
static_assert(IVIDMM_VAL_TEMPERATURE == IviDmmFunctionTemperature);
static_assert(IVIDMM_VAL_SOFTWARE_TRIG == IviDmmTriggerSourceSwTrigFunc);
static_assert(IVIDMM_VAL_RTSI_0 == IviDmmTriggerSourceRTSI0);
static_assert(IVIDMM_VAL_NONE == IviDmmMeasCompleteDestNone);
static_assert(IVIDMM_VAL_TEMP_TC_V == IviDmmThermocoupleTypeV);

// One row of a table. The name serves twice, as the suffix of the gtest name and, in the table of
// functions that are not implemented, as the part after "Quvelle_" in the expected error text. It
// must therefore be the C function's exact name, unique in its table. The call is a plain function
// pointer, so a lambda in a row can capture nothing.
struct Call {
  const char* name;
  ViStatus (*call)(ViSession vi);
};

// The C function is a template argument, not a run-time one, so each instantiation has the
// one-parameter signature that Call stores.
template <ViStatus (*measure)(ViSession, ViReal64*)>
ViStatus MeasureAuto(ViSession vi) {
  // A marker that tells a written value from an untouched one. If the call succeeds and the value
  // is still -12345, the wrapper returns VI_ERROR, which fails the test that expects VI_SUCCESS. A
  // failing status passes through unchanged.
  ViReal64 value = -12345;
  const ViStatus status = measure(vi, &value);
  return status == VI_SUCCESS && value == -12345 ? VI_ERROR : status;  // the value must be written
}
// The same written-value check for functions that also take two settings. All of them get 10.0 and
// 0.001, whatever quantity they measure.
template <ViStatus (*measure)(ViSession, ViReal64, ViReal64, ViReal64*)>
ViStatus MeasureRanged(ViSession vi) {
  ViReal64 value = -12345;
  const ViStatus status = measure(vi, 10.0, 0.001, &value);
  return status == VI_SUCCESS && value == -12345 ? VI_ERROR : status;
}
// For functions that only configure: there is no output to check, so the status is the whole
// result.
template <ViStatus (*configure)(ViSession, ViReal64, ViReal64)>
ViStatus ConfigureRanged(ViSession vi) {
  return configure(vi, 10.0, 0.001);
}

// The macros build the name and the function from one token, so the two cannot disagree:
// AUTO(Diode) becomes {"Diode", Quvelle_Diode}. AUTO stores the pointer directly and so fits only
// functions whose sole parameter is the session.
#define AUTO(Name) {#Name, Quvelle_##Name}
#define RANGED(Name) {#Name, ConfigureRanged<Quvelle_##Name>}
// MEASURE_AUTO(MeasureDiode) becomes {"MeasureDiode", MeasureAuto<Quvelle_MeasureDiode>}, so the
// written-value check is part of the row.
#define MEASURE_AUTO(Name) {#Name, MeasureAuto<Quvelle_##Name>}
#define MEASURE_RANGED(Name) {#Name, MeasureRanged<Quvelle_##Name>}
// Each row becomes a test of its own, so no row may count on an earlier one having run.
// MeasurementFetch, for one, has to succeed without MeasurementInitiate before it.
const Call kSucceedInSimulation[] = {
    RANGED(Capacitance), AUTO(CapacitanceAuto), AUTO(Continuity), AUTO(Diode), RANGED(Frequency),
    AUTO(FrequencyAuto), RANGED(FResistance), AUTO(FResistanceAuto), RANGED(Period), AUTO(PeriodAuto),
    RANGED(Resistance), AUTO(ResistanceAuto), AUTO(TCouple), AUTO(Temperture), RANGED(CurrentAC),
    AUTO(CurrentACAuto), RANGED(CurrentDC), AUTO(CurrentDCAuto), RANGED(VoltageDC), RANGED(VoltageAC),
    AUTO(VoltageDCAuto), AUTO(ACAuto), RANGED(VoltageDCRatio), AUTO(VoltageDCRatioAuto),
    MEASURE_RANGED(MeasureCapacitance), MEASURE_AUTO(MeasureCapacitanceAuto), MEASURE_AUTO(MeasureContinuity),
    MEASURE_AUTO(MeasureDiode), MEASURE_RANGED(MeasureFrequency), MEASURE_AUTO(MeasureFrequencyAuto),
    MEASURE_RANGED(MeasureFResistance), MEASURE_AUTO(MeasureFResistanceAuto), MEASURE_RANGED(MeasurePeriod),
    MEASURE_AUTO(MeasurePeriodAuto), MEASURE_RANGED(MeasureResistance), MEASURE_AUTO(MeasureResistanceAuto),
    MEASURE_AUTO(MeasureTCouple), MEASURE_AUTO(MeasureTemperture), MEASURE_RANGED(MeasureCurrentAC),
    MEASURE_AUTO(MeasureCurrentACAuto), MEASURE_RANGED(MeasureCurrentDC), MEASURE_AUTO(MeasureCurrentDCAuto),
    MEASURE_RANGED(MeasureVoltageAC), MEASURE_AUTO(MeasureVoltageACAuto), MEASURE_RANGED(MeasureVoltageDC),
    MEASURE_AUTO(MeasureVoltageDCAuto), MEASURE_RANGED(MeasureVoltageDCRatio),
    MEASURE_AUTO(MeasureVoltageDCRatioAuto), MEASURE_AUTO(MeasurementRead), MEASURE_AUTO(MeasurementFetch),
    AUTO(MeasurementInitiate), AUTO(AbortDmm), AUTO(reset), AUTO(ResetWithDefaults), AUTO(Disable),
    AUTO(InvalidateAllAttributes),
    {"ConfigureTriggerSlope", [](ViSession vi) { return Quvelle_ConfigureTriggerSlope(vi, IVIDMM_VAL_NEGATIVE); }},
    {"ConfigureFrequencyVoltageRange", [](ViSession vi) { return Quvelle_ConfigureFrequencyVoltageRange(vi, 1.0); }},
    {"ConfigureAutoZeroMode", [](ViSession vi) { return Quvelle_ConfigureAutoZeroMode(vi, IVIDMM_VAL_AUTO_ZERO_ON); }},
    {"GetAutoRangeValue",
     [](ViSession vi) {
       ViReal64 value;
       return Quvelle_GetAutoRangeValue(vi, &value);
     }},
};

// The IVI DMM class methods are not implemented by the driver object, in simulation too.
const Call kNotImplemented[] = {
    {"ConfigureMeasurement", [](ViSession vi) { return Quvelle_ConfigureMeasurement(vi, IVIDMM_VAL_DC_VOLTS, 10, 0.001); }},
    {"ConfigureACBandwidth", [](ViSession vi) { return Quvelle_ConfigureACBandwidth(vi, 20, 300); }},
    {"ConfigureThermocouple", [](ViSession vi) { return Quvelle_ConfigureThermocouple(vi, IVIDMM_VAL_TEMP_TC_K, 1); }},
    {"ConfigureRTD", [](ViSession vi) { return Quvelle_ConfigureRTD(vi, 0.00385, 100); }},
    {"ConfigureTrigger", [](ViSession vi) { return Quvelle_ConfigureTrigger(vi, IVIDMM_VAL_IMMEDIATE, 0); }},
    {"ConfigureMultiPoint", [](ViSession vi) { return Quvelle_ConfigureMultiPoint(vi, 1, 1, IVIDMM_VAL_IMMEDIATE, 0); }},
    AUTO(Initiate), AUTO(Abort), AUTO(SendSoftwareTrigger),
    {"Read",
     [](ViSession vi) {
       // Here the check is turned round, because the expected status is VI_ERROR. If the call
       // wrote 0.0, say, the lambda would return VI_SUCCESS and the test would fail.
       ViReal64 reading = 7.0;
       const ViStatus status = Quvelle_Read(vi, 100, &reading);
       return reading == 7.0 ? status : VI_SUCCESS;  // the reading must stay
     }},
    {"Fetch",
     [](ViSession vi) {
       ViReal64 reading = 7.0;
       const ViStatus status = Quvelle_Fetch(vi, 100, &reading);
       return reading == 7.0 ? status : VI_SUCCESS;
     }},
    {"IsOverRange",
     [](ViSession vi) {
       // 7 is neither VI_TRUE (1) nor VI_FALSE (0), so writing either truth value shows.
       ViBoolean over = 7;
       const ViStatus status = Quvelle_IsOverRange(vi, 1.0, &over);
       return over == 7 ? status : VI_SUCCESS;
     }},
    {"ReadMultiPoint",
     [](ViSession vi) {
       ViReal64 readings[2];
       ViInt32 count = 7;
       return Quvelle_ReadMultiPoint(vi, 100, 2, readings, &count);
     }},
    {"FetchMultiPoint",
     [](ViSession vi) {
       ViReal64 readings[2];
       ViInt32 count = 7;
       return Quvelle_FetchMultiPoint(vi, 100, 2, readings, &count);
     }},
};
#undef AUTO
#undef RANGED
#undef MEASURE_AUTO
#undef MEASURE_RANGED

class SucceedsInSimulation : public SimulatedSessionOf<testing::TestWithParam<Call>> {};
// The comparison is exact: a positive status, which is a warning, fails as well as a negative one.
TEST_P(SucceedsInSimulation, WithZero) { EXPECT_HR(VI_SUCCESS, GetParam().call(vi)); }
// The generator puts the row's name into the test name in place of an index, so a failure or a
// filter points at the function. gtest needs these names to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Functions, SucceedsInSimulation, testing::ValuesIn(kSucceedInSimulation),
                         [](const auto& info) { return std::string(info.param.name); });

// The text replaces one already there; what it names instead is the counterpart table's (checked there).
class NotImplementedByTheDriver : public SimulatedSessionOf<testing::TestWithParam<Call>> {};
TEST_P(NotImplementedByTheDriver, GivesViErrorAndATextThatSaysSo) {
  // Puts a different error into the session's slot first. The text read below can then only match
  // if the call under test replaced it.
  ASSERT_HR(IVI_ERROR_NULL_POINTER, Quvelle_MeasurementRead(vi, nullptr));
  EXPECT_HR(VI_ERROR, GetParam().call(vi));
  const auto error = LastError(vi);
  EXPECT_HR(VI_ERROR, error.status);
  // Only the beginning is compared, since the text goes on after it. For the row Initiate it must
  // begin "Quvelle_Initiate is not implemented by this driver".
  EXPECT_TRUE(error.text.starts_with("Quvelle_" + std::string(GetParam().name) + " is not implemented by this driver"))
      << error.text;
}
INSTANTIATE_TEST_SUITE_P(Functions, NotImplementedByTheDriver, testing::ValuesIn(kNotImplemented),
                         [](const auto& info) { return std::string(info.param.name); });

// The function must be DC voltage in a session where nothing has been configured. Range and
// resolution are only shown to be written, by no longer being -1; their values are left open.
TEST_F(SimulatedSession, GetConfigurationWritesItsThreeOutputs) {
  ViInt32 function = -1;
  ViReal64 range = -1, resolution = -1;
  ASSERT_HR(VI_SUCCESS, Quvelle_GetConfiguration(vi, &function, &range, &resolution));
  EXPECT_EQ(function, QUVELLE_VAL_FUNCTION_DC_VOLTAGE);
  EXPECT_NE(range, -1);
  EXPECT_NE(resolution, -1);
}

// The driver has no interchange checking: the three functions give its status and text.
TEST_F(SimulatedSession, InterchangeFunctionsAreNotSupported) {
  ViChar text[64] = "untouched";
  // The initializers in braces run from left to right, so all three calls are over before a status
  // is compared, and the error read at the end is that of the last one.
  const ViStatus statuses[] = {Quvelle_ClearInterchangeWarnings(vi), Quvelle_ResetInterchangeCheck(vi),
                               Quvelle_GetNextInterchangeWarning(vi, sizeof text, text)};
  for (const ViStatus status : statuses) EXPECT_HR(IVI_ERROR_FUNCTION_NOT_SUPPORTED, status);
  EXPECT_STREQ(text, "untouched");
  const auto error = LastError(vi);
  EXPECT_HR(IVI_ERROR_FUNCTION_NOT_SUPPORTED, error.status);
  EXPECT_NE(error.text, "");
}

TEST_F(SimulatedSession, UtilityFunctionsFillNumberAndText) {
  // Both numbers start at -1 because 0 is the expected result; starting at 0 would hide a function
  // that writes nothing.
  ViInt16 result = -1;
  ViInt32 code = -1;
  ViChar message[256], driver[256], firmware[256];
  EXPECT_HR(VI_SUCCESS, Quvelle_self_test(vi, &result, message));
  EXPECT_EQ(result, 0);
  EXPECT_HR(VI_SUCCESS, Quvelle_error_query(vi, &code, message));
  EXPECT_EQ(code, 0);
  EXPECT_HR(VI_SUCCESS, Quvelle_revision_query(vi, driver, firmware));
  EXPECT_STRNE(driver, "");
}

TEST_F(SimulatedSession, AFailureOfTheDriverRecordsItsText) {
  // The system interface is refused in simulation, with the driver's text.
  ViByte bytes[8];
  // 99 shows that a refused read leaves the count alone and does not set it to 0.
  ViInt64 count = 99;
  const ViStatus status = Quvelle_viRead(vi, sizeof bytes, bytes, &count);
  EXPECT_LT(status, 0);
  EXPECT_EQ(count, 99);
  const auto error = LastError(vi);
  EXPECT_HR(status, error.status);
  // A search that may start no later than position 0 tests for a prefix: it gives 0 on a match and
  // npos otherwise.
  EXPECT_EQ(error.text.rfind("Quvelle: ", 0), 0u) << error.text;
}

// A real that is not finite is an invalid value, refused before it is kept or sent: the value before stays.
struct RealSetting {
  // The method and parameter are the names that the driver's message uses, which differ from the C
  // function's: setting the trigger delay attribute is reported as put_Delay with parameter val.
  const char* name;
  const char* method;
  const char* parameter;
  ViStatus (*set)(ViSession vi, ViReal64 value);
  ViAttr readBack;  // 0: a command, nothing to read back
};

const RealSetting kRealSettings[] = {
    {"OwnTriggerDelay", "put_Delay", "val",
     [](ViSession vi, ViReal64 value) {
       return Quvelle_SetAttributeViReal64(vi, "", QUVELLE_ATTR_TRIGGER_DELAY, value);
     },
     QUVELLE_ATTR_TRIGGER_DELAY},
    {"ClassRange", "put_Range", "val",
     [](ViSession vi, ViReal64 value) { return Quvelle_SetAttributeViReal64(vi, "", IVIDMM_ATTR_RANGE, value); },
     IVIDMM_ATTR_RANGE},
    {"ClassPowerLineFrequency", "put_PowerlineFrequency", "val", Quvelle_ConfigurePowerLineFrequency,
     IVIDMM_ATTR_POWERLINE_FREQ},
    {"ConfigureRange", "DC", "Range", [](ViSession vi, ViReal64 value) { return Quvelle_VoltageDC(vi, value, 0.001); },
     0},
    {"MeasureResolution", "DC", "Resolution",
     [](ViSession vi, ViReal64 value) {
       // The lambda serves both the accepted and the refused value. If a refused call changed the
       // reading, it would return VI_SUCCESS where the test expects IVI_ERROR_INVALID_VALUE.
       ViReal64 reading = 7.0;
       const ViStatus status = Quvelle_MeasureVoltageDC(vi, 10.0, value, &reading);
       return reading == 7.0 ? status : VI_SUCCESS;  // the reading must stay
     },
     0},
};

class NonFiniteReals : public SimulatedSessionOf<testing::TestWithParam<RealSetting>> {};
// Each round first sets 0.5 and then tries the bad value, so the value read back has to come from
// this round. 0.5 is exact in binary, which makes the plain equality at the end sound.
TEST_P(NonFiniteReals, AreInvalidValuesAndNothingIsKept) {
  const RealSetting& c = GetParam();
  struct Value {
    ViReal64 value;
    const char* text;
  };
  for (const Value& value : {Value{NAN, "nan"}, Value{INFINITY, "inf"}, Value{-INFINITY, "-inf"}}) {
    SCOPED_TRACE(value.text);
    ASSERT_HR(VI_SUCCESS, c.set(vi, 0.5));
    EXPECT_HR(IVI_ERROR_INVALID_VALUE, c.set(vi, value.value));
    const auto error = LastError(vi);
    EXPECT_HR(IVI_ERROR_INVALID_VALUE, error.status);
    // For OwnTriggerDelay and NAN this gives: Quvelle: Invalid value 'nan' for method 'put_Delay',
    // parameter 'val'.
    EXPECT_EQ(error.text, "Quvelle: Invalid value '" + std::string(value.text) + "' for method '" + c.method +
                              "', parameter '" + c.parameter + "'.");
    if (c.readBack == 0) continue;
    ViReal64 kept = 0;
    EXPECT_HR(VI_SUCCESS, Quvelle_GetAttributeViReal64(vi, "", c.readBack, &kept));
    EXPECT_EQ(kept, 0.5);
  }
}
INSTANTIATE_TEST_SUITE_P(Settings, NonFiniteReals, testing::ValuesIn(kRealSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// Quvelle_GetError hands the error over, so the next call finds the slot empty; asking for the size alone
// keeps it, so that the text can be fetched with a buffer of that size. The same for the calling thread's
// slot of VI_NULL.
TEST_F(SimulatedSession, GetErrorHandsTheErrorOverAndASizeQueryKeepsIt) {
  // The two slots differ only in the handle that reads them and in the call that fills them, so
  // one loop checks both.
  struct Slot {
    const char* name;
    ViSession handle;
    std::function<ViStatus()> fail;
  };
  const Slot slots[] = {
      {"session", vi, [this] { return Quvelle_MeasurementRead(vi, nullptr); }},
      {"VI_NULL", VI_NULL,
       [] {
         // The option name is not a known one, so the open fails. There is no session to hold the
         // error, and it goes to the calling thread's slot.
         ViSession none = VI_NULL;
         return Quvelle_InitWithOptions("TCPIP0::127.0.0.1::1::SOCKET", VI_FALSE, VI_FALSE, "Simulte=true", &none);
       }},
  };
  for (const Slot& slot : slots) {
    SCOPED_TRACE(slot.name);
    const ViStatus status = slot.fail();
    ASSERT_LT(status, 0);
    ViStatus code = VI_SUCCESS;
    ViChar untouched = 'x';
    // A size of 0 asks for the length: the return value is then a positive count, not a status,
    // and the error's status comes back through code. The character must stay 'x' although a valid
    // pointer is passed.
    const ViStatus size = Quvelle_GetError(slot.handle, &code, 0, &untouched);
    EXPECT_HR(status, code);
    // The count includes the terminator, so 1 would mean an empty text.
    ASSERT_GT(size, 1);
    EXPECT_EQ(untouched, 'x');
    code = VI_SUCCESS;
    // A null buffer is a size query too, even with 256 given as the size. The same answer also
    // proves that the first query did not empty the slot.
    EXPECT_HR(size, Quvelle_GetError(slot.handle, &code, 256, nullptr)) << "no buffer: the size again";
    EXPECT_HR(status, code);
    std::vector<ViChar> text(static_cast<size_t>(size), 'x');
    code = VI_SUCCESS;
    // The buffer has exactly the reported size, so this call fetches the whole text and clears the
    // slot. A text of 40 characters would have reported 41.
    EXPECT_HR(VI_SUCCESS, Quvelle_GetError(slot.handle, &code, size, text.data()));
    EXPECT_HR(status, code);
    EXPECT_EQ(std::strlen(text.data()) + 1, static_cast<size_t>(size));
    const auto after = LastError(slot.handle);
    EXPECT_HR(VI_SUCCESS, after.status);
    EXPECT_EQ(after.text, "");
  }
}

TEST(SessionOpen, AFailedInitializeLeavesNoSessionAndTheTextOnTheThread) {
  // Starts as 99 so that the check for VI_NULL proves the failed open wrote the handle.
  ViSession vi = 99;
  const ViStatus status = Quvelle_InitWithOptions("TCPIP0::127.0.0.1::1::SOCKET", VI_TRUE, VI_TRUE, "Bogus=1", &vi);
  EXPECT_LT(status, 0);
  EXPECT_EQ(vi, VI_NULL);
  const auto error = LastError(VI_NULL);
  EXPECT_HR(status, error.status);
  EXPECT_NE(error.text, "");
}

// Each thread is joined before the handle is used again, so the plain variable needs no lock. The
// opening thread has already ended when the second one measures, so the session must outlive the
// thread that opened it.
TEST(SessionOpen, ASessionOpenedOnOneThreadIsUsedAndClosedOnAnother) {
  ViSession vi = VI_NULL;
  std::thread([&] { vi = ivic_test::Open("TCPIP0::127.0.0.1::1::SOCKET", "Simulate=true"); }).join();
  ASSERT_NE(vi, VI_NULL);
  std::thread([&] {
    ViReal64 volts = 0;
    EXPECT_HR(VI_SUCCESS, Quvelle_MeasureVoltageDCAuto(vi, &volts));
    EXPECT_HR(VI_SUCCESS, Quvelle_close(vi));
  }).join();
}

}  // namespace
