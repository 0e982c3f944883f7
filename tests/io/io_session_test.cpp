// Message exchanges through an open session: writes, queries, timeouts, stale replies, polls, lists.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "comrt/variant.h"
#include "session_fixture.h"
#include "support/hang_bound.h"
#include "visa_com/visa_com.h"

namespace {

using namespace std::chrono_literals;

class ExchangeTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    instrument.SetReply("NUM?", "+1.23450000E+00\n");
    instrument.SetReply("*IDN?", "Quvelle,Q1,0,1.0\n");
    // The exchange that brings the session back in step after a reply it owes, and the next one in a row
    // when that one's reply did not come.
    instrument.SetReply("*IDN?;*IDN?", "Quvelle,Q1,0,1.0;Quvelle,Q1,0,1.0\n");
    instrument.SetReply("*IDN?;*IDN?;*STB?", "Quvelle,Q1,0,1.0;Quvelle,Q1,0,1.0;0\n");
    instrument.SetReply("TRIPLE?", "1,2,3\n");
  }
  // What the instrument received since the last call.
  std::string NextReceived(size_t count) {
    const std::string all = instrument.WaitForReceived(m_seen + count);
    std::string fresh = all.substr(std::min(m_seen, all.size()));
    m_seen = all.size();
    return fresh;
  }

 private:
  size_t m_seen = 0;
};

TEST_F(ExchangeTest, WritesGoOutAsOneMessageWithOneTerminator) {
  const LONG values[] = {1, 2, 3};
  const struct {
    const char* name;
    std::function<HRESULT()> write;
    std::string sent;
  } cases[] = {
      {"text", [&] { return session.WriteStringNoPoll("*RST", true, kKeepTimeout); }, "*RST\n"},
      {"text in two writes",
       [&] {
         const HRESULT hr = session.WriteStringNoPoll("TRIG:", false, kKeepTimeout);
         return FAILED(hr) ? hr : session.WriteStringNoPoll(std::string("SOUR BUS"), true, kKeepTimeout);
       },
       "TRIG:SOUR BUS\n"},
      {"command already terminated", [&] { return session.WriteStringNoPoll("*CLS\n", true, kKeepTimeout); }, "*CLS\n"},
      {"number after a command", [&] { return session.WriteNumberNoPoll("VOLT ", 5, true, kKeepTimeout); }, "VOLT 5\n"},
      {"real", [&] { return session.WriteNumberNoPoll(0.001, true, kKeepTimeout); }, "0.001000\n"},
      {"list", [&] { return session.WriteListNoPoll("LIST ", values, 3, ",", true, kKeepTimeout); }, "LIST 1,2,3\n"},
      {"formatted", [&] { return session.PrintfNoPoll("CONF %d,%0.3lf\n", 10, 0.5); }, "CONF 10,0.500\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_HR(S_OK, c.write());
    EXPECT_EQ(c.sent, NextReceived(c.sent.size()));
  }
  EXPECT_HR(S_OK, session.SetWriteTerminator("\r\n"));
  EXPECT_HR(S_OK, session.WriteStringNoPoll("*OPC", true, kKeepTimeout));
  EXPECT_EQ("*OPC\r\n", NextReceived(6));
}

TEST_F(ExchangeTest, QueriesReadNumbersStringsAndLists) {
  double number = 0;
  EXPECT_HR(S_OK, session.QueryNumberNoPoll("NUM?", &number, true, kKeepTimeout));
  EXPECT_DOUBLE_EQ(1.2345, number);

  std::string identity;
  EXPECT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &identity, kKeepTimeout));
  EXPECT_EQ("Quvelle,Q1,0,1.0", identity);
  CComBSTR wide;
  EXPECT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &wide, kKeepTimeout));
  EXPECT_EQ("Quvelle,Q1,0,1.0", wide.ToAnsi());

  instrument.SetReply("VAL? 5", "2.5\n");
  number = 0;
  EXPECT_HR(S_OK, session.QueryfNoPoll("VAL? %d", "%lf", 5, &number));
  EXPECT_DOUBLE_EQ(2.5, number);

  instrument.SetReply("LIST?", "1.5, 2.5 ,3.5\n");
  double list[10] = {};
  LONG count = 0;
  EXPECT_HR(S_OK, session.QueryListNoPoll("LIST?", list, 10, &count, ",", kKeepTimeout));
  EXPECT_EQ(3, count);
  EXPECT_DOUBLE_EQ(3.5, list[2]);
  CComBSTR words[4];
  EXPECT_HR(S_OK, session.QueryListNoPoll("TRIPLE?", words, 4, &count, ",", kKeepTimeout));
  EXPECT_EQ(3, count);
  EXPECT_EQ("3", words[2].ToAnsi());
}

