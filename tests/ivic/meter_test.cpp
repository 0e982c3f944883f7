// The C interface against the meter emulator on 127.0.0.1: configure, measure, trigger settings, identity,
// direct I/O, several readings per trigger, a fault, and sessions used from several threads.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "c_session.h"

namespace {

using support::PrintTo;  // the table cases print as their names

using ivic_test::LastError;
using ivic_test::MeterSession;
using ivic_test::StringAttribute;
using quvelle::emulator::Fault;
using quvelle::emulator::MeterFunction;
using quvelle::emulator::TriggerSource;

constexpr double kDCVoltageReading = 3.3;  // the meter's reply "+3.30000000E+00"
constexpr double kResistanceReading = 1500.0;

// Bytes to the meter through direct I/O.
void WriteDirect(ViSession vi, std::string_view text) {
  ViInt64 count = 0;
  ASSERT_HR(VI_SUCCESS, Quvelle_viWrite(vi, static_cast<ViInt64>(text.size()),
                                        reinterpret_cast<const ViByte*>(text.data()), &count));
  EXPECT_EQ(count, static_cast<ViInt64>(text.size()));
}

// A whole reply through direct I/O, read `chunk` bytes at a time.
std::string ReadDirect(ViSession vi, size_t chunk) {
  std::string reply;
  std::vector<ViByte> bytes(chunk);
  ViStatus status = VI_SUCCESS_MAX_CNT;
  for (int reads = 0; status == VI_SUCCESS_MAX_CNT && reads < 1000; ++reads) {
    ViInt64 count = -1;
    status = Quvelle_viRead(vi, static_cast<ViInt64>(chunk), bytes.data(), &count);
    EXPECT_GE(status, 0) << LastError(vi).text;
    EXPECT_GE(count, 0);
    EXPECT_LE(count, static_cast<ViInt64>(chunk)) << "nothing past the count";
    if (status < 0 || count < 0) break;
    reply.append(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(count));
  }
  EXPECT_HR(VI_SUCCESS, status);
  return reply;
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
  WriteDirect(vi, "*IDN?\n");
  const std::string reply = ReadDirect(vi, 5);
  EXPECT_EQ(reply.substr(0, reply.find('\n')), "VANTORIX,Quvelle,SN000001,1.1.0.0");
}

constexpr ViInt32 kIoTimeoutMs = 300;

// A query written with viWrite owes its reply: the driver's next query takes its own.
TEST_F(MeterSession, DirectQueryLeftUnreadNeverAnswersTheNextMeasurement) {
  for (int call = 0; call < 20; ++call) {
    SCOPED_TRACE(call);
    WriteDirect(vi, "MEAS:VOLT:DC?\n");
    ViReal64 reading = 0;
    ASSERT_HR(VI_SUCCESS, Quvelle_MeasureResistanceAuto(vi, &reading)) << LastError(vi).text;
    EXPECT_DOUBLE_EQ(reading, kResistanceReading);
  }
}

// What a read left of a reply is stale once the next command goes out: the read after it takes that
// command's reply.
TEST_F(MeterSession, DirectReadAfterANewQueryTakesItsReply) {
  WriteDirect(vi, "*IDN?\n");
  ViByte bytes[64];
  ViInt64 count = 0;
  ASSERT_HR(VI_SUCCESS_MAX_CNT, Quvelle_viRead(vi, 3, bytes, &count));
  WriteDirect(vi, "MEAS:VOLT:DC?\n");
  ASSERT_HR(VI_SUCCESS, Quvelle_viRead(vi, sizeof bytes, bytes, &count));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)), "+3.30000000E+00\n");
}

ViStatus MeasureDC(ViSession vi) {
  ViReal64 reading = 7.0;
  const ViStatus status = Quvelle_MeasureVoltageDC(vi, 10.0, 0.001, &reading);
  EXPECT_EQ(reading, 7.0) << "a failed measurement leaves the caller's variable";
  return status;
}

ViStatus DirectRead(ViSession vi) {
  ViByte bytes[16];
  ViInt64 count = -1;
  return Quvelle_viRead(vi, sizeof bytes, bytes, &count);
}

