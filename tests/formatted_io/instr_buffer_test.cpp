// CInstrBuffer over a scripted device: message framing, terminator handling, push-back, raw reads,
// write blocks, flushes and sizes.
#include "formatted_io/instr_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "comrt/variant.h"
#include "fakes/recording_error_reporter.h"
#include "fakes/scripted_low_level_io.h"
#include "formatted_io/validate_safe_array.h"
#include "support/printers.h"

namespace {

// The statuses of the error reporter's messages, as the recording reporter gives them.
constexpr HRESULT kInvalidValueStatus = MakeHResult(0x80047010u);
constexpr HRESULT kOutOfMemoryStatus = MakeHResult(0x80047056u);
constexpr HRESULT kNullPointerStatus = MakeHResult(0x80047058u);
constexpr HRESULT kIoErrorStatus = MakeHResult(0x80044214u);

class InstrBufferTest : public ::testing::Test {
 protected:
  // Reads with counted one-byte reads until the message ends; the bytes and the last status.
  std::string ReadMessageByteByByte(HRESULT* last) {
    std::string bytes;
    for (int guard = 0; guard < 100000; ++guard) {
      char ch = 0;
      LONG n = 0;
      *last = buffer.Read(&ch, 1, &n, false);
      if (n == 1) bytes += ch;
      if (*last != MoreDataStatus) break;
    }
    return bytes;
  }

  // Asks for up to count bytes in one read and cuts the string to what came. The count starts at
  // -1 and is clamped to 0, so a read that leaves it alone gives an empty string, not a huge size.
  std::string ReadAll(LONG count, HRESULT* status) {
    std::string bytes(static_cast<size_t>(count), '\0');
    LONG n = -1;
    *status = buffer.Read(bytes.data(), count, &n, false);
    bytes.resize(static_cast<size_t>(std::max(n, LONG{0})));
    return bytes;
  }