// A string reply goes into the caller's string while it has room and the rest follows it, whatever that
// room and wherever the read buffer's blocks end.
TEST_F(ExchangeTest, StringRepliesAreWholeWhateverRoomTheStringHas) {
  const size_t kLengths[] = {0, 1, 15, 16, 64, 65, 4095, 4096, 9000};
  const size_t kRooms[] = {0, 64, 5000};
  for (const size_t length : kLengths) {
    std::string reply(length, 'x');
    for (size_t i = 0; i < length; ++i) reply[i] = static_cast<char>('a' + i % 26);
    instrument.SetReply("TEXT?", reply + "\n");
    for (const size_t room : kRooms) {
      SCOPED_TRACE("length " + std::to_string(length) + ", room " + std::to_string(room));
      std::string text = "left over";
      text.reserve(room);
      ASSERT_HR(S_OK, session.QueryStringNoPoll("TEXT?", &text, kKeepTimeout));
      EXPECT_EQ(text, reply);
    }
  }
}

TEST_F(ExchangeTest, NumbersOutsideTheTargetTypeAreRefused) {
  BYTE byteValue = 0;
  LONG longValue = 0;
  float floatValue = 0;
  const struct {
    const char* reply;
    NumberPointer target;
    const char* refusal;  // null: the value is stored
  } cases[] = {
      {"+1.00000000E+00", &longValue, nullptr},
      {"3.0E+09", &longValue, "Overflow or underflow reading value of '3.000000e+09' into a long."},
      {"-0.4", &byteValue, "into a BYTE."},
      {"254.9", &byteValue, nullptr},
      {"1E-40", &floatValue, "into a single-precision float."},
      {"1E-310", &floatValue, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    byteValue = 7;
    longValue = 7;
    floatValue = 7;
    instrument.SetReply("V?", std::string(c.reply) + "\n");
    const HRESULT hr = session.QueryNumberNoPoll("V?", c.target, true, kKeepTimeout);
    const double stored = std::visit([](auto* value) { return static_cast<double>(*value); }, c.target);
    if (c.refusal) {
      EXPECT_HR(kIoError, hr);
      EXPECT_NE(std::string::npos, TakeError().description.find(c.refusal));
      EXPECT_EQ(7, stored);
    } else {
      EXPECT_HR(S_OK, hr);
      EXPECT_EQ(std::trunc(std::strtod(c.reply, nullptr)), stored);
    }
  }
}

// The polled formatted forms with a timeout of their own poll within it too.
TEST_F(ExchangeTest, TimedScanfAndQueryfPollUnderTheCallsTimeout) {
  struct TimeoutAtPoll final : IInstrErrorPoller {
    HRESULT PollForErrors() override { return session->GetTimeout(&seen); }
    IIoSession* session = nullptr;
    LONG seen = 0;
  } poll;
  poll.session = &session;
  ASSERT_HR(S_OK, session.Open(instrument.ResourceName(), &poll, &reporter, &formatter));
  ASSERT_HR(S_OK, session.SetTimeout(1000));
  double number = 0;
  EXPECT_HR(S_OK, session.TimedQueryf("NUM?", "%lf", 250, &number));
  EXPECT_EQ(250, poll.seen);
  EXPECT_HR(S_OK, session.PrintfNoPoll("NUM?\n"));
  EXPECT_HR(S_OK, session.TimedScanf("%lf", 300, &number));
  EXPECT_EQ(300, poll.seen);
  EXPECT_DOUBLE_EQ(1.2345, number);
  LONG timeout = 0;
  EXPECT_HR(S_OK, session.GetTimeout(&timeout));
  EXPECT_EQ(1000, timeout);
}

TEST_F(ExchangeTest, PerCallTimeoutIsRestoredAfterSuccessAndFailure) {
  ASSERT_HR(S_OK, session.SetTimeout(1500));
  std::string text;
  EXPECT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &text, 100));
  LONG timeout = 0;
  EXPECT_HR(S_OK, session.GetTimeout(&timeout));
  EXPECT_EQ(1500, timeout);

  // The call's 100 ms apply, not the session's 1500, and are taken back afterwards.
  HRESULT hr = S_OK;
  const auto waited = TimeOf([&] { hr = session.QueryStringNoPoll("NOREPLY?", &text, 100); });
  EXPECT_HR(visa::kErrorTimeout, hr);
  EXPECT_NE(std::string::npos, TakeError().description.find("timed out"));  // restoring kept the failure's text
  EXPECT_GE(waited, 90ms);
  EXPECT_LT(waited, HangBound(100ms));
  EXPECT_HR(S_OK, session.GetTimeout(&timeout));
  EXPECT_EQ(1500, timeout);

  // Below -1 keeps the session's timeout for the call.
  ASSERT_HR(S_OK, session.SetTimeout(150));
  const auto kept = TimeOf([&] { hr = session.ReadStringNoPoll(&text, -3); });
  EXPECT_HR(visa::kErrorTimeout, hr);
  EXPECT_GE(kept, 140ms);
  EXPECT_LT(kept, HangBound(150ms));
}

