/*
 * Tests formatted text input and output on top of a message session. The fixture opens the
 * session, creates the formatted object and binds the two with putref_IO, after which text written
 * through io_ reaches the peer and replies from the peer come back through ReadString.
 */
#include <gtest/gtest.h>

#include "session_fixture.h"

namespace {

class FormattedIo : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // lines below would go on with a session that was not set up.
    if (HasFatalFailure()) return;
    // ReadString is expected to end at the newline of a reply.
    EnableTermChar(true);
    ASSERT_EQ(Status{CoCreateInstance(CLSID_FormattedIO488, nullptr, CLSCTX_ALL, IFormattedIO488::iid,
                                      reinterpret_cast<void**>(&io_))},
              Status{S_OK});
    ASSERT_EQ(Status{io_->putref_IO(message_)}, Status{S_OK});
  }

  CComPtr<IFormattedIO488> io_;
};

TEST_F(FormattedIo, QueryThroughTheSession) {
  ASSERT_EQ(Status{io_->WriteString(CComBSTR("*IDN?\n"), VARIANT_TRUE)}, Status{S_OK});
  EXPECT_EQ(peer_.Receive(6), "*IDN?\n");
  peer_.Send("ACME,DMM1,42,1.0\n");
  CComBSTR reply;
  ASSERT_EQ(Status{io_->ReadString(&reply)}, Status{S_OK});
  EXPECT_EQ(reply.ToAnsi(), "ACME,DMM1,42,1.0\n");

  CComPtr<IMessage> bound;
  EXPECT_EQ(Status{io_->get_IO(&bound)}, Status{S_OK});
  EXPECT_EQ(bound.get(), message_.get());
}

TEST_F(FormattedIo, ReadStringReadsAResponseLongerThanOnePiece) {
  // 10001 bytes with a single newline at the end, so the reply has to be put together from several
  // reads.
  const std::string response = std::string(10000, '7') + "\n";
  peer_.Send(response);
  CComBSTR reply;
  ASSERT_EQ(Status{io_->ReadString(&reply)}, Status{S_OK});
  EXPECT_EQ(reply.ToAnsi(), response);
}

TEST_F(FormattedIo, UnflushedTextWaitsForFlushWriteAndEndIsRestored) {
  ASSERT_EQ(Status{io_->WriteString(CComBSTR("CONF:VOLT:DC "), VARIANT_FALSE)}, Status{S_OK});
  ASSERT_EQ(Status{io_->WriteString(CComBSTR("10\n"), VARIANT_FALSE)}, Status{S_OK});
  ASSERT_EQ(Status{io_->FlushWrite(VARIANT_FALSE)}, Status{S_OK});
  // The two writes arrive joined: 13 characters and 3 make the 16 bytes read here.
  EXPECT_EQ(peer_.Receive(16), "CONF:VOLT:DC 10\n");
  // Starts at the opposite of the expected value, so the getter must really write it. The flush
  // was made without END, and that choice may not stick to the session.
  VARIANT_BOOL sendEnd = VARIANT_FALSE;
  EXPECT_EQ(Status{message_->get_SendEndEnabled(&sendEnd)}, Status{S_OK});
  EXPECT_EQ(sendEnd, VARIANT_TRUE);
}

TEST_F(FormattedIo, SessionFailuresPassUpWithTheirText) {
  ASSERT_EQ(Status{message_->put_Timeout(50)}, Status{S_OK});
  CComBSTR reply;
  EXPECT_EQ(Status{io_->ReadString(&reply)}, Status{visa::kErrorTimeout});
  EXPECT_NE(TakeError().description.find("timed out"), std::string::npos);

  // Never given a session through putref_IO, so a write has nowhere to go.
  CComPtr<IFormattedIO488> unbound;
  ASSERT_EQ(Status{CoCreateInstance(CLSID_FormattedIO488, nullptr, CLSCTX_ALL, IFormattedIO488::iid,
                                    reinterpret_cast<void**>(&unbound))},
            Status{S_OK});
  EXPECT_EQ(Status{unbound->WriteString(CComBSTR("*RST\n"), VARIANT_TRUE)}, Status{visa::kErrorInvalidObject});
  EXPECT_NE(TakeError().description.find("IO property"), std::string::npos);
}

}  // namespace