  // The buffer is given the addresses of the device and the reporter, so both stand before it:
  // members are built in this order and destroyed in reverse.
  ScriptedLowLevelIo device;
  RecordingErrorReporter reporter;
  CInstrBuffer buffer{&device, &reporter, "\n", "\n"};
};

// A read gives one message without its terminator, however the device split it.
TEST_F(InstrBufferTest, ReadDeliversOneMessageWithoutTerminatorForEveryChunking) {
  // The lengths sit around the 4096 bytes of one fill: a line feed as the very last byte of a full
  // fill with more to come, a terminator that just misses the first fill, and a message that needs
  // three fills. "a\nb\n" has a line feed that is data.
  const std::string replies[] = {"1.23\n", "a\nb\n", std::string(4095, 'a') + "\n" + std::string(100, 'b') + "\n",
                                 std::string(4096, 'x') + "\n", std::string(9000, 'y') + "\n"};
  for (const std::string& reply : replies) {
    // Chunks of 1 to 16 bytes are tried one by one, then in steps of 997 to keep the long replies
    // quick. The upper bound lets short replies also see a chunk larger than themselves: "1.23\n"
    // runs with 1 to 6.
    for (size_t chunk = 1; chunk <= reply.size() + 1; chunk += chunk < 16 ? 1 : 997) {
      SCOPED_TRACE("reply of " + std::to_string(reply.size()) + " bytes, chunk " + std::to_string(chunk));
      // A new device and buffer for each chunk size, because the "next" message is left queued on
      // purpose and would otherwise be read in the following round.
      ScriptedLowLevelIo dev;
      CInstrBuffer buf(&dev, &reporter, "\n", "\n");
      dev.SetChunkSize(chunk);
      dev.QueueReply(reply);
      dev.QueueReply("next\n");
      std::string bytes(20000, '\0');
      LONG n = 0;
      EXPECT_HR(S_OK, buf.Read(bytes.data(), 20000, &n, false));
      EXPECT_EQ(reply.substr(0, reply.size() - 1), bytes.substr(0, static_cast<size_t>(n)));
      EXPECT_EQ(1u, dev.QueuedReplies());  // the next message was not touched
    }
  }
}

TEST_F(InstrBufferTest, ReadCharReportsMoreDataUntilTheLastByte) {
  device.QueueReply("1.23\n");
  // The end is reported together with the last data byte. Reading "3" also uses up the line feed
  // behind it, so the fourth call already gives S_OK and no fifth call is needed to learn that the
  // message is over.
  const HRESULT expected[] = {MoreDataStatus, MoreDataStatus, MoreDataStatus, S_OK};
  for (size_t i = 0; i < 4; ++i) {
    char ch = 0;
    EXPECT_HR(expected[i], buffer.ReadChar(&ch));
    EXPECT_EQ("1.23"[i], ch);
  }
}

TEST_F(InstrBufferTest, OneByteReadsSeeTheSameMessageForEveryChunking) {
  const std::string reply = "12,34\n";
  for (size_t chunk = 1; chunk <= reply.size(); ++chunk) {
    SCOPED_TRACE(chunk);
    ScriptedLowLevelIo dev;
    CInstrBuffer buf(&dev, &reporter, "\n", "\n");
    dev.SetChunkSize(chunk);
    dev.QueueReply(reply);
    std::string bytes;
    HRESULT hr = S_OK;
    // The loop may go on only while more data is reported. One read after S_OK would ask for a new
    // message, and none is queued.
    do {
      char ch = 0;
      LONG n = 0;
      hr = buf.Read(&ch, 1, &n, false);
      if (n == 1) bytes += ch;
    } while (hr == MoreDataStatus);
    EXPECT_HR(S_OK, hr);
    EXPECT_EQ("12,34", bytes);
  }
}

TEST_F(InstrBufferTest, TerminatorIsStrippedOnlyAtTheEndOfAMessage) {
  // The fill that ends with a line feed stops at 4096 bytes with more data: that line feed is data.
  device.QueueReply(std::string(4095, 'a') + "\n" + "b\n");
  HRESULT hr = S_OK;
  // The message has 4098 bytes: the first line feed is byte 4096, the last of the first fill, and
  // is delivered; the one after "b" ends the message and is stripped.
  EXPECT_EQ(std::string(4095, 'a') + "\nb", ReadAll(10000, &hr));
  EXPECT_HR(S_OK, hr);
}

TEST_F(InstrBufferTest, TerminatorSplitAcrossTwoFillsIsDelivered) {
  ASSERT_HR(S_OK, buffer.SetReadTerminator("\r\n"));
  // 4095 letters and the "\r" make up the first 4096-byte fill, so "\n" comes alone in the second.
  // Neither fill ends in the whole pair, and both bytes reach the caller as data.
  device.QueueReply(std::string(4095, 'a') + "\r\n");
  HRESULT hr = S_OK;
  EXPECT_EQ(std::string(4095, 'a') + "\r\n", ReadAll(10000, &hr));
  EXPECT_HR(S_OK, hr);
}

TEST_F(InstrBufferTest, EmptyReadTerminatorStripsNothing) {
  ASSERT_HR(S_OK, buffer.SetReadTerminator(""));
  device.QueueReply("abc\n");
  HRESULT hr = S_OK;
  EXPECT_EQ("abc\n", ReadAll(10, &hr));
  EXPECT_HR(S_OK, hr);
}

TEST_F(InstrBufferTest, ReplyOfOnlyTheTerminatorDeliversNoByte) {
  device.QueueReply("\n");
  device.QueueReply("7\n");
  // The odd starting values show what the call touched: the count must be set to 0, while the
  // character must keep its "x".
  char ch = 'x';
  LONG n = -1;
  EXPECT_HR(S_OK, buffer.Read(&ch, 1, &n, false));
  EXPECT_EQ(0, n);
  EXPECT_EQ('x', ch);
  EXPECT_HR(S_OK, buffer.Read(&ch, 1, &n, false));  // the next read starts the next message
  EXPECT_EQ('7', ch);
}

TEST_F(InstrBufferTest, UnreadCharNeedsAByteOfTheReadBuffer) {
  // Nothing has been read yet, so there is no byte to step back to. The status is the one for
  // memory trouble; the real cause is only in the description.
  EXPECT_HR(kOutOfMemoryStatus, buffer.UnreadChar());
  ASSERT_EQ(1u, reporter.reports.size());
  EXPECT_EQ(MSG_OUT_OF_MEMORY, reporter.reports[0].message);
  EXPECT_EQ("Can't push character back into read buffer.  Buffer has not been read from.",
            reporter.reports[0].description);
}

TEST_F(InstrBufferTest, UnreadCharGivesBackTheLastByte) {
  device.QueueReply("ab\n");
  char ch = 0;
  ASSERT_HR(MoreDataStatus, buffer.ReadChar(&ch));
  EXPECT_HR(S_OK, buffer.UnreadChar());
  // More data is still reported, because "b" is waiting behind the byte that was given back.
  ASSERT_HR(MoreDataStatus, buffer.ReadChar(&ch));
  EXPECT_EQ('a', ch);
}

// The last data byte took the terminator with it; giving it back must not deliver the terminator.
TEST_F(InstrBufferTest, UnreadCharAfterTheLastByteRestoresThatByte) {
  device.QueueReply("ab\n");
  char ch = 0;
  ASSERT_HR(MoreDataStatus, buffer.ReadChar(&ch));
  ASSERT_HR(S_OK, buffer.ReadChar(&ch));
  ASSERT_HR(S_OK, buffer.UnreadChar());
  // Cleared first, since the variable already holds "b" and a read that stored nothing would pass
  // the check below.
  ch = 0;
  EXPECT_HR(S_OK, buffer.ReadChar(&ch));
  EXPECT_EQ('b', ch);
}

// Raw reads take terminator bytes as data, those already in the buffer included. After "1" has
// been read, both line feeds are delivered.
TEST_F(InstrBufferTest, ReadRawDeliversBufferedTerminatorBytesAndRestoresDetection) {
  device.QueueReply("1\n\n");
  char ch = 0;
  ASSERT_HR(MoreDataStatus, buffer.ReadChar(&ch));
  char raw[2] = {};
  EXPECT_HR(S_OK, buffer.ReadRaw(raw, 2, nullptr, false));  // a null count pointer is fine
  EXPECT_EQ(std::string("\n\n"), std::string(raw, 2));
  EXPECT_TRUE(device.termCharEnabled);
  // Two settings, one to switch detection of the terminator off for the raw read and one to switch
  // it on again. Left off, later message reads would no longer stop at the terminator.
  EXPECT_EQ(2, device.termCharSets);
}

// "a" is gone and two bytes are asked for, so "d" and the line feed stay in the buffer. That alone
// is enough for the more-data status.
TEST_F(InstrBufferTest, ReadRawReportsMoreDataWhileBufferedBytesRemain) {
  device.QueueReply("abcd\n");
  char ch = 0;
  ASSERT_HR(MoreDataStatus, buffer.ReadChar(&ch));
  char raw[2] = {};
  LONG n = 0;
  EXPECT_HR(MoreDataStatus, buffer.ReadRaw(raw, 2, &n, false));
  EXPECT_EQ(2, n);
  EXPECT_EQ("bc", std::string(raw, 2));
}

// The first fill holds 4096 of the 5001 bytes. One goes to ReadChar, 4095 are copied from the
// buffer and the remaining 905 come from the device, the line feed among them, as raw reads strip
// nothing.
TEST_F(InstrBufferTest, ReadRawReadsTheRestOfALongMessageFromTheDevice) {
  device.QueueReply(std::string(5000, 'z') + "\n");
  char ch = 0;
  ASSERT_HR(MoreDataStatus, buffer.ReadChar(&ch));
  std::string raw(5000, '\0');
  LONG n = 0;
  EXPECT_HR(S_OK, buffer.ReadRaw(raw.data(), 5000, &n, false));
  EXPECT_EQ(5000, n);
  EXPECT_EQ(std::string(4999, 'z') + "\n", raw);
}

// A fill that stopped at a terminator byte inside binary data did not end the data.
TEST_F(InstrBufferTest, ReadRawContinuesPastAFillThatEndedAtATerminator) {
  // Two queued replies play one block whose data contains a line feed. The header takes "#14"; the
  // four bytes asked for are "ab", the line feed and "c", so the read has to cross from one reply
  // into the other.
  device.QueueReply("#14ab\n");
  device.QueueReply("cd\n");
  char header[3] = {};
  LONG n = 0;
  ASSERT_HR(MoreDataStatus, buffer.Read(header, 3, &n, false));
  char raw[4] = {};
  // More data, because "d" and the final line feed have not been asked for.
  EXPECT_HR(MoreDataStatus, buffer.ReadRaw(raw, 4, &n, false));
  EXPECT_EQ(4, n);
  EXPECT_EQ("ab\nc", std::string(raw, 4));
}

TEST_F(InstrBufferTest, ReadRawRestoresDetectionWhenTheDeviceFails) {
  // The fake counts its reads from 0, so this makes the very first one fail.
  device.failReadNumber = 0;
  device.readFailure = ScriptedLowLevelIo::kTimeout;
  char raw[4] = {};
  LONG n = -1;
  EXPECT_HR(ScriptedLowLevelIo::kTimeout, buffer.ReadRaw(raw, 4, &n, false));
  // The count is set to 0 on failure too, so a caller can't take its old value for delivered
  // bytes.
  EXPECT_EQ(0, n);
  EXPECT_TRUE(device.termCharEnabled);
}

TEST_F(InstrBufferTest, ClearReadBufferDropsTheRestOfTheMessage) {
  // Small pieces, pieces of one fill, and no split at all, so that the rest to be dropped lies
  // partly or mostly still in the device when the buffer is cleared.
  for (size_t chunk : {size_t{7}, size_t{4096}, SIZE_MAX}) {
    SCOPED_TRACE(chunk);
    ScriptedLowLevelIo dev;
    CInstrBuffer buf(&dev, &reporter, "\n", "\n");
    dev.SetChunkSize(chunk);
    dev.QueueReply(std::string(10000, 'q') + "\n");
    dev.QueueReply("next\n");
    char bytes[10];
    LONG n = 0;
    ASSERT_HR(MoreDataStatus, buf.Read(bytes, 10, &n, false));
    // Emptying the storage alone would not do: of the 10001 bytes only 10 have been delivered, and
    // what the device still holds must be read and thrown away up to the end of the message.
    // Otherwise the next read would begin with "q".
    EXPECT_HR(S_OK, buf.ClearReadBuffer());
    std::string next(10, '\0');
    EXPECT_HR(S_OK, buf.Read(next.data(), 10, &n, false));
    EXPECT_EQ("next", next.substr(0, static_cast<size_t>(n)));
  }
}

TEST_F(InstrBufferTest, ReadIntoBstrAndSafeArrayKeepsTheBytes) {
  device.QueueReply("\xE9t\xE9\n");
  BSTR text = nullptr;
  EXPECT_HR(S_OK, buffer.Read(&text, 100, false));
  // An odd number of bytes: the string holds the reply's bytes as they came, not widened to
  // two-byte characters. That is why the length is taken in bytes and the contents are compared
  // with memcmp.
  EXPECT_EQ(3u, SysStringByteLen(text));
  EXPECT_EQ(0, std::memcmp(text, "\xE9t\xE9", 3));
  // The read allocates the string and the caller frees it; the array below follows the same rule.
  SysFreeString(text);

  device.QueueReply("abcdef\n");
  SAFEARRAY* bytes = nullptr;
  // Four of the six bytes fit the request. The last argument asks to discard the remainder, so
  // "ef" can't turn up in front of a later reply.
  EXPECT_HR(S_OK, buffer.Read(&bytes, 4, true));  // the rest is discarded
  ASSERT_NE(nullptr, bytes);
  EXPECT_EQ(4u, SafeArrayElementCount(bytes));
  EXPECT_EQ(0, std::memcmp(bytes->pvData, "abcd", 4));
  SafeArrayDestroy(bytes);
  EXPECT_EQ(0u, device.QueuedReplies());

  EXPECT_HR(kNullPointerStatus, buffer.Read(static_cast<BSTR*>(nullptr), 4, false));
  // The second insert names the parameter that was null.
  EXPECT_EQ("pbstrBuf", reporter.reports.back().inserts.at(1));
}

// ---- Writing

TEST_F(InstrBufferTest, FlushOfAnEmptyBufferSendsNothing) {
  // No lone terminator either, which the device would receive as an empty command.
  EXPECT_HR(S_OK, buffer.Flush(true));
  EXPECT_TRUE(device.sent.empty());
}

TEST_F(InstrBufferTest, FlushAddsTheTerminatorOnlyWhenMissing) {
  // The text decides whether a terminator is added: "*RST" brings its own, "*CLS" gets one. With
  // "\r\n" set, a command ending in just "\n" doesn't match the whole pair and gets both bytes
  // after it.
  EXPECT_HR(S_OK, buffer.Write("*RST\n", nullptr, true));
  EXPECT_HR(S_OK, buffer.Write("*CLS", nullptr, true));
  ASSERT_HR(S_OK, buffer.SetWriteTerminator("\r\n"));
  EXPECT_HR(S_OK, buffer.Write("*OPC?\r\n", nullptr, true));
  EXPECT_HR(S_OK, buffer.Write("*ESR?\n", nullptr, true));
  EXPECT_EQ((std::vector<std::string>{"*RST\n", "*CLS\n", "*OPC?\r\n", "*ESR?\n\r\n"}), device.Messages());
}

// Binary data that ends in the terminator's bytes is no terminator: the command still gets one, unless text
// after the data already is one.
TEST_F(InstrBufferTest, DataEndingInTheTerminatorBytesStillGetsTheTerminator) {
  // The "#13" announces three bytes of data, the last of which is a line feed. A device that
  // counts them still waits for a terminator after that byte.
  ASSERT_HR(S_OK, buffer.Write("DATA #13", nullptr, false));
  EXPECT_HR(S_OK, buffer.WriteData("ab\n", 3, nullptr, true));
  ASSERT_HR(S_OK, buffer.Write("DATA #13", nullptr, false));
  ASSERT_HR(S_OK, buffer.WriteData("ab\n", 3, nullptr, false));
  // This line feed was written as text, so it counts as the terminator and no second one is added.
  // The bytes sent are the same as for the first command.
  EXPECT_HR(S_OK, buffer.Write("\n", nullptr, true));
  ASSERT_HR(S_OK, buffer.SetWriteTerminator("\r\n"));
  ASSERT_HR(S_OK, buffer.Write("DATA #13", nullptr, false));
  // The "\r" belongs to the data and only the "\n" that follows is text. The two look like the
  // pair when read together but must not be matched across that border.
  ASSERT_HR(S_OK, buffer.WriteData("ab\r", 3, nullptr, false));
  EXPECT_HR(S_OK, buffer.Write("\n", nullptr, true));  // half of it text: the whole terminator follows
  EXPECT_EQ((std::vector<std::string>{"DATA #13ab\n\n", "DATA #13ab\n\n", "DATA #13ab\r\n\r\n"}),
            device.Messages());
}

TEST_F(InstrBufferTest, LongCommandGoesOutInBlocksAndOnlyTheLastCarriesEnd) {
  const std::string command(5000, 'c');
  LONG written = 0;
  // The write buffer holds 4096 bytes, so a full block goes out first and 904 bytes plus the line
  // feed follow. END on the first block would tell the device that the command is over in the
  // middle.
  EXPECT_HR(S_OK, buffer.Write(command.data(), 5000, &written, true));
  // Counts the caller's bytes alone; the added terminator is not in it.
  EXPECT_EQ(5000, written);
  ASSERT_EQ(2u, device.sent.size());
  EXPECT_EQ(4096u, device.sent[0].bytes.size());
  EXPECT_FALSE(device.sent[0].end);
  EXPECT_EQ(std::string(904, 'c') + "\n", device.sent[1].bytes);
  EXPECT_TRUE(device.sent[1].end);
  EXPECT_TRUE(device.sendEnd);  // the switch is restored after the block without END
}

// The command takes up all 4096 bytes, which leaves no room for the terminator beside it. It must
// still arrive as one message: a full block can't be taken for the end of the command just because
// no more text follows.
TEST_F(InstrBufferTest, CommandThatFillsTheBufferExactlyStillEndsWithTerminatorAndEnd) {
  const std::string command(4096, 'c');
  EXPECT_HR(S_OK, buffer.Write(command.data(), 4096, nullptr, true));
  EXPECT_EQ(std::vector<std::string>{command + "\n"}, device.Messages());
}

TEST_F(InstrBufferTest, FailedIntermediateSendIsReportedAndNothingOfTheCommandFollows) {
  // The first block of two fails. The 904 bytes behind it must go as well, or the next flush would
  // send the tail of a command whose head never arrived.
  device.failWriteNumber = 0;
  device.writeFailure = ScriptedLowLevelIo::kTimeout;
  const std::string command(5000, 'c');
  EXPECT_HR(ScriptedLowLevelIo::kTimeout, buffer.Write(command.data(), 5000, nullptr, true));
  // Succeeds with nothing sent, which shows that the buffer was emptied by the failure.
  EXPECT_HR(S_OK, buffer.Flush(true));
  EXPECT_TRUE(device.sent.empty());
  EXPECT_HR(S_OK, buffer.Write("*OPC?", nullptr, true));  // the next command goes out alone
  EXPECT_EQ(std::vector<std::string>{"*OPC?\n"}, device.Messages());
}

// The failed command goes with its failure: it never leaves later glued to the start of the next one.
TEST_F(InstrBufferTest, FailedFinalFlushDropsTheCommand) {
  // A command short enough for a single block, so here it is the last send that fails. No failure
  // status is chosen, and the fake's own E_FAIL comes back through Write unchanged.
  device.failWriteNumber = 0;
  EXPECT_HR(E_FAIL, buffer.Write("MEAS?", nullptr, true));
  EXPECT_FALSE(buffer.HoldsCommand());
  EXPECT_HR(S_OK, buffer.Write("CONF:RES", nullptr, true));
  EXPECT_EQ(std::vector<std::string>{"CONF:RES\n"}, device.Messages());
}

TEST_F(InstrBufferTest, ShortWriteIsAnIoError) {
  // The device takes one byte less than it was given: with the terminator the command has 4 bytes,
  // and 3 are accepted. The send itself doesn't fail, so the buffer has to compare the counts to
  // notice.
  device.shortWriteNumber = 0;
  EXPECT_HR(kIoErrorStatus, buffer.Write("ABC", nullptr, true));
  ASSERT_EQ(1u, reporter.reports.size());
  EXPECT_EQ("Flush of formatted I/O write buffer only successfully sent 3 of 4 bytes to the device.",
            reporter.reports[0].description);
  EXPECT_HR(S_OK, buffer.Flush(true));  // the rest was dropped
  EXPECT_EQ(1u, device.sent.size());
}

TEST_F(InstrBufferTest, SetBufferSizeFlushesOrDiscardsFirst) {
  EXPECT_HR(S_OK, buffer.Write("CONF", nullptr, false));
  // Selector 1 is the write buffer and 0, further down, the read buffer. The waiting "CONF" is
  // sent as a finished command, with its terminator, before the storage changes.
  EXPECT_HR(S_OK, buffer.SetBufferSize(1, 16));
  EXPECT_EQ(std::vector<std::string>{"CONF\n"}, device.Messages());
  LONG size = 0;
  EXPECT_HR(S_OK, buffer.GetWriteBufferSize(&size));
  EXPECT_EQ(16, size);

  device.QueueReply(std::string(5000, 'r') + "\n");
  device.QueueReply("next\n");
  char ch = 0;
  ASSERT_HR(MoreDataStatus, buffer.ReadChar(&ch));
  // For reading, the rest of the long message is dropped instead, both the buffered part and what
  // is still in the device. Otherwise the read below would deliver more of the "r" bytes.
  EXPECT_HR(S_OK, buffer.SetBufferSize(0, 8));
  EXPECT_HR(S_OK, buffer.GetReadBufferSize(&size));
  EXPECT_EQ(8, size);
  std::string next(10, '\0');
  LONG n = 0;
  EXPECT_HR(S_OK, buffer.Read(next.data(), 10, &n, false));
  EXPECT_EQ("next", next.substr(0, static_cast<size_t>(n)));

  EXPECT_HR(S_OK, buffer.SetBufferSize(3, 1));
  // A size of 0 is refused, as such a buffer could never pass on a byte.
  EXPECT_HR(E_INVALIDARG, buffer.SetBufferSize(1, 0));
  EXPECT_HR(E_POINTER, buffer.GetReadBufferSize(nullptr));
}

TEST_F(InstrBufferTest, WriteSafeArrayChecksTheArray) {
  struct Case {
    const char* name;
    SAFEARRAY* array;
    const char* sentence;
  };
  // Each bound is an element count followed by a lower bound, so both dimensions start at 0 and
  // only their number is wrong.
  SAFEARRAYBOUND twoDimensions[2] = {{2, 0}, {2, 0}};
  // Each array breaks a single rule, so the sentence reported tells which check caught it. The
  // loop destroys the arrays as it goes.
  const Case cases[] = {
      {"two dimensions", SafeArrayCreate(VT_UI1, 2, twoDimensions), "SAFEARRAY is not one-dimensional."},
      {"lower bound 1", SafeArrayCreateVector(VT_UI1, 1, 4), "SAFEARRAY is not zero-based."},
      {"shorts", SafeArrayCreateVector(VT_I2, 0, 4), "SAFEARRAY was not of the expected type."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so that the count of one below is about this array alone.
    reporter.reports.clear();
    EXPECT_HR(kInvalidValueStatus, buffer.Write(c.array, 1, nullptr, false));
    ASSERT_EQ(1u, reporter.reports.size());
    EXPECT_EQ(c.sentence, reporter.reports[0].description);
    EXPECT_EQ((std::vector<std::string>{"<Unknown Value>", "RunningMethod", "psa"}), reporter.reports[0].inserts);
    // The same check without a reporter: there is nobody to build a message status, and the plain
    // E_INVALIDARG comes back.
    EXPECT_HR(E_INVALIDARG, ValidateSafeArray(c.array, VT_UI1, nullptr));
    SafeArrayDestroy(c.array);
  }
  EXPECT_HR(kNullPointerStatus, ValidateSafeArray(nullptr, VT_UI1, &reporter));
  EXPECT_EQ("SAFEARRAY is NULL.", reporter.reports.back().inserts.at(1));
  // A missing array differs from a bad one without a reporter too: E_POINTER instead of
  // E_INVALIDARG.
  EXPECT_HR(E_POINTER, ValidateSafeArray(nullptr, VT_UI1, nullptr));

  SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 3);
  std::memcpy(bytes->pvData, "XYZ", 3);
  // Asks for 4 bytes of a 3-byte array. The refused call must also leave nothing in the buffer, as
  // the message checked below is "XYZ" alone.
  EXPECT_HR(E_INVALIDARG, buffer.Write(bytes, 4, nullptr, false));  // never past the array
  LONG written = 0;
  EXPECT_HR(S_OK, buffer.Write(bytes, 3, &written, true));
  EXPECT_EQ(3, written);
  EXPECT_EQ(std::vector<std::string>{"XYZ\n"}, device.Messages());
  // VT_NULL as the expected type accepts this byte array, although its element type is a different
  // one.
  EXPECT_HR(S_OK, ValidateSafeArray(bytes, VT_NULL, nullptr));
  SafeArrayDestroy(bytes);
}

// ---- What the buffer tells its reply observer

// Records what the buffer tells; while judging, a whole message that starts with "LATE" is late.
class RecordingObserver final : public IReplyObserver {
 public:
  // Makes a string of its own, because a view doesn't keep the bytes alive once the buffer storage
  // is used again.
  void Sent(std::string_view bytes) override { sent.emplace_back(bytes); }
  void CommandDropped() override { ++dropped; }
  bool JudgingLateReplies() const override { return judging; }
  // Returning true drops the message. The first one that is kept ends the judging for good, so a
  // later "LATE" message passes. A message not shown whole is kept whatever it starts with, and
  // only kept messages are recorded.
  bool ShouldDropMessage(std::string_view start, bool whole) override {
    if (judging && whole && start.starts_with("LATE")) return true;
    judging = false;
    began.emplace_back(start);
    return false;
  }