// A query's steps (settling the reply an earlier query owes, the command, the read) share the call's one
// deadline: none of them starts the call's timeout again, and the session's timeout stays its own.
TEST_F(ExchangeTest, NestedQueryEndsWithinOneDeadline) {
  ASSERT_HR(S_OK, session.SetTimeout(5000));
  std::string text;
  EXPECT_HR(visa::kErrorTimeout, session.QueryStringNoPoll("NOREPLY?", &text, 100));  // its reply is owed
  TakeError();
  HRESULT hr = S_OK;
  const auto waited = TimeOf([&] { hr = session.QueryStringNoPoll("NOREPLY?", &text, 300); });
  EXPECT_TRUE(FAILED(hr));
  TakeError();
  EXPECT_LT(waited, HangBound(300ms));
  LONG timeout = 0;
  EXPECT_HR(S_OK, session.GetTimeout(&timeout));
  EXPECT_EQ(5000, timeout);
}

// -1 waits as long as it takes; 0 does not wait, but still reads what has arrived.
TEST_F(ExchangeTest, InfiniteAndImmediateTimeoutsKeepTheirMeaning) {
  ASSERT_HR(S_OK, session.SetTimeout(100));
  std::string text;
  std::thread lateReply([&] {
    instrument.WaitForReceived(std::string("SLOW?\n").size());
    std::this_thread::sleep_for(300ms);  // the reply comes well after the session's timeout
    instrument.Send("LATE\n");
  });
  EXPECT_HR(S_OK, session.QueryStringNoPoll("SLOW?", &text, -1));
  lateReply.join();
  EXPECT_EQ("LATE", text);

  EXPECT_HR(S_OK, session.WriteStringNoPoll("*IDN?", true, kKeepTimeout));
  instrument.WaitForReceived(std::string("SLOW?\n*IDN?\n").size());  // it answers at once
  ASSERT_TRUE(instrument.WaitUntilDelivered());
  EXPECT_HR(S_OK, session.ReadStringNoPoll(&text, 0));
  EXPECT_EQ("Quvelle,Q1,0,1.0", text);
  // A read that waited for the session's timeout would take far longer than the bound.
  ASSERT_HR(S_OK, session.SetTimeout(HangBound(kNoWaitHangBound).count()));
  HRESULT hr = S_OK;
  EXPECT_LT(TimeOf([&] { hr = session.ReadStringNoPoll(&text, 0); }), kNoWaitHangBound);
  EXPECT_HR(visa::kErrorTimeout, hr);
}

TEST_F(ExchangeTest, SessionTimeoutBelowMinusOneIsRefused) {
  ASSERT_HR(S_OK, session.SetTimeout(1200));
  EXPECT_HR(kIoError, session.SetTimeout(-5));
  EXPECT_NE(std::string::npos, TakeError().description.find("-5"));
  LONG timeout = 0;
  EXPECT_HR(S_OK, session.GetTimeout(&timeout));
  EXPECT_EQ(1200, timeout);
  EXPECT_HR(S_OK, session.SetTimeout(-1));
  EXPECT_HR(S_OK, session.GetTimeout(&timeout));
  EXPECT_EQ(-1, timeout);
}

TEST_F(ExchangeTest, StaleRepliesNeverAnswerALaterQuery) {
  ASSERT_HR(S_OK, session.SetTimeout(100));
  std::string text;
  double number = 0;

  // A reply that came after its query had given up.
  EXPECT_HR(visa::kErrorTimeout, session.QueryStringNoPoll("SLOW?", &text, kKeepTimeout));
  instrument.Send("LATE\n");
  ASSERT_TRUE(instrument.WaitUntilDelivered());
  EXPECT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &text, kKeepTimeout));
  EXPECT_EQ("Quvelle,Q1,0,1.0", text);

  // The unread rest of a reply.
  EXPECT_HR(S_OK, session.QueryNumberNoPoll("TRIPLE?", &number, false, kKeepTimeout));
  EXPECT_EQ(1, number);
  EXPECT_HR(S_OK, session.QueryNumberNoPoll("NUM?", &number, true, kKeepTimeout));
  EXPECT_DOUBLE_EQ(1.2345, number);

  // A reply scanned only in part, and one never read at all.
  int32_t first = 0;
  EXPECT_HR(S_OK, session.PrintfNoPoll("TRIPLE?\n"));
  EXPECT_HR(MoreDataStatus, session.ScanfNoPoll("%d", &first));
  EXPECT_HR(S_OK, session.PrintfNoPoll("TRIPLE?\n"));
  const std::string sent = "SLOW?\n*IDN?;*IDN?\n*IDN?\nTRIPLE?\nNUM?\nTRIPLE?\nTRIPLE?\n";
  EXPECT_EQ(sent, instrument.WaitForReceived(sent.size()));
  ASSERT_TRUE(instrument.WaitUntilDelivered());
  EXPECT_HR(S_OK, session.QueryfNoPoll("NUM?", "%lf", &number));
  EXPECT_DOUBLE_EQ(1.2345, number);
}

