// IEEE 488.2 block transfer through an open session: every element type against Python's struct
// (struct_oracle.h), both byte orders, the header checks, the drain after a block, the polls and the
// timeout rule; lying headers from the meter emulator.
#include <string>
#include <vector>

#include "comrt/variant.h"
#include "io/number_element.h"
#include "meter_emulator/meter_emulator.h"
#include "session_fixture.h"
#include "struct_oracle.h"
#include "support/hang_bound.h"
#include "visa_com/visa_com.h"

namespace {

using namespace std::chrono_literals;
using quvelle::emulator::Fault;
using quvelle::emulator::MeterEmulator;

inline constexpr HRESULT kInvalidValue = MakeHResult(0x80047010u);       // message 8
inline constexpr HRESULT kUnexpectedResponse = MakeHResult(0x80047059u);  // message 23

std::string DefiniteHeader(size_t length) {
  const std::string digits = std::to_string(length);
  return "#" + std::to_string(digits.size()) + digits;
}

class BlockTransferTest : public SessionTest {
 protected:
  // What the instrument received since the last call.
  std::string NextReceived(size_t count) {
    const std::string all = instrument.WaitForReceived(m_seen + count);
    std::string fresh = all.substr(std::min(m_seen, all.size()));
    m_seen = all.size();
    return fresh;
  }
  // Sends the query; its reply is then read with the operation under test.
  void Ask(const std::string& query, const std::string& reply) {
    instrument.SetReply(query, reply);
    ASSERT_HR(S_OK, session.WriteStringNoPoll(query, true, kKeepTimeout));
  }

 private:
  size_t m_seen = 0;
};

template <class T>
class BlockElementTest : public BlockTransferTest {
 protected:
  using Oracle = StructOracle<T>;
  const std::vector<T> values = Oracle::Values();
  const LONG count = static_cast<LONG>(values.size());
};

using SessionElementTypes = ::testing::Types<BYTE, SHORT, LONG, float, double>;
TYPED_TEST_SUITE(BlockElementTest, SessionElementTypes);

TYPED_TEST(BlockElementTest, WritesEveryElementTypeInEitherOrder) {
  const std::string big = TestFixture::Oracle::BigEndian();
  const std::string little = TestFixture::Oracle::LittleEndian();
  EXPECT_TRUE(this->session.GetSwapBytes());  // the state after every Open
  EXPECT_HR(S_OK, this->session.WriteIEEEBlockNoPoll("DATA ", this->values.data(), this->count, true, kKeepTimeout));
  EXPECT_EQ("DATA " + DefiniteHeader(big.size()) + big + "\n", this->NextReceived(6 + big.size() + 4));
  this->session.SetSwapBytes(false);
  EXPECT_HR(S_OK, this->session.WriteIEEEBlockNoPoll(this->values.data(), this->count, true, kKeepTimeout));
  EXPECT_EQ(DefiniteHeader(little.size()) + little + "\n", this->NextReceived(1 + little.size() + 4));

  SAFEARRAY* psa = SafeArrayCreateVector(NumberElement<TypeParam>::kVarType, 0, static_cast<ULONG>(this->count));
  std::copy(this->values.begin(), this->values.end(), static_cast<TypeParam*>(psa->pvData));
  this->session.SetSwapBytes(true);
  EXPECT_HR(CountingPoller::kPollStatus, this->session.WriteIEEEBlock("DATA ", psa, true, kKeepTimeout));
  EXPECT_EQ("DATA " + DefiniteHeader(big.size()) + big + "\n", this->NextReceived(6 + big.size() + 4));
  SafeArrayDestroy(psa);
}

TYPED_TEST(BlockElementTest, ReadsEveryElementTypeInEitherOrder) {
  for (const bool swap : {true, false}) {
    SCOPED_TRACE(swap ? "swapped" : "host order");
    this->session.SetSwapBytes(swap);
    const std::string payload = swap ? TestFixture::Oracle::BigEndian() : TestFixture::Oracle::LittleEndian();
    const std::string reply = DefiniteHeader(payload.size()) + payload + "\n";
    std::vector<TypeParam> read(this->values.size() + 3);
    LONG got = -1;
    this->Ask("BLOCK?", reply);
    EXPECT_HR(S_OK, this->session.ReadIEEEBlockNoPoll(read.data(), static_cast<LONG>(read.size()), &got, false, true,
                                                      kKeepTimeout));
    EXPECT_EQ(this->count, got);
    read.resize(this->values.size());
    EXPECT_EQ(this->values, read);

    const LONG eType = NumberElement<TypeParam>::kVarType == VT_UI1   ? kListUi1
                       : NumberElement<TypeParam>::kVarType == VT_I2  ? kListI2
                       : NumberElement<TypeParam>::kVarType == VT_I4  ? kListI4
                       : NumberElement<TypeParam>::kVarType == VT_R4  ? kListR4
                                                                       : kListR8;
    SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 0, 1);  // an array already there is destroyed
    this->Ask("BLOCK?", reply);
    EXPECT_HR(S_OK, this->session.ReadIEEEBlockNoPoll(&psa, eType, false, true, kKeepTimeout));
    ASSERT_EQ(this->values.size(), SafeArrayElementCount(psa));
    EXPECT_TRUE(std::equal(this->values.begin(), this->values.end(), static_cast<TypeParam*>(psa->pvData)));
    SafeArrayDestroy(psa);
  }
}