  std::vector<std::string> sent;
  int dropped = 0;
  bool judging = false;
  std::vector<std::string> began;
};

// Every byte that reached the device is told; a command that could not go out whole is dropped with the bytes
// that did.
TEST_F(InstrBufferTest, TellsTheObserverWhatWentOutAndWhatWasDropped) {
  RecordingObserver observer;
  CInstrBuffer buf(&device, &reporter, "\n", "\n", &observer);
  // With 4 bytes of storage, "MEAS?" and its terminator go out as "MEAS" and "?\n", so the
  // observer is told twice for one command.
  ASSERT_HR(S_OK, buf.SetBufferSize(1, 4));
  EXPECT_HR(S_OK, buf.Write("MEAS?", nullptr, true));
  EXPECT_EQ((std::vector<std::string>{"MEAS", "?\n"}), observer.sent);
  EXPECT_EQ(0, observer.dropped);

  // The two blocks above were writes 0 and 1, so this picks the next one. "ABC" with its
  // terminator fills the 4 bytes exactly and makes a single block, of which 3 bytes arrive.
  device.shortWriteNumber = 2;
  EXPECT_HR(kIoErrorStatus, buf.Write("ABC", nullptr, true));
  EXPECT_EQ((std::vector<std::string>{"MEAS", "?\n", "ABC"}), observer.sent);  // one byte short
  EXPECT_EQ(1, observer.dropped);
}

// Each message that begins is told once, whatever the read-buffer size, and pays for nothing twice.
TEST_F(InstrBufferTest, TellsTheObserverOfEachMessageThatBegins) {
  // With 1 or 3 bytes of storage a message takes several fills. Only the fill that begins it may
  // be told, or the observer would take later pieces for new messages.
  for (const LONG size : {1, 3, 4096}) {
    SCOPED_TRACE(size);
    RecordingObserver observer;
    ScriptedLowLevelIo dev;
    CInstrBuffer buf(&dev, &reporter, "\n", "\n", &observer);
    ASSERT_HR(S_OK, buf.SetBufferSize(0, size));
    dev.QueueReply("first\n");
    dev.QueueReply("second\n");
    for (const char* expected : {"first", "second"}) {
      std::string bytes(100, '\0');
      LONG n = 0;
      EXPECT_HR(S_OK, buf.Read(bytes.data(), 100, &n, false));
      EXPECT_EQ(expected, bytes.substr(0, static_cast<size_t>(n)));
    }
    ASSERT_EQ(2u, observer.began.size());
    // Only the first byte is compared, since a small buffer need not have the whole message at
    // hand when it tells of its start.
    EXPECT_EQ('f', observer.began[0].front());
    EXPECT_EQ('s', observer.began[1].front());
  }
}

// While late replies may come, a read drops every one that begins before another message, whole, however
// the device splits it and whatever the read-buffer size; the first message of another shape is read and
// ends the dropping. A message longer than the read storage is no late reply.
TEST_F(InstrBufferTest, LateRepliesAreDroppedWholeUntilAnotherMessageBegins) {
  // It begins like a late reply but has 12004 bytes, more than even the 10000-byte buffer below.
  // It can't be shown whole to the observer and therefore has to be delivered.
  const std::string longOne = "LATE" + std::string(12000, 'x');  // longer than any storage here
  for (const LONG size : {1, 3, 4096, 10000}) {
    for (const size_t chunk : {size_t{1}, size_t{5}, SIZE_MAX}) {
      for (const std::string& reply : {std::string("reply"), longOne}) {
        SCOPED_TRACE("buffer of " + std::to_string(size) + ", chunk " + std::to_string(chunk) + ", reply of " +
                     std::to_string(reply.size()));
        ScriptedLowLevelIo dev;
        dev.SetChunkSize(chunk);
        RecordingObserver observer;
        CInstrBuffer buf(&dev, &reporter, "\n", "\n", &observer);
        ASSERT_HR(S_OK, buf.SetBufferSize(0, size));
        // Two late replies come before the wanted one, so dropping a single message is not enough.
        // The third comes after it and must be delivered, because the judging is over by then.
        for (const std::string& message : std::vector<std::string>{"LATE 1\n", "LATE 2\n", reply + "\n", "LATE 3\n"}) {
          dev.QueueReply(message);
        }
        observer.judging = true;
        const auto readWhole = [&] {
          // Larger than the longest reply, so one read reaches the end of the message and S_OK is
          // the right status for both kinds.
          std::string bytes(20000, '\0');
          LONG n = 0;
          EXPECT_HR(S_OK, buf.Read(bytes.data(), static_cast<LONG>(bytes.size()), &n, false));
          return bytes.substr(0, static_cast<size_t>(n));
        };
        // A single call does all of it: both late replies are passed over and the wanted one is
        // returned complete, including the bytes that were already looked at to judge it.
        EXPECT_EQ(reply, readWhole());
        EXPECT_FALSE(observer.judging);
        EXPECT_EQ("LATE 3", readWhole());  // no longer dropped
        // The wanted reply and "LATE 3". The dropped messages are not among them, and the long
        // reply is told once although it takes several fills.
        EXPECT_EQ(2u, observer.began.size());
      }
    }
  }
}

TEST_F(InstrBufferTest, SwapFlagStartsSet) {
  // The fixture builds a new buffer for each test, so this sees the value set at construction.
  EXPECT_TRUE(buffer.GetSwapBytes());
  buffer.SetSwapBytes(false);
  EXPECT_FALSE(buffer.GetSwapBytes());
}

}  // namespace
