// IQuvelleSystem: raw text and bytes to and from the meter past the driver's formatting, and the I/O timeout.
#include <gmock/gmock.h>

#include <cstring>
#include <ostream>
#include <string>

#include "meter_fixture.h"
#include "visa_com/visa_com.h"

namespace e2e {
namespace {

class DirectIo : public MeterTest {
 protected:
  void SetUp() override {
    MeterTest::SetUp();
    // Status checking on: direct I/O must still send nothing of its own.
    ASSERT_HR(InitializeOnMeter("QueryInstrStatus=true"), S_OK) << TakeError().description;
    ForgetCommands();
  }
};

TEST_F(DirectIo, IoTimeoutReadsBackWhatWasWritten) {
  for (const LONG timeout : {1234, 300, 5000}) {
    SCOPED_TRACE(timeout);
    EXPECT_HR(faces.system->put_IOTimeout(timeout), S_OK);
    LONG value = 0;
    EXPECT_HR(faces.system->get_IOTimeout(&value), S_OK);
    EXPECT_EQ(value, timeout);
  }
  ExpectCommands({});
}

// The reply comes back as the meter sent it, line feed included.
TEST_F(DirectIo, WriteStringThenReadString) {
  meter.SetIdentity("VANTORIX,Quvelle,SN7,3.1");
  EXPECT_HR(faces.system->WriteString(CComBSTR("*IDN?\n")), S_OK);
  CComBSTR reply;
  EXPECT_HR(faces.system->ReadString(&reply), S_OK);
  EXPECT_EQ(reply.ToAnsi(), "VANTORIX,Quvelle,SN7,3.1\n");
  ExpectCommands({"*IDN?"});
}

TEST_F(DirectIo, WriteBytesThenReadBytes) {
  meter.SetSelfTestResult(42);
  const std::string query = "*TST?\n";
  SAFEARRAY* buffer = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(query.size()));
  ASSERT_NE(buffer, nullptr);
  std::memcpy(buffer->pvData, query.data(), query.size());
  LONGLONG written = 0;
  EXPECT_HR(faces.system->WriteBytes(&buffer, &written), S_OK);
  SafeArrayDestroy(buffer);
  EXPECT_EQ(written, static_cast<LONGLONG>(query.size()));

  SAFEARRAY* reply = nullptr;
  ASSERT_HR(faces.system->ReadBytes(&reply), S_OK);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(reply->pvData), SafeArrayElementCount(reply)), "42\n");
  SafeArrayDestroy(reply);
  ExpectCommands({"*TST?"});
}

// The direct writes, each sending the bytes as they are.
HRESULT WriteText(const Faces& f, const std::string& bytes) { return f.system->WriteString(CComBSTR(bytes)); }
HRESULT WriteByteArray(const Faces& f, const std::string& bytes) {
  SAFEARRAY* buffer = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!buffer) return E_OUTOFMEMORY;
  std::memcpy(buffer->pvData, bytes.data(), bytes.size());
  LONGLONG written = 0;
  const HRESULT hr = f.system->WriteBytes(&buffer, &written);
  SafeArrayDestroy(buffer);
  return hr;
}

struct DirectWriteRoad {
  const char* name;
  HRESULT (*write)(const Faces& f, const std::string& bytes);
};

const DirectWriteRoad kDirectWrites[] = {{"WriteString", WriteText}, {"WriteBytes", WriteByteArray}};

void PrintTo(const DirectWriteRoad& road, std::ostream* out) { *out << road.name; }

class DirectQuery : public DirectIo, public testing::WithParamInterface<DirectWriteRoad> {
 protected:
  static constexpr char kDCQuery[] = "MEAS:VOLT:DC? 10,0.001\n";
  static constexpr char kDCReply[] = "+3.30000000E+00\n";

  std::string ReadText() {
    CComBSTR reply;
    EXPECT_HR(faces.system->ReadString(&reply), S_OK);
    return reply.ToAnsi();
  }
};