TEST_F(BlockTransferTest, ZeroElementsSendTheEmptyBlockWithItsTerminator) {
  const double none[1] = {};
  for (const bool swap : {true, false}) {
    session.SetSwapBytes(swap);
    EXPECT_HR(S_OK, session.WriteIEEEBlockNoPoll("DATA ", none, 0, true, kKeepTimeout));
    EXPECT_EQ("DATA #10\n", NextReceived(9));
  }
}

// Data whose last byte is the terminator's is still followed by the terminator, or the meter would take the
// next command for the rest of this one.
TEST_F(BlockTransferTest, DataEndingInALineFeedStillGetsItsTerminator) {
  const uint8_t bytes[] = {'a', '\n'};
  EXPECT_HR(S_OK, session.WriteIEEEBlockNoPoll("DATA ", bytes, 2, true, kKeepTimeout));
  EXPECT_EQ("DATA #12a\n\n", NextReceived(11));
}

TEST_F(BlockTransferTest, HeadersThatAreNoDefiniteBlock) {
  const struct {
    const char* name;
    std::string reply;
    bool seek;
    HRESULT status;
    LONG count;
  } cases[] = {
      {"definite", "#14ABCD\n", false, S_OK, 4},
      {"seeks past an echo", "BLOCK? #14ABCD\n", true, S_OK, 4},
      {"text before the block", "BLOCK? #14ABCD\n", false, kUnexpectedResponse, -1},
      {"indefinite", "#0ABCD\n", false, kUnexpectedResponse, -1},
      {"letter for the digit count", "#AABCD\n", false, kUnexpectedResponse, -1},
      {"sign in the length", "#2-4ABCD\n", false, kUnexpectedResponse, -1},
      {"blank in the length", "#2 4ABCD\n", false, kUnexpectedResponse, -1},
      {"cut short", "#9123\n", false, kUnexpectedResponse, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BYTE read[8] = {};
    LONG got = -1;
    Ask("BLOCK?", c.reply);
    EXPECT_HR(c.status, session.ReadIEEEBlockNoPoll(read, 8, &got, c.seek, true, kKeepTimeout));
    EXPECT_EQ(c.count, got);
    if (FAILED(c.status)) {
      EXPECT_NE(std::string::npos, TakeError().description.find("Binary block header not found."));
    }
    EXPECT_HR(S_OK, session.ClearReadBuffer(kKeepTimeout));
  }
}

// A payload byte equal to the termination character does not end the read, and a read that drains its
// message leaves the buffer at the message's end: the next discard does not wait for the timeout.
TEST_F(BlockTransferTest, DrainedBlockLeavesTheBufferAtTheMessageEnd) {
  ASSERT_HR(S_OK, session.SetTimeout(5000));
  const struct {
    const char* name;
    LONG maxCount;
    LONG count;
  } cases[] = {{"whole block", 10, 5}, {"part of the block", 2, 2}, {"no element", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BYTE read[10] = {};
    LONG got = -1;
    Ask("BLOCK?", "#15A\nC\nE\n");
    EXPECT_HR(S_OK, session.ReadIEEEBlockNoPoll(read, c.maxCount, &got, false, true, kKeepTimeout));
    EXPECT_EQ(c.count, got);
    EXPECT_EQ(std::string("A\nC\nE", 5).substr(0, static_cast<size_t>(c.count)),
              std::string(reinterpret_cast<char*>(read), static_cast<size_t>(c.count)));
    HRESULT hr = E_FAIL;
    EXPECT_LT(TimeOf([&] { hr = session.ClearReadBuffer(kKeepTimeout); }), kNoWaitHangBound);
    EXPECT_HR(S_OK, hr);
  }
  std::string text;
  instrument.SetReply("*IDN?", "Quvelle\n");
  EXPECT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &text, kKeepTimeout));
  EXPECT_EQ("Quvelle", text);
}