// A meter set to take several readings answers READ? and FETC? with all of them: the measurement
// functions give the first, direct I/O reads them all, and none left over answers a later call.
TEST_F(MeterSession, SeveralReadingsPerReadGiveTheFirstAndNeverAnswerALaterCall) {
  ASSERT_HR(VI_SUCCESS, Quvelle_SetAttributeViInt32(vi, "", QUVELLE_ATTR_TRIGGER_COUNT, 2));
  ASSERT_HR(VI_SUCCESS, Quvelle_SetAttributeViInt32(vi, "", QUVELLE_ATTR_TRIGGER_SAMPLE_COUNT, 3));
  ViReal64 reading = 0;
  ViInt32 count = 0;
  ASSERT_HR(VI_SUCCESS, Quvelle_MeasurementRead(vi, &reading));
  EXPECT_DOUBLE_EQ(reading, kDCVoltageReading);
  ASSERT_HR(VI_SUCCESS, Quvelle_GetAttributeViInt32(vi, "", QUVELLE_ATTR_TRIGGER_COUNT, &count));
  EXPECT_EQ(count, 2);
  ASSERT_HR(VI_SUCCESS, Quvelle_MeasurementInitiate(vi));
  ASSERT_HR(VI_SUCCESS, Quvelle_MeasurementFetch(vi, &reading));
  EXPECT_DOUBLE_EQ(reading, kDCVoltageReading);

  WriteDirect(vi, "READ?\n");
  std::string expected;
  for (int i = 0; i < 6; ++i) expected += i == 0 ? "+3.30000000E+00" : ",+3.30000000E+00";
  EXPECT_EQ(ReadDirect(vi, 7), expected + '\n');

  // MEAS:...? takes one reading: it sets one trigger of one reading, as CONF: does.
  ASSERT_HR(VI_SUCCESS, Quvelle_MeasureResistanceAuto(vi, &reading));
  EXPECT_DOUBLE_EQ(reading, kResistanceReading);
  ASSERT_HR(VI_SUCCESS, Quvelle_GetAttributeViInt32(vi, "", QUVELLE_ATTR_TRIGGER_SAMPLE_COUNT, &count));
  EXPECT_EQ(count, 1);
}

// A fault armed by the test itself, or by the program through direct I/O as a user's own test does.
struct Arming {
  const char* name;
  void (*arm)(quvelle::emulator::MeterEmulator& meter, ViSession vi);
};

const Arming kArmings[] = {
    {"FromTheTest", [](quvelle::emulator::MeterEmulator& meter, ViSession) { meter.InjectFault(Fault::NoReply()); }},
    {"ThroughDirectIo",
     [](quvelle::emulator::MeterEmulator&, ViSession vi) { WriteDirect(vi, "EMULATOR:FAULT NO-REPLY\n"); }},
};

class FaultSession : public ivic_test::MeterSessionOf<testing::TestWithParam<Arming>> {};

TEST_P(FaultSession, GivesItsStatusAndTextAndTheNextCallWorks) {
  ASSERT_HR(VI_SUCCESS, Quvelle_SetAttributeViInt32(vi, "", QUVELLE_ATTR_SYSTEM_IO_TIMEOUT, kIoTimeoutMs));
  GetParam().arm(meter, vi);
  EXPECT_HR(QUVELLE_ERROR_IO_TIMEOUT, MeasureDC(vi));
  const auto error = LastError(vi);
  EXPECT_HR(QUVELLE_ERROR_IO_TIMEOUT, error.status);
  EXPECT_EQ(error.text.rfind("Quvelle: I/O timeout error: Read from ", 0), 0u) << error.text;

  ViReal64 reading = 0;
  ASSERT_HR(VI_SUCCESS, Quvelle_MeasureResistanceAuto(vi, &reading));
  EXPECT_DOUBLE_EQ(reading, kResistanceReading);
}

INSTANTIATE_TEST_SUITE_P(Armings, FaultSession, testing::ValuesIn(kArmings),
                         [](const auto& info) { return std::string(info.param.name); });