// A list read of zero elements reads nothing of its reply: the reply is owed and the next query drops it.
TEST_F(ExchangeTest, ListOfZeroElementsOwesItsReply) {
  LONG count = -1;
  double values[1] = {};
  EXPECT_HR(S_OK, session.QueryListNoPoll("TRIPLE?", values, 0, &count, ",", kKeepTimeout));
  EXPECT_EQ(0, count);
  std::string text;
  EXPECT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &text, kKeepTimeout));
  EXPECT_EQ("Quvelle,Q1,0,1.0", text);
  EXPECT_EQ("TRIPLE?\n*IDN?;*IDN?\n*IDN?\n", instrument.WaitForReceived(0, 0ms));
}

// A marker whose reply did not come in time is told from the next one's, which has a shape of its own:
// when it comes late, with a stale identity before it, neither becomes the query's value.
TEST_F(ExchangeTest, LateMarkerReplyIsToldFromTheNextMarkersReply) {
  const std::string identity = "Quvelle,Q1,0,1.0";
  instrument.SetReply("*IDN?;*IDN?", "");
  ASSERT_HR(S_OK, session.SetTimeout(100));
  std::string text;
  EXPECT_HR(visa::kErrorTimeout, session.QueryStringNoPoll("SLOW?", &text, kKeepTimeout));
  EXPECT_HR(kIoTimeout, session.QueryStringNoPoll("*IDN?", &text, kKeepTimeout));
  EXPECT_NE(std::string::npos, TakeError().description.find("could not get back in step"));
  instrument.Send(identity + "\n" + identity + ";" + identity + "\n");
  ASSERT_TRUE(instrument.WaitUntilDelivered());
  EXPECT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &text, HangBound(100ms).count()));
  EXPECT_EQ(identity, text);
  EXPECT_EQ("SLOW?\n*IDN?;*IDN?\n*IDN?;*IDN?;*STB?\n*IDN?\n", NextReceived(0));
}

// Markers the instrument lost leave nothing behind: once it answers the last one, the session is back in
// step, and the next exchange starts the row again.
TEST_F(ExchangeTest, LostMarkerRepliesLeaveNothingBehind) {
  ASSERT_HR(S_OK, session.SetTimeout(100));
  std::string text;
  EXPECT_HR(visa::kErrorTimeout, session.QueryStringNoPoll("SLOW?", &text, kKeepTimeout));
  instrument.SetReply("*IDN?;*IDN?", "");
  instrument.SetReply("*IDN?;*IDN?;*STB?", "");
  for (int call = 0; call < 3; ++call) {
    EXPECT_HR(kIoTimeout, session.QueryStringNoPoll("*IDN?", &text, kKeepTimeout));
    const std::string description = TakeError().description;
    EXPECT_NE(std::string::npos, description.find("No reply came within the call's timeout of 100 ms to the marker"))
        << description;
    EXPECT_NE(std::string::npos, description.find("could not get back in step"));
  }
  instrument.SetReply("*IDN?;*IDN?;*STB?;*STB?", "Quvelle,Q1,0,1.0;Quvelle,Q1,0,1.0;+0;+0\n");
  EXPECT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &text, HangBound(100ms).count()));
  EXPECT_EQ("Quvelle,Q1,0,1.0", text);
  EXPECT_EQ("SLOW?\n*IDN?;*IDN?\n*IDN?;*IDN?;*STB?\n*IDN?;*IDN?;*IDN?\n*IDN?;*IDN?;*STB?;*STB?\n*IDN?\n",
            NextReceived(0));
  instrument.SetReply("*IDN?;*IDN?", "Quvelle,Q1,0,1.0;Quvelle,Q1,0,1.0\n");
  EXPECT_HR(visa::kErrorTimeout, session.QueryStringNoPoll("SLOW?", &text, kKeepTimeout));
  EXPECT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &text, HangBound(100ms).count()));
  EXPECT_EQ("SLOW?\n*IDN?;*IDN?\n*IDN?\n", NextReceived(0));
}