// On a socket a line feed of the data may end the device read that brought the header, and the session's
// read buffer may end anywhere: the payload is the stated bytes at every read-buffer size, what follows it
// is the reply's terminator, drained with the block or by the next discard, and the next query is answered.
TEST_F(BlockTransferTest, PayloadIsTheStatedBytesAtEveryReadBufferSize) {
  for (const std::string data : {"\nABC", "A\nBC", "ABC\n"}) {
    const std::string reply = DefiniteHeader(data.size()) + data + "\n";
    for (LONG size = 1; size <= static_cast<LONG>(reply.size()) + 1; ++size) {
      SCOPED_TRACE(testing::PrintToString(data) + ", read buffer of " + std::to_string(size));
      ASSERT_HR(S_OK, session.SetBufferSize(kReadBuffer, size));
      BYTE read[8] = {};
      LONG got = -1;
      Ask("BLOCK?", reply);
      EXPECT_HR(S_OK, session.ReadIEEEBlockNoPoll(read, 8, &got, false, true, kKeepTimeout));
      EXPECT_EQ(data, std::string(reinterpret_cast<char*>(read), static_cast<size_t>(std::max(got, LONG{0}))));
      SAFEARRAY* psa = nullptr;
      Ask("BLOCK?", reply);
      EXPECT_HR(S_OK, session.ReadIEEEBlockNoPoll(&psa, kListUi1, false, false, kKeepTimeout));
      EXPECT_EQ(data, psa ? std::string(static_cast<char*>(psa->pvData), SafeArrayElementCount(psa)) : "");
      SafeArrayDestroy(psa);
      EXPECT_HR(S_OK, session.ClearReadBuffer(kKeepTimeout));  // the terminator, and no more
      std::string text;
      instrument.SetReply("*IDN?", "Quvelle\n");
      EXPECT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &text, kKeepTimeout));
      EXPECT_EQ("Quvelle", text);
    }
  }
}

// Raw binary read by count over a socket: a last byte that is the line feed ends the reply there, kept as
// data, so the read and the discard after it return at once; a count that stops short of the line feed
// leaves it to the discard. At every read-buffer size, stored or suppressed.
TEST_F(BlockTransferTest, CountedRawReadEndsAtALastLineFeed) {
  struct Case {
    std::string reply;
    int32_t count;
  };
  const Case cases[] = {{std::string("\x01\x02\x03\n", 4), 4},
                        {"ABCD\n", 5},
                        {std::string("\x01\x02\x03\n", 4), 3},
                        {std::string("\x01\x02\x03\x04\n", 5), 4}};
  constexpr LONG kTimeoutMs = 5000;  // a read that waits it out is told from one that returns at once
  ASSERT_HR(S_OK, session.SetTimeout(kTimeoutMs));
  for (const LONG size : {1, 2, 3, 4096}) {
    ASSERT_HR(S_OK, session.SetBufferSize(kReadBuffer, size));
    for (const Case& c : cases) {
      for (const bool suppressed : {false, true}) {
        SCOPED_TRACE(testing::PrintToString(c.reply) + " count " + std::to_string(c.count) + ", read buffer of " +
                     std::to_string(size) + (suppressed ? ", suppressed" : ""));
        uint8_t read[8] = {};
        int32_t count = c.count;
        instrument.SetReply("RAW?", c.reply);
        const auto elapsed = TimeOf([&] {
          EXPECT_HR(S_OK, suppressed ? session.QueryfNoPoll("RAW?", "%*#y", &count)
                                     : session.QueryfNoPoll("RAW?", "%#y", &count, read));
        });
        EXPECT_LT(elapsed, std::chrono::milliseconds(kTimeoutMs / 2)) << "the reply had ended";
        EXPECT_EQ(c.count, count);
        if (!suppressed) {
          EXPECT_EQ(c.reply.substr(0, static_cast<size_t>(c.count)), std::string(reinterpret_cast<char*>(read), static_cast<size_t>(count)));
        }
        std::string text;
        instrument.SetReply("*IDN?", "Quvelle\n");
        EXPECT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &text, kKeepTimeout));
        EXPECT_EQ("Quvelle", text);
      }
    }
  }
}

