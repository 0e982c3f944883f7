// IQuvelleSystem: raw text and bytes to and from the meter past the driver's formatting, and the I/O timeout.
#include <cstring>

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

TEST_F(DirectIo, DirectIoHandsOutTheSameFormattedIoObject) {
  CComPtr<IFormattedIO488> first, second;
  EXPECT_HR(faces.system->get_DirectIO(&first), S_OK);
  EXPECT_HR(faces.system->get_DirectIO(&second), S_OK);
  EXPECT_NE(first.get(), nullptr);
  EXPECT_EQ(first.get(), second.get());
}

}  // namespace
}  // namespace e2e
