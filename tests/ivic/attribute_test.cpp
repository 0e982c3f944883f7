// Attributes by id: each id's type and direction, the refusals in their order, values through the driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "c_session.h"

namespace {

using ivic_test::LastError;
using ivic_test::SimulatedSession;
using ivic_test::SimulatedSessionOf;
using support::PrintTo;

// Crosses a table of attribute ids with the five value types and checks how the getters and
// setters answer. Get and Set turn a Type into the matching exported call, so one test body can
// try each type on each id, and the table says which type fits and whether a set must be refused.
// The class attributes are picked from the same table by name and run again on a session outside
// simulation. Separate tests cover an unknown id, values that are set and read back, and ids asked
// for without a session.
enum class Type { INT32, REAL64, BOOLEAN, SESSION, STRING };
// The loops run over this list, so a type added to the enum but not here goes untested.
const Type kTypes[] = {Type::INT32, Type::REAL64, Type::BOOLEAN, Type::SESSION, Type::STRING};

struct AttributeCase {
  const char* name;
  ViAttr id;
  Type type;
  // When false, a set with the right type must give IVI_ERROR_ATTR_NOT_WRITABLE.
  bool writable;
};

// The # operator keeps the spelling of the id instead of its value, and the tests rely on that
// text: ClassAttributes filters by it and the error message is compared with it.
// ATTRIBUTE(IVI_ATTR_CACHE, BOOLEAN, true) becomes {"IVI_ATTR_CACHE", IVI_ATTR_CACHE,
// Type::BOOLEAN, true}.
#define ATTRIBUTE(Id, Kind, Writable) {#Id, Id, Type::Kind, Writable}
// No row has Type::SESSION, so the session getter and setter are expected to mismatch on each of
// these ids.
const AttributeCase kAttributes[] = {
    ATTRIBUTE(IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION, STRING, false),
    ATTRIBUTE(IVI_ATTR_SPECIFIC_DRIVER_PREFIX, STRING, false),
    ATTRIBUTE(IVI_ATTR_SPECIFIC_DRIVER_VENDOR, STRING, false),
    ATTRIBUTE(IVI_ATTR_SPECIFIC_DRIVER_REVISION, STRING, false),
    ATTRIBUTE(IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, INT32, false),
    ATTRIBUTE(IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION, INT32, false),
    ATTRIBUTE(IVI_ATTR_RANGE_CHECK, BOOLEAN, true),
    ATTRIBUTE(IVI_ATTR_QUERY_INSTRUMENT_STATUS, BOOLEAN, true),
    ATTRIBUTE(IVI_ATTR_CACHE, BOOLEAN, true),
    ATTRIBUTE(IVI_ATTR_SIMULATE, BOOLEAN, true),
    ATTRIBUTE(IVI_ATTR_RECORD_COERCIONS, BOOLEAN, true),
    ATTRIBUTE(IVI_ATTR_INTERCHANGE_CHECK, BOOLEAN, true),
    ATTRIBUTE(IVI_ATTR_LOGICAL_NAME, STRING, false),
    ATTRIBUTE(IVI_ATTR_IO_RESOURCE_DESCRIPTOR, STRING, false),
    ATTRIBUTE(IVI_ATTR_DRIVER_SETUP, STRING, false),
    ATTRIBUTE(IVI_ATTR_GROUP_CAPABILITIES, STRING, false),
    ATTRIBUTE(IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS, STRING, false),
    ATTRIBUTE(IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION, STRING, false),
    ATTRIBUTE(IVI_ATTR_INSTRUMENT_MANUFACTURER, STRING, false),
    ATTRIBUTE(IVI_ATTR_INSTRUMENT_MODEL, STRING, false),
    ATTRIBUTE(IVIDMM_ATTR_FUNCTION, INT32, true),
    ATTRIBUTE(IVIDMM_ATTR_RANGE, REAL64, true),
    ATTRIBUTE(IVIDMM_ATTR_RESOLUTION_ABSOLUTE, REAL64, true),
    ATTRIBUTE(IVIDMM_ATTR_AC_MAX_FREQ, REAL64, true),
    ATTRIBUTE(IVIDMM_ATTR_AC_MIN_FREQ, REAL64, true),
    ATTRIBUTE(IVIDMM_ATTR_AUTO_RANGE_VALUE, REAL64, false),
    ATTRIBUTE(IVIDMM_ATTR_APERTURE_TIME, REAL64, false),
    ATTRIBUTE(IVIDMM_ATTR_APERTURE_TIME_UNITS, INT32, false),
    ATTRIBUTE(IVIDMM_ATTR_AUTO_ZERO, INT32, true),
    ATTRIBUTE(IVIDMM_ATTR_POWERLINE_FREQ, REAL64, true),
    ATTRIBUTE(IVIDMM_ATTR_FREQ_VOLTAGE_RANGE, REAL64, true),
    ATTRIBUTE(IVIDMM_ATTR_TRIGGER_COUNT, INT32, true),
    ATTRIBUTE(IVIDMM_ATTR_MEAS_COMPLETE_DEST, INT32, true),
    ATTRIBUTE(IVIDMM_ATTR_SAMPLE_COUNT, INT32, true),
    ATTRIBUTE(IVIDMM_ATTR_SAMPLE_INTERVAL, REAL64, true),
    ATTRIBUTE(IVIDMM_ATTR_SAMPLE_TRIGGER, INT32, true),
    ATTRIBUTE(IVIDMM_ATTR_TEMP_TRANSDUCER_TYPE, INT32, true),
    ATTRIBUTE(IVIDMM_ATTR_TEMP_RTD_ALPHA, REAL64, true),
    ATTRIBUTE(IVIDMM_ATTR_TEMP_RTD_RES, REAL64, true),
    ATTRIBUTE(IVIDMM_ATTR_TEMP_THERMISTOR_RES, REAL64, true),
    ATTRIBUTE(IVIDMM_ATTR_TEMP_TC_FIXED_REF_JUNC, REAL64, true),
    ATTRIBUTE(IVIDMM_ATTR_TEMP_TC_REF_JUNC_TYPE, INT32, true),
    ATTRIBUTE(IVIDMM_ATTR_TEMP_TC_TYPE, INT32, true),
    ATTRIBUTE(IVIDMM_ATTR_TRIGGER_DELAY, REAL64, true),
    ATTRIBUTE(IVIDMM_ATTR_TRIGGER_SLOPE, INT32, true),
    ATTRIBUTE(IVIDMM_ATTR_TRIGGER_SOURCE, INT32, true),
    ATTRIBUTE(QUVELLE_ATTR_SYSTEM_IO_TIMEOUT, INT32, true),
    ATTRIBUTE(QUVELLE_ATTR_FUNCTION, INT32, true),
    ATTRIBUTE(QUVELLE_ATTR_FUNCTION2, INT32, true),
    ATTRIBUTE(QUVELLE_ATTR_TRIGGER_COUNT, INT32, true),
    ATTRIBUTE(QUVELLE_ATTR_TRIGGER_DELAY, REAL64, true),
    ATTRIBUTE(QUVELLE_ATTR_TRIGGER_DELAY_AUTO, BOOLEAN, true),
    ATTRIBUTE(QUVELLE_ATTR_TRIGGER_SAMPLE_COUNT, INT32, true),
    ATTRIBUTE(QUVELLE_ATTR_TRIGGER_SOURCE, INT32, true),
};
#undef ATTRIBUTE

// The getter of the type, into a variable of the test; its status.
ViStatus Get(ViSession vi, ViAttr id, Type type) {
  ViInt32 int32 = 0;
  ViReal64 real64 = 0;
  ViBoolean boolean = 0;
  ViSession session = 0;
  ViChar text[512];
  switch (type) {
    case Type::INT32: return Quvelle_GetAttributeViInt32(vi, "", id, &int32);
    case Type::REAL64: return Quvelle_GetAttributeViReal64(vi, "", id, &real64);
    case Type::BOOLEAN: return Quvelle_GetAttributeViBoolean(vi, "", id, &boolean);
    case Type::SESSION: return Quvelle_GetAttributeViSession(vi, "", id, &session);
    case Type::STRING: return Quvelle_GetAttributeViString(vi, "", id, sizeof text, text);
  }
  // Reached only when type is none of the enumerators. Without a default label the compiler can
  // still warn about a case that was forgotten.
  return VI_ERROR;
}

// The setter of the type with a value of that type; its status.
ViStatus Set(ViSession vi, ViAttr id, Type type) {
  // The tests in this file call Set only where they expect a refusal, so the values need to fit
  // the parameter type and nothing more.
  switch (type) {
    case Type::INT32: return Quvelle_SetAttributeViInt32(vi, "", id, 1);
    case Type::REAL64: return Quvelle_SetAttributeViReal64(vi, "", id, 1.0);
    case Type::BOOLEAN: return Quvelle_SetAttributeViBoolean(vi, "", id, VI_TRUE);
    case Type::SESSION: return Quvelle_SetAttributeViSession(vi, "", id, 1);
    case Type::STRING: return Quvelle_SetAttributeViString(vi, "", id, "text");
  }
  return VI_ERROR;
}

class AttributeTest : public SimulatedSessionOf<testing::TestWithParam<AttributeCase>> {};

TEST_P(AttributeTest, AnswersOnlyItsOwnTypeAndDirection) {
  const AttributeCase& attribute = GetParam();
  for (const Type type : kTypes) {
    SCOPED_TRACE(static_cast<int>(type));
    // The type is judged before the direction: IVI_ATTR_LOGICAL_NAME is a read-only string, yet
    // setting it as INT32 must give the type status and not IVI_ERROR_ATTR_NOT_WRITABLE.
    if (type != attribute.type) {
      EXPECT_HR(IVI_ERROR_TYPES_DO_NOT_MATCH, Get(vi, attribute.id, type));
      // The text is compared with its placeholders %1 to %4 still in it.
      EXPECT_EQ(LastError(vi).text, "%1Attribute%2 called for attribute '%3' of type '%4'.");
      EXPECT_HR(IVI_ERROR_TYPES_DO_NOT_MATCH, Set(vi, attribute.id, type));
      continue;
    }
    const ViStatus got = Get(vi, attribute.id, type);
    // The one id whose getter must fail here although the type fits. Error statuses are negative,
    // so the check accepts whichever error comes.
    if (attribute.id == QUVELLE_ATTR_SYSTEM_IO_TIMEOUT)
      EXPECT_LT(got, 0) << "the system interface is refused in simulation";
    else
      EXPECT_HR(VI_SUCCESS, got);
    // Writable attributes are not set with their own type here; ValuesRoundTripThroughTheDriver
    // does that for three of them.
    if (!attribute.writable) {
      EXPECT_HR(IVI_ERROR_ATTR_NOT_WRITABLE, Set(vi, attribute.id, type));
      EXPECT_EQ(LastError(vi).text, "Attribute '%1' is read-only.");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryAttribute, AttributeTest, testing::ValuesIn(kAttributes),
                         [](const auto& info) { return std::string(info.param.name); });

// Outside simulation the IVI DMM class attributes are not implemented: each says so, naming itself.
std::vector<AttributeCase> ClassAttributes() {
  std::vector<AttributeCase> cases;
  // The prefix drops the IVI_ATTR_ and QUVELLE_ATTR_ rows; IVI_ATTR_CACHE already differs at its
  // fourth character, an underscore instead of D.
  for (const AttributeCase& attribute : kAttributes)
    if (std::string(attribute.name).starts_with("IVIDMM_ATTR_")) cases.push_back(attribute);
  return cases;
}

// Needs the meter session because AttributeTest expects the getters of these same ids to succeed
// in simulation.
class ClassAttributeOnTheMeter : public ivic_test::MeterSessionOf<testing::TestWithParam<AttributeCase>> {};

TEST_P(ClassAttributeOnTheMeter, SaysItIsNotImplemented) {
  const AttributeCase& attribute = GetParam();
  const std::string text = std::string(attribute.name) + " is not implemented by this driver";
  EXPECT_HR(VI_ERROR, Get(vi, attribute.id, attribute.type));
  auto error = LastError(vi);
  EXPECT_HR(VI_ERROR, error.status);
  // Only the start is compared, so the message may go on after it, as the one for Quvelle_Read in
  // c_api_test.c does by naming the function to use.
  EXPECT_TRUE(error.text.starts_with(text)) << error.text;
  // For a read-only attribute this test leaves open which refusal a set would get.
  if (!attribute.writable) return;
  EXPECT_HR(VI_ERROR, Set(vi, attribute.id, attribute.type));
  // Fetched again, or the checks below would pass on the error left over from the getter.
  error = LastError(vi);
  EXPECT_HR(VI_ERROR, error.status);
  EXPECT_TRUE(error.text.starts_with(text)) << error.text;
}

INSTANTIATE_TEST_SUITE_P(EveryClassAttribute, ClassAttributeOnTheMeter, testing::ValuesIn(ClassAttributes()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimulatedSession, UnknownIdsAreRefusedBeforeTheirType) {
  for (const Type type : kTypes) {
    // The same status is expected for all five types, so the id must be looked up before the type
    // is compared.
    EXPECT_HR(IVI_ERROR_INVALID_ATTRIBUTE, Get(vi, 4242, type));
    EXPECT_EQ(LastError(vi).text, "Attribute ID '%1' not recognized.");
    EXPECT_HR(IVI_ERROR_INVALID_ATTRIBUTE, Set(vi, 4242, type));
  }
}

TEST_F(SimulatedSession, ValuesRoundTripThroughTheDriver) {
  ViBoolean rangeCheck = VI_FALSE;
  // The value 2 is true without being VI_TRUE, and it must read back as VI_TRUE: the truth is
  // kept, not the number.
  ASSERT_HR(VI_SUCCESS, Quvelle_SetAttributeViBoolean(vi, "", IVI_ATTR_RANGE_CHECK, 2));
  ASSERT_HR(VI_SUCCESS, Quvelle_GetAttributeViBoolean(vi, "", IVI_ATTR_RANGE_CHECK, &rangeCheck));
  EXPECT_EQ(rangeCheck, VI_TRUE);

  ViReal64 delay = 0;
  // 0.25 has an exact binary form, so plain equality is enough, and it differs from the 0 that
  // delay starts with.
  ASSERT_HR(VI_SUCCESS, Quvelle_SetAttributeViReal64(vi, "", QUVELLE_ATTR_TRIGGER_DELAY, 0.25));
  ASSERT_HR(VI_SUCCESS, Quvelle_GetAttributeViReal64(vi, "", QUVELLE_ATTR_TRIGGER_DELAY, &delay));
  EXPECT_EQ(delay, 0.25);

  ViInt32 source = -1;
  ASSERT_HR(VI_SUCCESS, Quvelle_SetAttributeViInt32(vi, "", QUVELLE_ATTR_TRIGGER_SOURCE,
                                                   QUVELLE_VAL_TRIGGER_SOURCE_EXTERNAL));
  ASSERT_HR(VI_SUCCESS, Quvelle_GetAttributeViInt32(vi, "", QUVELLE_ATTR_TRIGGER_SOURCE, &source));
  EXPECT_EQ(source, QUVELLE_VAL_TRIGGER_SOURCE_EXTERNAL);
}

TEST(AttributeWithoutSession, IdentityAnswersAndGroupCapabilitiesNeedAnInitializedDriver) {
  ViChar text[256];
  ASSERT_HR(VI_SUCCESS, Quvelle_GetAttributeViString(VI_NULL, "", IVI_ATTR_SPECIFIC_DRIVER_PREFIX, 256, text));
  EXPECT_STREQ(text, "Quvelle");
  for (const ViAttr id : {IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION, IVI_ATTR_SPECIFIC_DRIVER_VENDOR,
                          IVI_ATTR_SPECIFIC_DRIVER_REVISION, IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS}) {
    // Without this the answer to the previous call, at first "Quvelle", would let the check for a
    // text that is not empty pass.
    text[0] = '\0';
    EXPECT_HR(VI_SUCCESS, Quvelle_GetAttributeViString(VI_NULL, "", id, 256, text)) << id;
    EXPECT_STRNE(text, "") << id;
  }
  ViInt32 major = 0;
  EXPECT_HR(VI_SUCCESS,
            Quvelle_GetAttributeViInt32(VI_NULL, "", IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, &major));
  EXPECT_GT(major, 0);
  // The same VI_NULL has three outcomes in this test: identity attributes answer, this one reports
  // a driver that is not initialized, and the cache flag below gets the invalid-session status.
  EXPECT_HR(IVI_ERROR_NOT_INITIALIZED,
            Quvelle_GetAttributeViString(VI_NULL, "", IVI_ATTR_GROUP_CAPABILITIES, 256, text));
  // An error raised without a session is read back through VI_NULL as well.
  const auto error = LastError(VI_NULL);
  EXPECT_HR(IVI_ERROR_NOT_INITIALIZED, error.status);
  EXPECT_NE(error.text.find("has not been established"), std::string::npos) << error.text;
  // Session-bound attributes need a session.
  EXPECT_HR(IVI_ERROR_INVALID_SESSION_HANDLE, Get(VI_NULL, IVI_ATTR_CACHE, Type::BOOLEAN));
}

}  // namespace