// Swapped elements end the read with S_OK; elements in host order with the raw read's status, which tells
// that the reply goes on.
TEST_F(BlockTransferTest, StatusAfterThePayloadFollowsTheSwapFlag) {
  for (const bool swap : {true, false}) {
    SCOPED_TRACE(swap ? "swapped" : "host order");
    session.SetSwapBytes(swap);
    LONG read[1] = {};
    LONG got = 0;
    Ask("BLOCK?", std::string("#18\x00\x00\x00\x01\x00\x00\x00\x02\n", 12));
    EXPECT_HR(swap ? S_OK : MoreDataStatus, session.ReadIEEEBlockNoPoll(read, 1, &got, false, false, kKeepTimeout));
    EXPECT_EQ(1, got);
    EXPECT_EQ(swap ? 1 : 0x01000000, read[0]);
    EXPECT_HR(S_OK, session.ClearReadBuffer(kKeepTimeout));
  }
}

// A length that is not a multiple of the element size fills whole elements only.
TEST_F(BlockTransferTest, OddLengthNeverOverrunsTheArray) {
  LONG read[3] = {7, 7, 7};
  LONG got = -1;
  Ask("BLOCK?", std::string("#15\x00\x00\x00\x01\x02\n", 9));
  EXPECT_HR(S_OK, session.ReadIEEEBlockNoPoll(read, 3, &got, false, true, kKeepTimeout));
  EXPECT_EQ(1, got);
  EXPECT_EQ(1, read[0]);
  EXPECT_EQ(7, read[1]);
}

TEST_F(BlockTransferTest, PollsAsTheFamilyRuleSays) {
  const std::string reply = std::string("#18\x3f\xf0\0\0\0\0\0\0\n", 12);  // the double 1.0, big-endian
  double real = 0;
  LONG integers[2] = {};
  LONG got = 0;
  Ask("BLOCK?", reply);
  EXPECT_HR(CountingPoller::kPollStatus, session.ReadIEEEBlock(&real, 1, &got, false, false, kKeepTimeout));
  EXPECT_EQ(1.0, real);
  EXPECT_EQ(1, poller.polls);
  Ask("BLOCK?", reply);
  EXPECT_HR(S_OK, session.ReadIEEEBlock(integers, 2, &got, false, false, kKeepTimeout));
  EXPECT_EQ(1, poller.polls);
  EXPECT_HR(S_OK, session.ClearReadBuffer(kKeepTimeout));
  Ask("BLOCK?", reply);
  EXPECT_HR(CountingPoller::kPollStatus, session.ReadIEEEBlock(integers, 2, &got, false, true, kKeepTimeout));
  EXPECT_EQ(2, poller.polls);
  EXPECT_HR(S_OK, session.WriteIEEEBlock(integers, 2, false, kKeepTimeout));
  EXPECT_EQ(2, poller.polls);
}

TEST_F(BlockTransferTest, ArgumentsThatDoNotFit) {
  SAFEARRAY* psa = nullptr;
  EXPECT_HR(kInvalidValue, session.ReadIEEEBlockNoPoll(&psa, 3, false, true, kKeepTimeout));
  EXPECT_HR(kInvalidValue, session.ReadIEEEBlockNoPoll(&psa, kListBstr, false, true, kKeepTimeout));
  EXPECT_HR(kNullPointer, session.ReadIEEEBlockNoPoll(nullptr, kListR8, false, true, kKeepTimeout));
  SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 1);
  EXPECT_HR(kInvalidValue, session.WriteIEEEBlockNoPoll(texts, true, kKeepTimeout));
  EXPECT_NE(std::string::npos, TakeError().description.find("pszValues"));
  SafeArrayDestroy(texts);
  const double values[1] = {};
  EXPECT_HR(kInvalidValue, session.WriteIEEEBlockNoPoll(values, -1, true, kKeepTimeout));
  ASSERT_HR(S_OK, session.Close());
  LONG got = 0;
  EXPECT_HR(kNotConnected, session.ReadIEEEBlockNoPoll(&psa, kListR8, false, true, kKeepTimeout));
  EXPECT_HR(kNotConnected, session.WriteIEEEBlockNoPoll(values, 1, true, kKeepTimeout));
  EXPECT_HR(kNotConnected, session.ReadIEEEBlock(const_cast<double*>(values), 1, &got, false, true, kKeepTimeout));
}