// A query written past the driver's formatting owes its reply as the driver's own do: the driver's next
// query takes its own reply, never the direct one, however soon it follows.
TEST_P(DirectQuery, LeftUnreadNeverAnswersTheDriversNextQuery) {
  for (const bool replyArrived : {false, true}) {
    SCOPED_TRACE(replyArrived ? "the direct reply has arrived" : "right after the direct query");
    ASSERT_HR(GetParam().write(faces, kDCQuery), S_OK);
    if (replyArrived) {
      ASSERT_TRUE(meter.WaitForReceivedCommands(1, std::chrono::seconds(2)));  // and answers at once
    }
    double reading = 0;
    EXPECT_HR(faces.measure->ResistanceAuto(&reading), S_OK) << TakeError().description;
    EXPECT_DOUBLE_EQ(reading, kResistanceReading);
    ForgetCommands();
  }
}

// A direct read takes the direct query's reply, also one the meter sends late, and so pays what the
// query owed: the driver's next query needs no marker to get back in step.
TEST_P(DirectQuery, IsAnsweredToTheDirectRead) {
  meter.InjectFault(Fault::LateReply(std::chrono::milliseconds(50)));
  ASSERT_HR(GetParam().write(faces, kDCQuery), S_OK);
  EXPECT_EQ(ReadText(), kDCReply);
  double reading = 0;
  EXPECT_HR(faces.measure->ResistanceAuto(&reading), S_OK) << TakeError().description;
  EXPECT_DOUBLE_EQ(reading, kResistanceReading);
  const std::vector<std::string> sent = meter.ReceivedCommands();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0], "MEAS:VOLT:DC? 10,0.001");
  EXPECT_THAT(sent, testing::Not(testing::Contains("*IDN?;*IDN?")));
}

// A command written in parts goes out whole: the direct query's end is its terminator, and nothing is
// sent between its parts.
TEST_P(DirectQuery, WrittenInPartsIsOneCommand) {
  ASSERT_HR(GetParam().write(faces, "MEAS:VOLT:DC?"), S_OK);
  ASSERT_HR(GetParam().write(faces, " 10,0.001\n"), S_OK);
  EXPECT_EQ(ReadText(), kDCReply);
  ExpectCommands({"MEAS:VOLT:DC? 10,0.001"});
}

// A driver query whose reply came late is owed: the direct query after it gets back in step first, and
// the direct read takes the direct reply.
TEST_P(DirectQuery, AfterAnOwedReplyGetsItsOwn) {
  SetIoTimeout(200);
  meter.InjectFault(Fault::LateReply(std::chrono::milliseconds(300)));
  double reading = 0;
  EXPECT_HR(faces.measure->ResistanceAuto(&reading), kIoTimeout);
  TakeError();
  SetIoTimeout(2000);
  ASSERT_HR(GetParam().write(faces, kDCQuery), S_OK) << TakeError().description;
  EXPECT_EQ(ReadText(), kDCReply);
}

INSTANTIATE_TEST_SUITE_P(Roads, DirectQuery, testing::ValuesIn(kDirectWrites),
                         [](const auto& info) { return std::string(info.param.name); });

// A query written through the formatted I/O object goes past the session, which cannot read it: a write it
// did not make may have been a query, and the driver's next query gets back in step before it.
TEST_F(DirectIo, QueryThroughTheFormattedIoObjectNeverAnswersTheDriversNextQuery) {
  CComPtr<IFormattedIO488> io;
  ASSERT_HR(faces.system->get_DirectIO(&io), S_OK);
  ASSERT_HR(io->WriteString(CComBSTR("MEAS:VOLT:DC? 10,0.001\n"), VARIANT_TRUE), S_OK);
  double reading = 0;
  EXPECT_HR(faces.measure->ResistanceAuto(&reading), S_OK) << TakeError().description;
  EXPECT_DOUBLE_EQ(reading, kResistanceReading);
}

TEST_F(DirectIo, DirectIoHandsOutTheSameFormattedIoObject) {
  CComPtr<IFormattedIO488> first, second;
  EXPECT_HR(faces.system->get_DirectIO(&first), S_OK);
  EXPECT_HR(faces.system->get_DirectIO(&second), S_OK);
  EXPECT_NE(first.get(), nullptr);
  EXPECT_EQ(first.get(), second.get());
}

}  // namespace
}  // namespace e2e