// The road: after a timeout was read, a class function that does no I/O says what it is, not that it
// timed out.
TEST_F(MeterSession, AfterATimeoutWasReadTheNextFailureShowsItsOwnText) {
  ASSERT_HR(VI_SUCCESS, Quvelle_SetAttributeViInt32(vi, "", QUVELLE_ATTR_SYSTEM_IO_TIMEOUT, kIoTimeoutMs));
  meter.InjectFault(Fault::NoReply());
  ASSERT_HR(QUVELLE_ERROR_IO_TIMEOUT, MeasureDC(vi));
  ViReal64 reading = 0;
  EXPECT_NE(LastError(vi).text.find("timed out"), std::string::npos);

  EXPECT_HR(VI_ERROR, Quvelle_Read(vi, 100, &reading));
  const auto error = LastError(vi);
  EXPECT_HR(VI_ERROR, error.status);
  EXPECT_EQ(error.text, "Quvelle_Read is not implemented by this driver: use Quvelle_MeasurementRead.");
}

// Outside simulation the class functions that set or read one setting are not implemented either.
TEST_F(MeterSession, ClassSettingFunctionsSayTheyAreNotImplemented) {
  struct Case {
    const char* name;
    std::function<ViStatus()> call;
  };
  const Case cases[] = {
      {"Quvelle_ConfigureFrequencyVoltageRange", [this] { return Quvelle_ConfigureFrequencyVoltageRange(vi, 1.0); }},
      {"Quvelle_ConfigureTransducerType",
       [this] { return Quvelle_ConfigureTransducerType(vi, IVIDMM_VAL_THERMISTOR); }},
      {"Quvelle_ConfigureFixedRefJunction", [this] { return Quvelle_ConfigureFixedRefJunction(vi, 23.0); }},
      {"Quvelle_ConfigureThermistor", [this] { return Quvelle_ConfigureThermistor(vi, 5000.0); }},
      {"Quvelle_ConfigureTriggerSlope", [this] { return Quvelle_ConfigureTriggerSlope(vi, IVIDMM_VAL_NEGATIVE); }},
      {"Quvelle_ConfigureAutoZeroMode", [this] { return Quvelle_ConfigureAutoZeroMode(vi, IVIDMM_VAL_AUTO_ZERO_ON); }},
      {"Quvelle_ConfigurePowerLineFrequency", [this] { return Quvelle_ConfigurePowerLineFrequency(vi, 50.0); }},
      {"Quvelle_ConfigureMeasCompleteDest", [this] { return Quvelle_ConfigureMeasCompleteDest(vi, IVIDMM_VAL_NONE); }},
      {"Quvelle_GetAutoRangeValue",
       [this] {
         ViReal64 value = 7.0;
         const ViStatus status = Quvelle_GetAutoRangeValue(vi, &value);
         return value == 7.0 ? status : VI_SUCCESS;  // the value must stay
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_HR(VI_ERROR, c.call());
    const auto error = LastError(vi);
    EXPECT_HR(VI_ERROR, error.status);
    EXPECT_TRUE(error.text.starts_with(std::string(c.name) + " is not implemented by this driver")) << error.text;
  }
}

// A real that is not finite never reaches the meter: the calls fail, and the next query is the first command.
TEST_F(MeterSession, RealsThatAreNotFiniteAreNotSent) {
  ViReal64 reading = 0;
  meter.ClearReceivedCommands();
  for (const ViReal64 value : {NAN, INFINITY, -INFINITY}) {
    SCOPED_TRACE(value);
    EXPECT_HR(IVI_ERROR_INVALID_VALUE, Quvelle_SetAttributeViReal64(vi, "", QUVELLE_ATTR_TRIGGER_DELAY, value));
    EXPECT_HR(IVI_ERROR_INVALID_VALUE, Quvelle_VoltageAC(vi, value, 0.001));
    EXPECT_HR(IVI_ERROR_INVALID_VALUE, Quvelle_MeasureResistance(vi, 1000.0, value, &reading));
  }
  ViReal64 delay = -1;
  ASSERT_HR(VI_SUCCESS, Quvelle_GetAttributeViReal64(vi, "", QUVELLE_ATTR_TRIGGER_DELAY, &delay));
  EXPECT_EQ(delay, 0.0);
  EXPECT_EQ(meter.ReceivedCommands(), std::vector<std::string>{"TRIG:DEL?"});
}

struct TransportFailureCase {
  const char* name;
  std::optional<Fault> fault;
  ViStatus (*call)(ViSession vi);
  ViStatus status;
  const char* text;  // how the session's error text begins
};

void PrintTo(const TransportFailureCase& c, std::ostream* os) { *os << c.name; }

// A meter that falls silent for good.
const Fault kSilence = Fault::LateReply(std::chrono::hours(1));

// What a C caller can test for: a timeout of a measurement is the driver's, first and every time after; a
// direct read keeps VISA's timeout; a lost connection keeps VISA's status. Each with its text.
const TransportFailureCase kTransportFailures[] = {
    {"SilentMeter", kSilence, MeasureDC, QUVELLE_ERROR_IO_TIMEOUT, "Quvelle: I/O timeout error: "},
    {"DirectReadOfNothing", std::nullopt, DirectRead, VI_ERROR_TMO, "Read from "},
    {"CutConnection", Fault::CutConnection(), MeasureDC, VI_ERROR_CONN_LOST, "Connection to 127.0.0.1:"},
};

class TransportFailure : public ivic_test::MeterSessionOf<testing::TestWithParam<TransportFailureCase>> {};

TEST_P(TransportFailure, GivesItsStatusWithItsTextOnEveryCall) {
  const TransportFailureCase& c = GetParam();
  ASSERT_HR(VI_SUCCESS, Quvelle_SetAttributeViInt32(vi, "", QUVELLE_ATTR_SYSTEM_IO_TIMEOUT, kIoTimeoutMs));
  if (c.fault) meter.InjectFault(*c.fault);
  for (int call = 0; call < 3; ++call) {
    SCOPED_TRACE(call);
    EXPECT_HR(c.status, c.call(vi));
    const auto error = LastError(vi);
    EXPECT_HR(c.status, error.status);
    EXPECT_EQ(error.text.rfind(c.text, 0), 0u) << error.text;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TransportFailure, testing::ValuesIn(kTransportFailures),
                         [](const auto& info) { return std::string(info.param.name); });

struct UnrecognizedReplyCase {
  const char* name;
  std::string reply;  // the meter's, in place of the one asked for
  ViStatus (*call)(ViSession vi);
  const char* text;  // the session's whole error text
};

void PrintTo(const UnrecognizedReplyCase& c, std::ostream* os) { *os << c.name; }

ViStatus Reset(ViSession vi) { return Quvelle_reset(vi); }

constexpr char kGarbage[] = "\xFF\xFE\x00garbage\x07\n";

// A reply of bytes that are no text reaches the C caller named by escapes, with the whole message after it.
const UnrecognizedReplyCase kUnrecognizedReplies[] = {
    {"NulAndFF", std::string(kGarbage, sizeof kGarbage - 1), MeasureDC,
     "Quvelle: Unexpected response from the instrument.\r\n"
     "Method IQuvelleMeasureVoltage.DC received unrecognized string '\\xFF\\xFE\\x00garbage\\x07'."},
    {"CarriageReturns", "OVER\rLOAD\r\n", MeasureDC,
     "Quvelle: Unexpected response from the instrument.\r\n"
     "Method IQuvelleMeasureVoltage.DC received unrecognized string 'OVER\\x0DLOAD\\x0D'."},
    {"Long", std::string(70, '\x80') + "\n", MeasureDC,
     "Quvelle: Unexpected response from the instrument.\r\n"
     "Method IQuvelleMeasureVoltage.DC received unrecognized string '"
     "\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80"
     "\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80"
     "\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80"
     "\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80\\x80...'."},
    {"NoNumberForTheReset", std::string(kGarbage, sizeof kGarbage - 1), Reset,
     "Quvelle: Unexpected response from the instrument.\r\n"
     "The reply '\\xFF\\xFE\\x00garbage\\x07' holds no number where one was asked for."},
};

class UnrecognizedReply : public ivic_test::MeterSessionOf<testing::TestWithParam<UnrecognizedReplyCase>> {};

TEST_P(UnrecognizedReply, GivesTheWholeTextToTheCaller) {
  const UnrecognizedReplyCase& c = GetParam();
  meter.InjectFault(Fault::GarbageReply(c.reply));
  EXPECT_HR(IVI_ERROR_UNEXPECTED_RESPONSE, c.call(vi));
  const auto error = LastError(vi);
  EXPECT_HR(IVI_ERROR_UNEXPECTED_RESPONSE, error.status);
  EXPECT_EQ(error.text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Table, UnrecognizedReply, testing::ValuesIn(kUnrecognizedReplies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeterSession, QueriesTheMetersErrorQueue) {
  WriteDirect(vi, "BOGUS\n");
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
