// The C interface against the meter emulator on 127.0.0.1: configure, measure, trigger settings, identity,
// direct I/O, a fault, and sessions used from several threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "c_session.h"

namespace {

using ivic_test::LastError;
using ivic_test::MeterSession;
using quvelle::emulator::Fault;
using quvelle::emulator::MeterFunction;
using quvelle::emulator::TriggerSource;

constexpr double kDCVoltageReading = 3.3;  // the meter's reply "+3.30000000E+00"
constexpr double kResistanceReading = 1500.0;

std::string StringAttribute(ViSession vi, ViAttr id) {
  ViChar text[256] = {};
  EXPECT_HR(VI_SUCCESS, Quvelle_GetAttributeViString(vi, "", id, sizeof text, text));
  return text;
}

// A command without a reply may reach the meter after its call has returned: the meter's settings are
// compared after a query, which it answers only once the commands before it are carried out.
TEST_F(MeterSession, ConfiguresAndMeasures) {
  ASSERT_HR(VI_SUCCESS, Quvelle_Resistance(vi, 1000.0, 0.1));
  ViReal64 reading = 0;
  ASSERT_HR(VI_SUCCESS, Quvelle_MeasurementRead(vi, &reading));
  EXPECT_DOUBLE_EQ(reading, kResistanceReading);
  EXPECT_EQ(meter.Settings().function, MeterFunction::Resistance);
  ASSERT_HR(VI_SUCCESS, Quvelle_MeasureVoltageDC(vi, 10.0, 0.001, &reading));
  EXPECT_DOUBLE_EQ(reading, kDCVoltageReading);
  ViInt32 function = -1;
  ViReal64 range = 0, resolution = 0;
  ASSERT_HR(VI_SUCCESS, Quvelle_GetConfiguration(vi, &function, &range, &resolution));
  EXPECT_EQ(function, QUVELLE_VAL_FUNCTION_DC_VOLTAGE);
  EXPECT_DOUBLE_EQ(range, 10.0);
}

TEST_F(MeterSession, SetsAndReadsTheTriggerSettings) {
  ASSERT_HR(VI_SUCCESS, Quvelle_SetAttributeViInt32(vi, "", QUVELLE_ATTR_TRIGGER_COUNT, 5));
  ASSERT_HR(VI_SUCCESS, Quvelle_SetAttributeViReal64(vi, "", QUVELLE_ATTR_TRIGGER_DELAY, 0.5));
  ASSERT_HR(VI_SUCCESS, Quvelle_SetAttributeViInt32(vi, "", QUVELLE_ATTR_TRIGGER_SAMPLE_COUNT, 3));
  ASSERT_HR(VI_SUCCESS,
            Quvelle_SetAttributeViInt32(vi, "", QUVELLE_ATTR_TRIGGER_SOURCE, QUVELLE_VAL_TRIGGER_SOURCE_BUS));
  ASSERT_HR(VI_SUCCESS, Quvelle_SetAttributeViBoolean(vi, "", QUVELLE_ATTR_TRIGGER_DELAY_AUTO, VI_FALSE));

  ViInt32 count = 0, source = -1;
  ViBoolean delayAuto = VI_TRUE;
  EXPECT_HR(VI_SUCCESS, Quvelle_GetAttributeViInt32(vi, "", QUVELLE_ATTR_TRIGGER_COUNT, &count));
  EXPECT_EQ(count, 5);
  EXPECT_HR(VI_SUCCESS, Quvelle_GetAttributeViInt32(vi, "", QUVELLE_ATTR_TRIGGER_SOURCE, &source));
  EXPECT_EQ(source, QUVELLE_VAL_TRIGGER_SOURCE_BUS);
  EXPECT_HR(VI_SUCCESS, Quvelle_GetAttributeViBoolean(vi, "", QUVELLE_ATTR_TRIGGER_DELAY_AUTO, &delayAuto));
  EXPECT_EQ(delayAuto, VI_FALSE);

  const auto settings = meter.Settings();
  EXPECT_EQ(settings.triggerCount, 5);
  EXPECT_DOUBLE_EQ(settings.triggerDelay, 0.5);
  EXPECT_FALSE(settings.triggerDelayAuto);
  EXPECT_EQ(settings.sampleCount, 3);
  EXPECT_EQ(settings.triggerSource, TriggerSource::Bus);
}

TEST_F(MeterSession, GivesTheMetersIdentity) {
  EXPECT_EQ(StringAttribute(vi, IVI_ATTR_INSTRUMENT_MANUFACTURER), "VANTORIX");
  EXPECT_EQ(StringAttribute(vi, IVI_ATTR_INSTRUMENT_MODEL), "Quvelle");
  EXPECT_EQ(StringAttribute(vi, IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION), "1.1.0.0");
  ViChar driver[256], firmware[256];
  ASSERT_HR(VI_SUCCESS, Quvelle_revision_query(vi, driver, firmware));
  EXPECT_STREQ(firmware, "1.1.0.0");
  EXPECT_EQ(std::string(driver), StringAttribute(vi, IVI_ATTR_SPECIFIC_DRIVER_REVISION));
}

TEST_F(MeterSession, DirectReadsKeepWhatDoesNotFitForTheNextRead) {
  const std::string query = "*IDN?\n";
  ViInt64 count = 0;
  ASSERT_HR(VI_SUCCESS, Quvelle_viWrite(vi, static_cast<ViInt64>(query.size()),
                                        reinterpret_cast<const ViByte*>(query.data()), &count));
  EXPECT_EQ(count, static_cast<ViInt64>(query.size()));

  std::string reply;
  ViByte bytes[5];
  ViStatus status = VI_SUCCESS_MAX_CNT;
  for (int reads = 0; status == VI_SUCCESS_MAX_CNT && reads < 100; ++reads) {
    count = -1;
    status = Quvelle_viRead(vi, sizeof bytes, bytes, &count);
    ASSERT_GE(status, 0) << LastError(vi).text;
    ASSERT_GE(count, 0);
    ASSERT_LE(count, static_cast<ViInt64>(sizeof bytes)) << "nothing past the count";
    reply.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  }
  EXPECT_HR(VI_SUCCESS, status);
  EXPECT_EQ(reply.substr(0, reply.find('\n')), "VANTORIX,Quvelle,SN000001,1.1.0.0");
}

ViStatus WriteBytes(ViSession vi, const std::string& bytes) {
  ViInt64 count = 0;
  return Quvelle_viWrite(vi, static_cast<ViInt64>(bytes.size()), reinterpret_cast<const ViByte*>(bytes.data()),
                         &count);
}

// A query written with viWrite owes its reply: the driver's next query takes its own.
TEST_F(MeterSession, DirectQueryLeftUnreadNeverAnswersTheNextMeasurement) {
  for (int call = 0; call < 20; ++call) {
    SCOPED_TRACE(call);
    ASSERT_HR(VI_SUCCESS, WriteBytes(vi, "MEAS:VOLT:DC?\n"));
    ViReal64 reading = 0;
    ASSERT_HR(VI_SUCCESS, Quvelle_MeasureResistanceAuto(vi, &reading)) << LastError(vi).text;
    EXPECT_DOUBLE_EQ(reading, kResistanceReading);
  }
}

// What a read left of a reply is stale once the next command goes out: the read after it takes that
// command's reply.
TEST_F(MeterSession, DirectReadAfterANewQueryTakesItsReply) {
  ASSERT_HR(VI_SUCCESS, WriteBytes(vi, "*IDN?\n"));
  ViByte bytes[64];
  ViInt64 count = 0;
  ASSERT_HR(VI_SUCCESS_MAX_CNT, Quvelle_viRead(vi, 3, bytes, &count));
  ASSERT_HR(VI_SUCCESS, WriteBytes(vi, "MEAS:VOLT:DC?\n"));
  ASSERT_HR(VI_SUCCESS, Quvelle_viRead(vi, sizeof bytes, bytes, &count));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)), "+3.30000000E+00\n");
}