// A meter whose identity differs from the one it gave when the session opened never answers a marker as
// one: every call that must get back in step fails, its command not sent, and says that replies came.
TEST_F(ExchangeTest, IdentityThatChangesNeverGetsBackInStep) {
  std::string text;
  ASSERT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &text, kKeepTimeout));
  instrument.SetReply("*IDN?;*IDN?", "Quvelle,Q1,1,1.0;Quvelle,Q1,1,1.0\n");
  instrument.SetReply("*IDN?;*IDN?;*STB?", "Quvelle,Q1,2,1.0;Quvelle,Q1,2,1.0;0\n");
  ASSERT_HR(S_OK, session.SetTimeout(100));
  EXPECT_HR(visa::kErrorTimeout, session.QueryStringNoPoll("SLOW?", &text, kKeepTimeout));
  for (int call = 0; call < 2; ++call) {
    EXPECT_HR(kIoTimeout, session.QueryStringNoPoll("*IDN?", &text, kKeepTimeout));
    const std::string description = TakeError().description;
    EXPECT_NE(std::string::npos, description.find("Replies came within the call's timeout of 100 ms, but none ended "
                                                  "with the reply to the marker"))
        << description;
    EXPECT_NE(std::string::npos, description.find("could not get back in step"));
  }
  EXPECT_EQ("*IDN?\nSLOW?\n*IDN?;*IDN?\n*IDN?;*IDN?;*STB?\n", NextReceived(0));
}

// A call that could not get back in step leaves its marker's reply to come, and what is owed before it is
// no longer known (a direct query's reply that had arrived was dropped as stale): a direct read drops
// everything up to that marker's reply, takes no stale reply, and the session is in step again.
TEST_F(ExchangeTest, DirectReadAfterAFailedExchangeTakesNothingBeforeTheMarkersReply) {
  const std::string identity = "Quvelle,Q1,0,1.0";
  std::string text;
  ASSERT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &text, kKeepTimeout));
  instrument.SetReply("DIR?", "+100\n");
  instrument.SetReply("*IDN?;*IDN?", "");
  ASSERT_HR(S_OK, session.SetTimeout(100));
  IVisaComDirectIo* direct = session.GetDirectIo();
  ASSERT_HR(S_OK, direct->WriteString(CComBSTR(std::string_view("DIR?\n")).m_str));
  NextReceived(std::string("*IDN?\nDIR?\n").size());
  ASSERT_TRUE(instrument.WaitUntilDelivered());
  EXPECT_HR(kIoTimeout, session.QueryStringNoPoll("NUM?", &text, kKeepTimeout));
  instrument.Send(identity + ";" + identity + "\n");
  ASSERT_TRUE(instrument.WaitUntilDelivered());
  CComBSTR reply;
  EXPECT_HR(visa::kErrorTimeout, direct->ReadString(&reply)) << reply.ToAnsi();
  // The read that timed out may still get a reply: the next write gets back in step.
  instrument.SetReply("*IDN?;*IDN?", identity + ";" + identity + "\n");
  ASSERT_HR(S_OK, direct->WriteString(CComBSTR(std::string_view("DIR?\n")).m_str));
  EXPECT_HR(S_OK, direct->ReadString(&reply));
  EXPECT_EQ("+100\n", reply.ToAnsi());
  EXPECT_EQ("*IDN?;*IDN?\n*IDN?;*IDN?\nDIR?\n", NextReceived(0));
}

// A line the instrument sent unasked after the reply, which waits in the socket, not in VISA-COM's
// read-ahead: it is dropped before the next command, without a marker.
TEST_F(ExchangeTest, UnaskedLineThatHasArrivedIsDroppedBeforeTheNextCommand) {
  std::string text;
  EXPECT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &text, kKeepTimeout));
  instrument.Send("UNASKED\n");
  ASSERT_TRUE(instrument.WaitUntilDelivered());
  double number = 0;
  EXPECT_HR(S_OK, session.QueryNumberNoPoll("NUM?", &number, true, kKeepTimeout));
  EXPECT_DOUBLE_EQ(1.2345, number);
  EXPECT_EQ("*IDN?\nNUM?\n", instrument.WaitForReceived(0, 0ms));
}

// A write that its timeout cut after some of its bytes went out is the session's own, as VISA-COM counts
// it: the next command needs no marker to get back in step.
TEST_F(ExchangeTest, WriteCutByItsTimeoutOwesNoMarker) {
  const std::string command(32 << 20, 'x');  // more than the connection's buffers hold
  ASSERT_HR(S_OK, session.SetBufferSize(kWriteBuffer, static_cast<LONG>(command.size())));
  instrument.SetStalled(true);
  EXPECT_HR(visa::kErrorTimeout, session.WriteStringNoPoll(command, true, 200));
  TakeError();
  instrument.SetStalled(false);
  const std::string sent = instrument.WaitForReceived(1, HangBound(100ms));
  ASSERT_GT(sent.size(), 0u);
  ASSERT_LT(sent.size(), command.size());
  double number = 0;
  session.QueryNumberNoPoll("NUM?", &number, true, 300);  // glued to the cut command, it gets no reply
  TakeError();
  EXPECT_EQ(std::string::npos, instrument.WaitForReceived(sent.size() + 5, HangBound(100ms)).find("*IDN?"));
}