// The call's own timeout applies to the read and the session's is put back, also when the read fails.
TEST_F(BlockTransferTest, TimeoutOfTheCallIsRestored) {
  ASSERT_HR(S_OK, session.SetTimeout(5000));
  BYTE read[4] = {};
  LONG got = 0;
  Ask("BLOCK?", "#14AB");  // two bytes short, and no terminator
  HRESULT hr = S_OK;
  const auto waited = TimeOf([&] { hr = session.ReadIEEEBlockNoPoll(read, 4, &got, false, true, 200); });
  EXPECT_HR(visa::kErrorTimeout, hr);
  EXPECT_LT(waited, HangBound(200ms));
  LONG timeout = 0;
  EXPECT_HR(S_OK, session.GetTimeout(&timeout));
  EXPECT_EQ(5000, timeout);
}

// A list of one full chunk of a SAFEARRAY list read, or more, in one reply: nothing fails, nothing is lost.
TEST_F(BlockTransferTest, ListOfOneChunkOrMore) {
  for (const int n : {512, 513, 1100}) {
    SCOPED_TRACE(n);
    std::string reply;
    for (int k = 0; k < n; ++k) reply += std::to_string(k) + (k + 1 < n ? "," : "\n");
    SAFEARRAY* psa = nullptr;
    instrument.SetReply("LIST?", reply);
    EXPECT_HR(S_OK, session.QueryListNoPoll("LIST?", &psa, kListR8, ",", kKeepTimeout));
    ASSERT_EQ(static_cast<ULONG>(n), SafeArrayElementCount(psa));
    EXPECT_EQ(n - 1.0, static_cast<double*>(psa->pvData)[n - 1]);
    SafeArrayDestroy(psa);
  }
}

// Lying headers from the meter emulator: a claimed gigabyte, a header cut short, an odd length.
class LyingHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HR(S_OK, session.Open(meter.ResourceName(), &poller, &reporter, &formatter));
    ASSERT_HR(S_OK, session.SetTimeout(300));
  }
  HRESULT AskIdentity() { return session.WriteStringNoPoll("*IDN?", true, kKeepTimeout); }

  MeterEmulator meter;
  CountingPoller poller;
  FixedCallContext callContext;
  CQuvelleErrorReporter reporter{GUID_NULL, &callContext};
  NoEnumFormatter formatter;
  CVisaComSession session;
};

TEST_F(LyingHeaderTest, AClaimedGigabyteEndsAtTheTimeout) {
  meter.InjectFault(Fault::LyingBlockHeader());
  ASSERT_HR(S_OK, AskIdentity());
  SAFEARRAY* psa = nullptr;
  HRESULT hr = S_OK;
  const auto waited = TimeOf([&] { hr = session.ReadIEEEBlockNoPoll(&psa, kListUi1, false, true, kKeepTimeout); });
  EXPECT_HR(visa::kErrorTimeout, hr);
  EXPECT_LT(waited, HangBound(300ms));
  EXPECT_EQ(nullptr, psa);
  std::string identity;
  EXPECT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &identity, kKeepTimeout));  // the next query works
  EXPECT_NE(std::string::npos, identity.find("Quvelle"));
}

TEST_F(LyingHeaderTest, CutShortAndOddLength) {
  meter.InjectFault(Fault::GarbageReply("#9123\n"));
  ASSERT_HR(S_OK, AskIdentity());
  LONG read[2] = {7, 7};
  LONG got = -1;
  EXPECT_HR(kUnexpectedResponse, session.ReadIEEEBlockNoPoll(read, 2, &got, false, true, kKeepTimeout));
  EXPECT_NE(std::string::npos, TakeError().description.find("Binary block header not found."));

  meter.InjectFault(Fault::GarbageReply(std::string("#15\x00\x00\x00\x02\x09\n", 9)));
  ASSERT_HR(S_OK, AskIdentity());
  EXPECT_HR(S_OK, session.ReadIEEEBlockNoPoll(read, 2, &got, false, true, kKeepTimeout));
  EXPECT_EQ(1, got);
  EXPECT_EQ(2, read[0]);
  EXPECT_EQ(7, read[1]);
}

}  // namespace