TEST_F(MeterSession, AFaultGivesItsStatusAndTextAndTheNextCallWorks) {
  ASSERT_HR(VI_SUCCESS, Quvelle_SetAttributeViInt32(vi, "", QUVELLE_ATTR_SYSTEM_IO_TIMEOUT, 300));
  meter.InjectFault(Fault::NoReply());
  ViReal64 reading = 7.0;
  EXPECT_HR(VI_ERROR, Quvelle_MeasureVoltageDC(vi, 10.0, 0.001, &reading));
  EXPECT_EQ(reading, 7.0);
  const auto error = LastError(vi);
  EXPECT_HR(VI_ERROR, error.status);
  EXPECT_EQ(error.text.rfind("Read from ", 0), 0u) << error.text;

  ASSERT_HR(VI_SUCCESS, Quvelle_MeasureResistanceAuto(vi, &reading));
  EXPECT_DOUBLE_EQ(reading, kResistanceReading);
}

TEST_F(MeterSession, QueriesTheMetersErrorQueue) {
  const std::string bogus = "BOGUS\n";
  ViInt64 count = 0;
  ASSERT_HR(VI_SUCCESS, Quvelle_viWrite(vi, static_cast<ViInt64>(bogus.size()),
                                        reinterpret_cast<const ViByte*>(bogus.data()), &count));
  ViInt32 code = 0;
  ViChar message[256] = {};
  ASSERT_HR(VI_SUCCESS, Quvelle_error_query(vi, &code, message));
  EXPECT_EQ(code, -113);
  EXPECT_NE(std::string(message).find("Undefined header"), std::string::npos) << message;
  ASSERT_HR(VI_SUCCESS, Quvelle_error_query(vi, &code, message));
  EXPECT_EQ(code, 0);
}

constexpr int kThreads = 4;
constexpr int kCallsPerThread = 20;

TEST_F(MeterSession, ThreadsShareOneSession) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([this] {
      for (int i = 0; i < kCallsPerThread; ++i) {
        ViReal64 reading = 0;
        EXPECT_HR(VI_SUCCESS, Quvelle_MeasureVoltageDC(vi, 10.0, 0.001, &reading));
        EXPECT_DOUBLE_EQ(reading, kDCVoltageReading);
      }
    });
  for (auto& thread : threads) thread.join();
}

TEST_F(MeterSession, ThreadsUseSessionsOfTheirOwn) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([this] {
      const ViSession own = ivic_test::Open(meter.ResourceName(), "");
      for (int i = 0; i < kCallsPerThread; ++i) {
        ViReal64 reading = 0;
        EXPECT_HR(VI_SUCCESS, Quvelle_MeasureResistanceAuto(own, &reading));
        EXPECT_DOUBLE_EQ(reading, kResistanceReading);
      }
      EXPECT_HR(VI_SUCCESS, Quvelle_close(own));
    });
  for (auto& thread : threads) thread.join();
}

}  // namespace