TEST_F(ExchangeTest, DeviceClearDropsWhatTheSessionHasBuffered) {
  double number = 0;
  EXPECT_HR(S_OK, session.QueryNumberNoPoll("TRIPLE?", &number, false, kKeepTimeout));
  EXPECT_EQ(1, number);
  EXPECT_HR(S_OK, session.Clear());
  std::string text;
  EXPECT_HR(visa::kErrorTimeout, session.ReadStringNoPoll(&text, 100));  // not ",2,3"
  EXPECT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &text, kKeepTimeout));
  EXPECT_EQ("Quvelle,Q1,0,1.0", text);
}

// A reply of digits that never ends, sent as fast as it is read: every operation ends at its timeout (the
// session's 300 ms, or the call's own), however many device reads the reply takes, or earlier at the read
// limit when the digits come fast enough.
class EndlessReplyTest : public ExchangeTest {
 protected:
  static constexpr auto kTimeout = 300ms;
  static constexpr auto kDrainTime = 2000ms;

  void SetUp() override {
    ExchangeTest::SetUp();
    ASSERT_HR(S_OK, session.SetTimeout(kTimeout.count()));
    instrument.SetEndlessReply("ENDLESS?");
  }
  HRESULT Send(const char* command) { return session.WriteStringNoPoll(command, true, kKeepTimeout); }
  // Runs the operation and expects the timeout status, not before the timeout, or the read limit (a hang
  // bound after the timeout).
  void ExpectEndInTime(const std::function<HRESULT()>& operation) {
    HRESULT hr = S_OK;
    const auto waited = TimeOf([&] { hr = operation(); });
    const std::string description = TakeError().description;
    if (hr == kIoError || hr == E_OUTOFMEMORY) {  // the engine's token reader has no message table
      EXPECT_NE(std::string::npos, description.find("read limit of 67108864 bytes")) << description;
    } else {
      EXPECT_HR(visa::kErrorTimeout, hr);
      EXPECT_NE(std::string::npos, description.find("timed out")) << description;
      EXPECT_GE(waited, kTimeout - 10ms);
    }
    EXPECT_LT(waited, HangBound(kTimeout));
  }
};

TEST_F(EndlessReplyTest, EndsEachOperationAtItsTimeoutAndTheNextQueryWorks) {
  std::string text;
  double number = 0;
  int32_t integer = 0;
  SAFEARRAY* bytes = nullptr;
  const struct {
    const char* name;
    std::function<HRESULT()> run;
  } cases[] = {
      {"string query", [&] { return session.QueryStringNoPoll("ENDLESS?", &text, kKeepTimeout); }},
      {"string query, own timeout",
       [&] {
         session.SetTimeout(2000);
         const HRESULT hr = session.QueryString("ENDLESS?", &text, kTimeout.count());
         session.SetTimeout(kTimeout.count());
         return hr;
       }},
      {"number query", [&] { return session.QueryNumberNoPoll("ENDLESS?", &number, true, kKeepTimeout); }},
      {"formatted query", [&] { return session.QueryfNoPoll("ENDLESS?", "%d%*t", &integer); }},
      {"formatted text query", [&] { return session.QueryfNoPoll("ENDLESS?", "%$Ct", &text); }},
      {"string read",
       [&] {
         Send("ENDLESS?");
         return session.ReadStringNoPoll(&text, kKeepTimeout);
       }},
      {"number read",
       [&] {
         Send("ENDLESS?");
         return session.ReadNumberNoPoll(&number, true, kKeepTimeout);
       }},
      {"direct read",
       [&] {
         Send("ENDLESS?");
         return session.GetDirectIo()->ReadBytes(&bytes);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectEndInTime(c.run);
    // The digits already on their way (megabytes, in the sockets' buffers) are drained, not read as the
    // reply; the next query has time enough for them even on a slow machine.
    instrument.StopEndlessReply();
    instrument.SetEndlessReply("ENDLESS?");
    EXPECT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &text, kDrainTime.count()));
    EXPECT_EQ("Quvelle,Q1,0,1.0", text);
  }
  EXPECT_EQ(nullptr, bytes);
}

