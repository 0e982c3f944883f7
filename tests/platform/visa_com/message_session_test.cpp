/*
 * Tests a message session against a peer that plays the instrument at the other end of a loopback
 * connection. Most tests follow one path: the peer sends bytes or cuts the connection, the session
 * reads or writes, and the status, the bytes and the error text are compared. Bytes received but
 * not yet asked for stay in the session between reads, so the order of sends, reads and clears
 * matters. Time limits are checked from both sides, with a least wait and a bound beyond which the
 * call counts as hung.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>
#include <tuple>
#include <vector>

#include "session_fixture.h"

namespace {

using support::PrintTo;  // the table cases print as their names

// This and kMaxCount are successes that differ from S_OK: they tell which condition ended a read.
const Status kTermChar{visa::kSuccessTermChar};
const Status kMaxCount{visa::kSuccessMaxCount};

using namespace std::literals;

struct ReadCase {
  const char* label;
  std::string_view reply;
  bool termChar;
  LONG count;
  std::string_view first;
  HRESULT firstStatus;
  std::string_view second;  // what the next read of 100 bytes returns; empty: nothing is left
  HRESULT secondStatus;
};

// The termination character wins when both conditions are met at once: "ABC\n" with a count of 4
// gives kSuccessTermChar. With a count of 3 the same reply gives "ABC" and kSuccessMaxCount, and
// the "\n" is left for the next read. A count of 0 takes nothing and still reports the count as
// reached. The binary case needs the sv suffix, because a plain literal would end at its leading
// zero byte.
constexpr ReadCase kReads[] = {
    {"CountReachedWithMorePending", "ABCDEF\n", true, 3, "ABC", visa::kSuccessMaxCount, "DEF\n",
     visa::kSuccessTermChar},
    {"TermCharBeforeCount", "ABC\nDEF\n", true, 100, "ABC\n", visa::kSuccessTermChar, "DEF\n", visa::kSuccessTermChar},
    {"TermCharExactlyFillsCount", "ABC\n", true, 4, "ABC\n", visa::kSuccessTermChar, "", S_OK},
    {"CountEndsJustBeforeTermChar", "ABC\n", true, 3, "ABC", visa::kSuccessMaxCount, "\n", visa::kSuccessTermChar},
    {"TermCharDisabledReadsToCount", "AB\nCD", false, 5, "AB\nCD", visa::kSuccessMaxCount, "", S_OK},
    {"ZeroCount", "A\n", true, 0, "", visa::kSuccessMaxCount, "A\n", visa::kSuccessTermChar},
    {"BinaryBytes", "\x00\xFF\x7F\n"sv, true, 100, "\x00\xFF\x7F\n"sv, visa::kSuccessTermChar, "", S_OK},
};

// The two ways to read: IMessage's array, and IMessageBytes into the caller's memory.
enum class ReadRoad { Array, Bytes };

class ReadStatuses : public SessionTest, public ::testing::WithParamInterface<std::tuple<ReadCase, ReadRoad>> {
 protected:
  // Both roads must give the same results for the same table row, so the tests go through this one
  // switch. Read waits by the session's timeout setting, while ReadBytes is handed its timeout
  // with the call.
  ReadResult ReadOn(ReadRoad road, LONG count) {
    return road == ReadRoad::Array ? Read(count) : ReadBytes(count, kTimeoutMs);
  }
};

TEST_P(ReadStatuses, EndAtTermCharOrCountAndKeepTheRest) {
  const auto& [c, road] = GetParam();
  EnableTermChar(c.termChar);
  peer_.Send(c.reply);
  const ReadResult first = ReadOn(road, c.count);
  EXPECT_EQ(first.status, Status{c.firstStatus});
  EXPECT_EQ(first.bytes, c.first);
  // Nothing is left in this case, and another read would only wait until it timed out.
  if (c.second.empty()) return;
  const ReadResult second = ReadOn(road, 100);
  EXPECT_EQ(second.status, Status{c.secondStatus});
  EXPECT_EQ(second.bytes, c.second);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadStatuses,
                         ::testing::Combine(::testing::ValuesIn(kReads),
                                            ::testing::Values(ReadRoad::Array, ReadRoad::Bytes)),
                         [](const auto& info) {
                           // The road is part of the name because test names must be unique: each
                           // row runs twice, as in ZeroCountArray and ZeroCountBytes. The 7 rows
                           // make 14 tests.
                           return std::string(std::get<0>(info.param).label) +
                                  (std::get<1>(info.param) == ReadRoad::Array ? "Array" : "Bytes");
                         });

// A read's own timeout bounds its wait on the socket, whatever the transfer before it left set there; the
// session's timeout setting stays as it was.
struct TransferTimeoutCase {
  const char* label;
  LONG before;         // the timeout of a transfer made first; kNone: none
  bool beforeAnswered;  // that transfer finds its reply, else it times out
  LONG timeout;         // of the read whose reply never comes
  // In milliseconds. A read that returns sooner gave up before its deadline, which matters most
  // when an earlier transfer had a shorter timeout.
  LONG leastWait;
  // In milliseconds, exclusive. It leaves room above the timeout for a slow machine but still
  // catches a read that waits by the wrong timeout.
  LONG hangBound;
};

// Cannot be confused with a real timeout, since the session refuses -2 as an invalid argument.
constexpr LONG kNone = -2;

// The rows pair a first transfer with a second of a different length, so a limit left over on the
// socket shows up. After a transfer of 5000 a read of 100 would hang too long, and after one of 30
// a read of 300 would return before its least wait.
const TransferTimeoutCase kTransferTimeouts[] = {
    {"Immediate", kNone, false, 0, 0, kNoWaitHangBound.count()},
    {"Short", kNone, false, 100, 100, HangBound(100)},
    {"ShorterThanTheLastOne", 5000, true, 100, 100, HangBound(100)},
    {"ShortAfterNoLimit", visa::kTimeoutInfinite, true, 100, 100, HangBound(100)},
    {"ImmediateAfterALongOne", 5000, true, 0, 0, kNoWaitHangBound.count()},
    {"LongerThanTheLastOneThatTimedOut", 30, false, 300, 300, HangBound(300)},
};

class TransferTimeouts : public SessionTest, public ::testing::WithParamInterface<TransferTimeoutCase> {};

TEST_P(TransferTimeouts, EndTheReadByItsDeadline) {
  const TransferTimeoutCase& c = GetParam();
  EnableTermChar(true);
  if (c.before != kNone) {
    if (c.beforeAnswered) peer_.Send("1\n");
    // This timeout belongs to the one transfer. Depending on the row, the reply is already on its
    // way or the read runs out of time, which leaves different states behind for the measured
    // read.
    const ReadResult before = ReadBytes(100, c.before);
    EXPECT_EQ(before.status, c.beforeAnswered ? kTermChar : Status{visa::kErrorTimeout});
  }
  // The clock starts after the first transfer, so its wait is not counted.
  const auto start = std::chrono::steady_clock::now();
  const ReadResult timedOut = ReadBytes(100, c.timeout);
  const int64_t elapsed = ElapsedMs(start);
  EXPECT_EQ(timedOut.status, Status{visa::kErrorTimeout});
  EXPECT_GE(elapsed, c.leastWait);
  EXPECT_LT(elapsed, c.hangBound);
  EXPECT_NE(errorText_.find("timed out"), std::string::npos) << errorText_;
  // Reading with a timeout of its own must not write that value into the session's setting.
  LONG setting = 0;
  EXPECT_EQ(Status{message_->get_Timeout(&setting)}, Status{S_OK});
  EXPECT_EQ(setting, kTimeoutMs);

  peer_.Send("2\n");  // the session still reads what comes
  EXPECT_EQ(ReadBytes(100, kTimeoutMs).bytes, "2\n");
}

INSTANTIATE_TEST_SUITE_P(Table, TransferTimeouts, ::testing::ValuesIn(kTransferTimeouts),
                         [](const auto& info) { return std::string(info.param.label); });

using SessionReads = SessionTest;

TEST_F(SessionReads, SameResultsWhateverTheChunksTheReplyArrivesIn) {
  EnableTermChar(true);
  const std::string reply = "+1.25E+00\nSECOND\n";
  // The reply is 17 bytes long, so the chunks run from single bytes up to the whole reply at once.
  // This moves the arrival boundaries across both newlines and across the point where the first
  // read stops.
  for (size_t chunk = 1; chunk <= reply.size(); ++chunk) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    // Sending runs on its own thread so that the reads can overlap the arrival of the pieces. The
    // thread refers to the loop variable and the reply, and is therefore joined before the
    // iteration ends.
    std::thread sender([&] { peer_.SendInChunks(reply, chunk); });
    // Stops in the middle of the first message: "+1.2" is returned, and "5E+00\n" must come from
    // the next read even if all 17 bytes have already arrived.
    const ReadResult head = Read(4);
    const ReadResult rest = Read(100);
    const ReadResult second = Read(100);
    sender.join();
    EXPECT_EQ(head.status, kMaxCount);
    EXPECT_EQ(head.bytes, "+1.2");
    EXPECT_EQ(rest.status, kTermChar);
    EXPECT_EQ(rest.bytes, "5E+00\n");
    EXPECT_EQ(second.status, kTermChar);
    EXPECT_EQ(second.bytes, "SECOND\n");
  }
}

TEST_F(SessionReads, ReadStringGivesOneCharacterPerByte) {
  EnableTermChar(true);
  peer_.Send("\xB5V\n");
  CComBSTR text;
  EXPECT_EQ(Status{message_->ReadString(100, &text)}, kTermChar);
  // Built from pointer and length, so the whole string is compared. Byte 0xB5 becomes the
  // character U+00B5 and is not taken as part of a UTF-8 sequence.
  EXPECT_EQ(std::u16string(text.m_str, text.Length()), u"\u00B5V\n");
}

TEST_F(SessionReads, TimeoutIsBoundedAndDropsTheUnfinishedMessage) {
  EnableTermChar(true);
  constexpr LONG kTimeout = 200;
  ASSERT_EQ(Status{message_->put_Timeout(kTimeout)}, Status{S_OK});
  // No termination character follows, so the read receives two bytes and then waits out its
  // timeout.
  peer_.Send("12");
  const auto start = std::chrono::steady_clock::now();
  const ReadResult timedOut = Read(100);
  const int64_t elapsed = ElapsedMs(start);
  EXPECT_EQ(timedOut.status, Status{visa::kErrorTimeout});
  EXPECT_GE(elapsed, kTimeout);
  EXPECT_LT(elapsed, HangBound(kTimeout));
  EXPECT_NE(errorText_.find(Peer()), std::string::npos) << errorText_;
  EXPECT_NE(errorText_.find("timed out"), std::string::npos) << errorText_;
  // Asking for the last status succeeds itself, yet it reports the failure of the read before it.
  HRESULT last = S_OK;
  EXPECT_EQ(Status{message_->get_LastStatus(&last)}, Status{S_OK});
  EXPECT_EQ(Status{last}, Status{visa::kErrorTimeout});

  // The "12" from the failed read is gone: the next read gives "3\n" and not "123\n".
  peer_.Send("3\n");
  const ReadResult next = Read(100);
  EXPECT_EQ(next.status, kTermChar);
  EXPECT_EQ(next.bytes, "3\n");
}

// IMessageBytes's read tells how many bytes of a message that did not end in time it took: its rest still
// comes, for the caller to drop.
TEST_F(SessionReads, ReadBytesTimeoutCountsTheBytesOfTheUnfinishedMessage) {
  EnableTermChar(true);
  CComPtr<IMessageBytes> bytes;
  ASSERT_EQ(Status{message_.QueryInterface(&bytes)}, Status{S_OK});
  peer_.Send("12");
  BYTE into[100] = {};
  LONG got = -1;
  // The 200 is this call's own timeout. The count and the bytes are delivered even though the call
  // fails.
  EXPECT_EQ(Status{bytes->ReadBytes(100, 200, into, &got)}, Status{visa::kErrorTimeout});
  TakeError();
  EXPECT_EQ(got, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(into), 2), "12");
  // The two bytes were already handed over, so this read must not return them again.
  peer_.Send("3\n");
  EXPECT_EQ(ReadBytes(100, kTimeoutMs).bytes, "3\n");
}

TEST_F(SessionReads, ImmediateTimeoutDoesNotWait) {
  ASSERT_EQ(Status{message_->put_Timeout(visa::kTimeoutImmediate)}, Status{S_OK});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Read(10).status, Status{visa::kErrorTimeout});
  EXPECT_LT(ElapsedMs(start), kNoWaitHangBound.count());  // the default timeout, 2 s, is beyond it
}

TEST_F(SessionReads, ClearDiscardsKeptAndArrivedBytes) {
  EnableTermChar(true);
  peer_.Send("OLD1\nOLD2\n");
  EXPECT_EQ(Read(100).bytes, "OLD1\n");  // "OLD2\n" is kept for the next read
  // Has to drop "OLD2\n" wherever it is by now, in the session or still at the socket.
  EXPECT_EQ(Status{message_->Clear()}, Status{S_OK});
  // Sent only after Clear has returned, otherwise the new reply could be discarded along with the
  // old one.
  peer_.Send("NEW\n");
  const ReadResult next = Read(100);
  EXPECT_EQ(next.status, kTermChar);
  EXPECT_EQ(next.bytes, "NEW\n");
}

// The look a session makes before each command: it tells the bytes a read left over in the session and
// those that arrived at the socket, and the end of the connection, reads nothing, fails for nothing and
// leaves the last status alone.
TEST_F(SessionReads, InputWaitingLooksAtTheSessionThenAtTheSocket) {
  EnableTermChar(true);
  CComPtr<IMessageInput> input;
  ASSERT_EQ(Status{message_.QueryInterface(&input)}, Status{S_OK});
  const auto waiting = [&] {
    VARIANT_BOOL value = 1;  // neither answer
    EXPECT_EQ(Status{input->get_InputWaiting(&value)}, Status{S_OK});
    EXPECT_TRUE(value == VARIANT_TRUE || value == VARIANT_FALSE);
    return value == VARIANT_TRUE;
  };
  // Bytes the peer sent arrive a moment later.
  const auto waitingSoon = [&] {
    // Polls until input shows up or the hang bound has passed, so a slow arrival does not fail the
    // test and a missing one does not block it.
    const auto start = std::chrono::steady_clock::now();
    while (!waiting() && ElapsedMs(start) < kNoWaitHangBound.count()) std::this_thread::yield();
    // Looks once more after the loop, so running out of time gives false here and fails the
    // caller's check.
    return waiting();
  };
  HRESULT last = S_OK;

  EXPECT_FALSE(waiting());
  peer_.Send("A\nB\n");  // one segment: the read that takes "A\n" receives "B\n" too
  EXPECT_EQ(Read(100).bytes, "A\n");
  EXPECT_TRUE(waiting());  // "B\n" is kept in the session
  EXPECT_TRUE(waiting());  // looking took nothing
  EXPECT_EQ(Read(100).bytes, "B\n");
  EXPECT_FALSE(waiting());
  peer_.Send("C\n");  // no read received it
  // These bytes are still at the socket, so the answer can only come from looking there. A single
  // look could be too early.
  EXPECT_TRUE(waitingSoon());
  EXPECT_TRUE(waiting());  // looking took nothing
  EXPECT_EQ(Read(100).bytes, "C\n");
  EXPECT_FALSE(waiting());
  EXPECT_EQ(Status{message_->get_LastStatus(&last)}, Status{S_OK});
  // The status is that of the last read. The successful looks made since then have not replaced it
  // with S_OK.
  EXPECT_EQ(Status{last}, kTermChar);

  EXPECT_EQ(Status{input->get_InputWaiting(nullptr)}, Status{E_POINTER});
  EXPECT_NE(TakeError().description.find("get_InputWaiting"), std::string::npos);

  peer_.Close();
  EXPECT_TRUE(waitingSoon());  // the end of the connection, for the read that follows to report
  EXPECT_EQ(Read(100).status, Status{visa::kErrorConnectionLost});
  // The end of the connection stays visible after a read has reported it, so later looks do not
  // fall back to false.
  EXPECT_TRUE(waiting());
  ASSERT_EQ(Status{message_->Close()}, Status{S_OK});
  EXPECT_TRUE(waiting());  // a closed session cannot tell
}

struct CutCase {
  const char* label;
  // Chooses how the peer ends the connection: with a reset if true, with an ordinary close if
  // false.
  bool abortive;
  const char* reason;
};

// The reset text is taken from strerror because the error message carries the system's own wording
// for it.
const CutCase kCuts[] = {
    {"Closed", false, "the instrument closed the connection"},
    {"Reset", true, std::strerror(ECONNRESET)},
};

class CutConnections : public SessionTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutConnections, MidReadIsAConnectionLostErrorThatStays) {
  const CutCase& c = GetParam();
  EnableTermChar(true);
  // "1.2" has no termination character, so the read is still waiting when the connection ends. The
  // pause gives the read time to take those bytes, which puts the cut in the middle of a message.
  std::thread cutter([&] {
    peer_.Send("1.2");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c.abortive ? peer_.Reset() : peer_.Close();
  });
  const ReadResult cut = Read(100);
  cutter.join();
  EXPECT_EQ(cut.status, Status{visa::kErrorConnectionLost});
  EXPECT_NE(errorText_.find(Peer()), std::string::npos) << errorText_;
  EXPECT_NE(errorText_.find(c.reason), std::string::npos) << errorText_;

  // Emptied so that the reason found below must come from the second read. The session has to
  // remember why the connection ended, since the peer gives no new sign of it.
  errorText_.clear();
  EXPECT_EQ(Read(100).status, Status{visa::kErrorConnectionLost});
  EXPECT_NE(errorText_.find(c.reason), std::string::npos) << errorText_;
  // Starts at -1 so that the 0 has to be written by the failing call.
  LONG sent = -1;
  EXPECT_EQ(Status{message_->WriteString(CComBSTR("*IDN?\n"), &sent)}, Status{visa::kErrorConnectionLost});
  EXPECT_EQ(sent, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, CutConnections, ::testing::ValuesIn(kCuts),
                         [](const auto& info) { return std::string(info.param.label); });

using SessionWrites = SessionTest;

TEST_F(SessionWrites, WriteBytesSendsCountBytesFromTheCallersMemory) {
  CComPtr<IMessageBytes> bytes;
  ASSERT_EQ(Status{message_.QueryInterface(&bytes)}, Status{S_OK});
  const BYTE data[] = {0x00, 0xFF, 0x41, 0x42};
  LONG sent = 0;
  // Only 3 of the 4 bytes may go out. A timeout of 0 is enough here because the socket can take
  // them at once.
  EXPECT_EQ(Status{bytes->WriteBytes(data, 3, 0, &sent)}, Status{S_OK});
  EXPECT_EQ(sent, 3);
  // The length is given because the first byte is zero and would otherwise end the string.
  EXPECT_EQ(peer_.Receive(3), std::string("\x00\xFF\x41", 3));
  EXPECT_EQ(Status{bytes->WriteBytes(data, -1, 0, &sent)}, Status{E_INVALIDARG});
  EXPECT_EQ(Status{bytes->WriteBytes(nullptr, 1, 0, &sent)}, Status{E_POINTER});
  // Negative timeouts other than the infinite one are refused, and the error text quotes the
  // offending value.
  EXPECT_EQ(Status{bytes->WriteBytes(data, 1, -2, &sent)}, Status{E_INVALIDARG});
  EXPECT_NE(TakeError().description.find("-2"), std::string::npos);
  BYTE into[4];
  EXPECT_EQ(Status{bytes->ReadBytes(4, -3, into, &sent)}, Status{E_INVALIDARG});
  EXPECT_EQ(Status{bytes->ReadBytes(4, 0, nullptr, &sent)}, Status{E_POINTER});
}

TEST_F(SessionWrites, WriteStringSendsExactlyItsBytes) {
  LONG sent = 0;
  EXPECT_EQ(Status{message_->WriteString(CComBSTR("MEAS:VOLT:DC?\n"), &sent)}, Status{S_OK});
  EXPECT_EQ(sent, 14);
  EXPECT_EQ(peer_.Receive(14), "MEAS:VOLT:DC?\n");
}

TEST_F(SessionWrites, WriteSendsCountBytesOfTheArray) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 4);
  std::memcpy(array->pvData, "\x00\xFF\x41\x42", 4);
  LONG sent = 0;
  // The count, not the size of the array, decides what is sent: the fourth byte stays behind. A
  // count of 5 goes past the 4 elements and is refused.
  EXPECT_EQ(Status{message_->Write(&array, 3, &sent)}, Status{S_OK});
  EXPECT_EQ(sent, 3);
  EXPECT_EQ(peer_.Receive(3), std::string("\x00\xFF\x41", 3));
  EXPECT_EQ(Status{message_->Write(&array, 5, &sent)}, Status{E_INVALIDARG});
  EXPECT_NE(TakeError().description.find("does not fit"), std::string::npos);
  SafeArrayDestroy(array);
}

// Every write that sent bytes counts, whichever of the three made it; one that sent nothing does not.
TEST_F(SessionWrites, WritesSentCountsEveryWriteThatSentBytes) {
  CComPtr<IMessageInput> input;
  ASSERT_EQ(Status{message_.QueryInterface(&input)}, Status{S_OK});
  CComPtr<IMessageBytes> bytes;
  ASSERT_EQ(Status{message_.QueryInterface(&bytes)}, Status{S_OK});
  const auto writesSent = [&] {
    // Starts at a value the test never reaches, so a getter that writes nothing would be noticed.
    ULONG count = 99;
    EXPECT_EQ(Status{input->get_WritesSent(&count)}, Status{S_OK});
    return count;
  };
  EXPECT_EQ(writesSent(), 0u);
  LONG sent = 0;
  EXPECT_EQ(Status{message_->WriteString(CComBSTR("A\n"), &sent)}, Status{S_OK});
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 2);
  std::memcpy(array->pvData, "B\n", 2);
  EXPECT_EQ(Status{message_->Write(&array, 2, &sent)}, Status{S_OK});
  SafeArrayDestroy(array);
  const BYTE data[] = {'C', '\n'};
  EXPECT_EQ(Status{bytes->WriteBytes(data, 2, 0, &sent)}, Status{S_OK});
  // Writing zero bytes succeeds but does not count, so the total stays at 3 after four calls.
  EXPECT_EQ(Status{bytes->WriteBytes(data, 0, 0, &sent)}, Status{S_OK});
  EXPECT_EQ(writesSent(), 3u);
  EXPECT_EQ(peer_.Receive(6), "A\nB\nC\n");
  EXPECT_EQ(Status{input->get_WritesSent(nullptr)}, Status{E_POINTER});
  EXPECT_NE(TakeError().description.find("get_WritesSent"), std::string::npos);
}

// The most a loopback connection's two ends can buffer: the largest receive and send buffers the system
// grows a socket's buffers to (the third field of each setting).
ULONG SocketBufferCeiling() {
  auto largest = [](const char* path) -> unsigned long long {
    // If a file cannot be opened, the extraction leaves this value at its start of 32 MiB. Two
    // such fallbacks give a ceiling of 64 MiB and a transfer of 129 MiB in the test below.
    unsigned long long least = 0, initial = 0, most = 32ull << 20;
    std::ifstream(path) >> least >> initial >> most;
    return most;
  };
  return static_cast<ULONG>(largest("/proc/sys/net/ipv4/tcp_rmem") + largest("/proc/sys/net/ipv4/tcp_wmem"));
}

TEST_F(SessionWrites, LargeWriteWaitsForTheReaderAndTimesOutWithoutOne) {
  // More than the socket buffers of both ends hold, however far the first write grew them.
  const ULONG size = 2 * SocketBufferCeiling() + (1u << 20);
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, size);
  std::memset(array->pvData, 'x', size);
  ASSERT_EQ(Status{message_->put_Timeout(20000)}, Status{S_OK});  // a hang bound for the whole transfer
  LONG sent = 0;
  std::string received;
  // The array is larger than the buffers can hold, so the write finishes only because this thread
  // keeps taking bytes out at the other end.
  std::thread reader([&] { received = peer_.Receive(size); });
  EXPECT_EQ(Status{message_->Write(&array, size, &sent)}, Status{S_OK});
  reader.join();
  EXPECT_EQ(sent, static_cast<LONG>(size));
  EXPECT_EQ(received.size(), size);

  // What went out before the timeout is counted, as a write that sent bytes, and told in the count.
  CComPtr<IMessageInput> input;
  ASSERT_EQ(Status{message_.QueryInterface(&input)}, Status{S_OK});
  ULONG writesBefore = 0, writesAfter = 0;
  EXPECT_EQ(Status{input->get_WritesSent(&writesBefore)}, Status{S_OK});
  constexpr LONG kTimeout = 200;
  ASSERT_EQ(Status{message_->put_Timeout(kTimeout)}, Status{S_OK});
  const auto start = std::chrono::steady_clock::now();
  // Reset after the complete first write, whose count would otherwise still be there if the
  // failing call wrote none.
  sent = -1;
  // Nobody reads now: the buffers fill up, the write stalls and its timeout ends it.
  EXPECT_EQ(Status{message_->Write(&array, size, &sent)}, Status{visa::kErrorTimeout});
  const int64_t elapsed = ElapsedMs(start);
  EXPECT_GE(elapsed, kTimeout);
  EXPECT_LT(elapsed, HangBound(kTimeout));
  const std::string text = TakeError().description;
  // The text must name the same count that the call returned, so the two are compared through one
  // string.
  EXPECT_NE(text.find(std::to_string(sent) + " of " + std::to_string(size) + " bytes were sent"), std::string::npos)
      << text;
  // Some bytes fitted into the buffers and the rest did not, so the count lies strictly between
  // nothing and everything.
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, static_cast<LONG>(size));
  EXPECT_EQ(Status{input->get_WritesSent(&writesAfter)}, Status{S_OK});
  // A write cut short counts once, like a complete one, because bytes did reach the connection.
  EXPECT_EQ(writesAfter, writesBefore + 1);
  SafeArrayDestroy(array);
}

using SessionSettings = SessionTest;

TEST_F(SessionSettings, TimeoutAcceptsVisaValuesOnly) {
  LONG timeout = 0;
  ASSERT_EQ(Status{message_->put_Timeout(visa::kTimeoutInfinite)}, Status{S_OK});
  EXPECT_EQ(Status{message_->get_Timeout(&timeout)}, Status{S_OK});
  EXPECT_EQ(timeout, visa::kTimeoutInfinite);
  EXPECT_EQ(Status{message_->put_Timeout(-2)}, Status{E_INVALIDARG});
  EXPECT_NE(TakeError().description.find("-2"), std::string::npos);

  // As an attribute, the unsigned 0xFFFFFFFF is infinite too.
  CComVariant value;
  value.vt = VT_UI4;
  value.ulVal = 0xFFFFFFFFu;
  // Moves the setting away from infinite first, so the value read back below can only come from
  // the attribute.
  ASSERT_EQ(Status{message_->put_Timeout(500)}, Status{S_OK});
  EXPECT_EQ(Status{message_->SetAttribute(visa::kAttrTimeoutValue, value)}, Status{S_OK});
  EXPECT_EQ(Status{message_->get_Timeout(&timeout)}, Status{S_OK});
  EXPECT_EQ(timeout, visa::kTimeoutInfinite);
}

TEST_F(SessionSettings, AttributesMirrorTheProperties) {
  // Written as attributes and read back as properties, so both must work on the same setting. The
  // termination character starts at 0 below and the flag at false, which keeps an unwritten result
  // from passing.
  ASSERT_EQ(Status{message_->SetAttribute(visa::kAttrTermCharEnabled, CComVariant(LONG{1}))}, Status{S_OK});
  ASSERT_EQ(Status{message_->SetAttribute(visa::kAttrTermChar, CComVariant(LONG{'\r'}))}, Status{S_OK});
  VARIANT_BOOL enabled = VARIANT_FALSE;
  BYTE termChar = 0;
  EXPECT_EQ(Status{message_->get_TerminationCharacterEnabled(&enabled)}, Status{S_OK});
  EXPECT_EQ(enabled, VARIANT_TRUE);
  EXPECT_EQ(Status{message_->get_TerminationCharacter(&termChar)}, Status{S_OK});
  EXPECT_EQ(termChar, '\r');

  CComVariant value;
  EXPECT_EQ(Status{message_->GetAttribute(visa::kAttrResourceClass, &value)}, Status{S_OK});
  EXPECT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(BstrToAnsi(value.bstrVal), "SOCKET");

  struct Refusal {
    LONG attribute;
    CComVariant value;
    HRESULT status;
  };
  // Three kinds of refusal are told apart: an attribute that may not be written, one this session
  // does not have, and a known one given a value it cannot take. A termination character of 256
  // does not fit into a byte.
  const Refusal refusals[] = {
      {visa::kAttrResourceName, CComVariant(std::string_view("x")), visa::kErrorAttributeReadOnly},
      {0x3FFF0021, CComVariant(LONG{9600}), visa::kErrorAttributeNotSupported},
      {visa::kAttrTermChar, CComVariant(LONG{256}), visa::kErrorAttributeStateNotSupported},
      {visa::kAttrIoProtocol, CComVariant(visa::kProtocol4882Strings), visa::kErrorAttributeStateNotSupported},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.attribute);
    EXPECT_EQ(Status{message_->SetAttribute(refusal.attribute, refusal.value)}, Status{refusal.status});
    // A refusal must come with an error text. Taking it in each round keeps one row's text from
    // standing in for the next.
    EXPECT_FALSE(TakeError().description.empty());
  }
}

TEST_F(SessionSettings, UnsupportedOperationsAndClosedSessionsSayWhy) {
  SHORT statusByte = 0;
  EXPECT_EQ(Status{message_->ReadSTB(&statusByte)}, Status{visa::kErrorOperationNotSupported});
  EXPECT_NE(TakeError().description.find("status byte is not available"), std::string::npos);
  EXPECT_EQ(Status{message_->LockRsrc(visa::kExclusiveLock, 0, nullptr, nullptr)},
            Status{visa::kErrorOperationNotSupported});
  EXPECT_NE(TakeError().description.find("locking"), std::string::npos);

  EXPECT_EQ(Status{message_->Close()}, Status{S_OK});
  // A session closed by its own side reports an invalid object, unlike one whose peer hung up,
  // which reports a lost connection.
  EXPECT_EQ(Read(10).status, Status{visa::kErrorInvalidObject});
  EXPECT_NE(errorText_.find("closed"), std::string::npos) << errorText_;
}

}  // namespace