// Stale digits that still come when the next query starts: the query cannot get back in step before its
// deadline, since the instrument answers the marker only after them, and fails without sending its command
// rather than read them as its reply. The next query, once the digits end, gets back in step.
TEST_F(EndlessReplyTest, StaleInputThatKeepsComingEndsTheNextQueryBeforeItsCommand) {
  std::string text;
  ExpectEndInTime([&] { return session.QueryStringNoPoll("ENDLESS?", &text, kKeepTimeout); });
  HRESULT hr = S_OK;
  const auto waited = TimeOf([&] { hr = session.QueryStringNoPoll("*IDN?", &text, kKeepTimeout); });
  EXPECT_HR(kIoTimeout, hr);
  EXPECT_NE(std::string::npos, TakeError().description.find("could not get back in step"));
  EXPECT_LT(waited, HangBound(kTimeout));
  instrument.StopEndlessReply();
  EXPECT_EQ("ENDLESS?\n*IDN?;*IDN?\n", instrument.WaitForReceived(0, 0ms));
  EXPECT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &text, kDrainTime.count()));
  EXPECT_EQ("Quvelle,Q1,0,1.0", text);
}

// The two read-ahead buffers under a session: the instrument buffer (here of every size from one byte up)
// splits a reply anywhere, and VISA-COM keeps the line that came along with it, which nobody asked for.
// Neither changes a reply, and the line kept is dropped before the next command. A separator that ends a
// reply promises no element.
TEST_F(ExchangeTest, RepliesReadTheSameThroughBothReadAheadBuffersAtEverySize) {
  instrument.SetReply("TWO?", "12.5, -7 ,3e2\nSTRAY\n");
  instrument.SetReply("ENDS?", "12.5,-7,3e2,\n");
  for (const char* query : {"TWO?", "ENDS?"}) {
    for (LONG size = 1; size <= 24; ++size) {
      SCOPED_TRACE(std::string(query) + " " + std::to_string(size));
      ASSERT_HR(S_OK, session.SetBufferSize(kReadBuffer, size));
      double values[4] = {};
      LONG count = 0;
      EXPECT_HR(S_OK, session.QueryListNoPoll(query, values, 4, &count, ",", kKeepTimeout));
      ASSERT_EQ(3, count);
      EXPECT_DOUBLE_EQ(12.5, values[0]);
      EXPECT_DOUBLE_EQ(-7, values[1]);
      EXPECT_DOUBLE_EQ(300, values[2]);
      SAFEARRAY* array = nullptr;
      EXPECT_HR(S_OK, session.QueryListNoPoll(query, &array, kListR8, ",", kKeepTimeout));
      EXPECT_EQ(3u, array ? SafeArrayElementCount(array) : 0u);
      SafeArrayDestroy(array);
      CComBSTR words[4];
      EXPECT_HR(S_OK, session.QueryListNoPoll(query, words, 4, &count, ",", kKeepTimeout));
      EXPECT_EQ(3, count);
      std::string text;
      EXPECT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &text, kKeepTimeout));
      EXPECT_EQ("Quvelle,Q1,0,1.0", text);
    }
  }
  EXPECT_EQ(std::string::npos, instrument.WaitForReceived(0, 0ms).find("*IDN?;*IDN?"));  // nothing was owed
}

// A list that fills its chunk exactly ends with the reply; one element more continues in the same reply.
TEST_F(ExchangeTest, ListReadsFollowTheReplyNotTheChunk) {
  // A read that waited for more of the reply would end at this timeout, far beyond the bound.
  ASSERT_HR(S_OK, session.SetTimeout(HangBound(kNoWaitHangBound).count()));
  const struct {
    LONG eType;
    LONG count;
  } cases[] = {{kListR8, 512}, {kListR8, 513}, {kListBstr, 1024}, {kListUi1, 4097}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.eType) + ": " + std::to_string(c.count));
    std::string reply;
    for (LONG i = 0; i < c.count; ++i) reply += (i ? "," : "") + std::to_string(i % 200);
    instrument.SetReply("LIST?", reply + "\n");
    SAFEARRAY* array = nullptr;
    HRESULT hr = E_FAIL;
    const auto waited = TimeOf([&] { hr = session.QueryListNoPoll("LIST?", &array, c.eType, ",", kKeepTimeout); });
    EXPECT_HR(S_OK, hr);
    EXPECT_LT(waited, kNoWaitHangBound);
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(static_cast<ULONG>(c.count), SafeArrayElementCount(array));
    SafeArrayDestroy(array);
  }
}

TEST_F(ExchangeTest, PolledFormsPollExactlyOnceAndNoPollFormsNever) {
  double number = 0;
  int32_t integer = 0;
  std::string text;
  double list[4] = {};
  LONG count = 0;
  BYTE bytes[4] = {};
  SAFEARRAY* read = nullptr;
  CComBSTR wide;
  const std::string command = "*CLS\n";
  SAFEARRAY* written = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(command.size()));
  std::memcpy(written->pvData, command.data(), command.size());
  // A low-level read takes the first bytes of the identity reply.
  const auto afterQuery = [&](const std::function<HRESULT()>& lowLevelRead) {
    const HRESULT hr = session.WriteStringNoPoll("*IDN?", true, kKeepTimeout);
    return FAILED(hr) ? hr : lowLevelRead();
  };
  const struct {
    const char* name;
    int polls;
    std::function<HRESULT()> run;
  } cases[] = {
      {"WriteString", 1, [&] { return session.WriteString("*CLS", true, kKeepTimeout); }},
      {"WriteStringNoPoll", 0, [&] { return session.WriteStringNoPoll("*CLS", true, kKeepTimeout); }},
      {"WriteNumber", 1, [&] { return session.WriteNumber("VOLT ", 5, true, kKeepTimeout); }},
      {"Printf", 1, [&] { return session.Printf("*CLS"); }},
      {"PrintfNoPoll", 0, [&] { return session.PrintfNoPoll("*CLS\n"); }},
      {"Queryf", 1, [&] { return session.Queryf("NUM?", "%lf", &number); }},
      {"QueryfNoPoll", 0, [&] { return session.QueryfNoPoll("NUM?", "%lf", &number); }},
      {"Scanf", 1,
       [&] {
         session.PrintfNoPoll("NUM?\n");
         return session.Scanf("%d", &integer);
       }},
      {"QueryString", 1, [&] { return session.QueryString("*IDN?", &text, kKeepTimeout); }},
      {"QueryStringNoPoll", 0, [&] { return session.QueryStringNoPoll("*IDN?", &text, kKeepTimeout); }},
      {"QueryNumber to the end", 1, [&] { return session.QueryNumber("NUM?", &number, true, kKeepTimeout); }},
      {"QueryNumber not to the end", 0, [&] { return session.QueryNumber("TRIPLE?", &number, false, kKeepTimeout); }},
      {"QueryList", 1, [&] { return session.QueryList("TRIPLE?", list, 4, &count, ",", kKeepTimeout); }},
      {"LowLevelWrite", 1, [&] { return session.LowLevelWriteString(std::string("*CLS\n"), nullptr, kKeepTimeout); }},
      {"LowLevelWriteString of a BSTR", 1,
       [&] { return session.LowLevelWriteString(CComBSTR(std::string_view(command)), &count, kKeepTimeout); }},
      {"LowLevelWrite of bytes", 1,
       [&] {
         return session.LowLevelWrite(reinterpret_cast<const BYTE*>(command.data()), static_cast<LONG>(command.size()),
                                      &count, kKeepTimeout);
       }},
      {"LowLevelWrite of an array", 1,
       [&] { return session.LowLevelWrite(written, static_cast<LONG>(command.size()), &count, kKeepTimeout); }},
      {"LowLevelRead into bytes", 1,
       [&] { return afterQuery([&] { return session.LowLevelRead(bytes, 4, &count, kKeepTimeout); }); }},
      {"LowLevelRead into an array", 1,
       [&] { return afterQuery([&] { return session.LowLevelRead(&read, 4, kKeepTimeout); }); }},
      {"LowLevelReadString into text", 1,
       [&] { return afterQuery([&] { return session.LowLevelReadString(&text, 4, kKeepTimeout); }); }},
      {"LowLevelReadString into a BSTR", 1,
       [&] { return afterQuery([&] { return session.LowLevelReadString(&wide, 4, kKeepTimeout); }); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    poller.polls = 0;
    const HRESULT hr = c.run();
    EXPECT_EQ(c.polls, poller.polls);
    if (c.polls)
      EXPECT_HR(CountingPoller::kPollStatus, hr);
    else
      EXPECT_TRUE(SUCCEEDED(hr) && hr != CountingPoller::kPollStatus) << std::hex << hr;
  }
  if (read) SafeArrayDestroy(read);
  SafeArrayDestroy(written);
}

TEST_F(ExchangeTest, TerminatorsOutliveCloseAndApplyToTheNextOpen) {
  EXPECT_EQ("\n", session.GetReadTerminator());
  EXPECT_EQ("\n", session.GetWriteTerminator());
  ASSERT_EQ(S_OK, session.SetReadTerminator("\r\n"));
  ASSERT_EQ(S_OK, session.SetWriteTerminator("\r\n"));
  ASSERT_EQ(S_OK, session.Close());
  EXPECT_EQ("\r\n", session.GetReadTerminator());
  EXPECT_EQ("\r\n", session.GetWriteTerminator());

  ASSERT_EQ(S_OK, OpenSession(instrument.ResourceName()));
  instrument.SetReply("MODEL?\r", "Q1\r\n");
  std::string model;
  EXPECT_EQ(S_OK, session.QueryStringNoPoll("MODEL?", &model, kKeepTimeout));
  EXPECT_EQ("Q1", model);
}

}  // namespace
