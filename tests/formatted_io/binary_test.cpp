// Binary blocks and raw binary: the bytes of every element type against Python's struct (struct_oracle.h,
// generated at build time), both byte orders, round trips over replies split into chunks of 1 byte, a few
// bytes and everything, and the headers a lying instrument may send.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/allocation_probe/allocation_probe.h"
#include "comrt/safearray.h"
#include "fakes/recording_error_reporter.h"
#include "formatted_io/binary_elements.h"
#include "fakes/scripted_low_level_io.h"
#include "formatted_io/formatted_io.h"
#include "formatted_io/instr_buffer.h"
#include "struct_oracle.h"
#include "support/printers.h"

namespace {

constexpr size_t kChunkSizes[] = {1, 3, SIZE_MAX};

struct Wire {
  explicit Wire(size_t chunk = SIZE_MAX) { device.SetChunkSize(chunk); }
  ScriptedLowLevelIo device;
  RecordingErrorReporter reporter;
  CInstrBuffer buffer{&device, &reporter, "\n", "\n"};

  // Drops the rest of the message read and reads the next one, which must be all there, in one fill of
  // the default size.
  std::string NextMessage() {
    EXPECT_HR(S_OK, buffer.SetBufferSize(0, 4096));
    char text[16] = {};
    LONG n = 0;
    EXPECT_HR(S_OK, buffer.Read(text, sizeof text, &n, false));
    return std::string(text, static_cast<size_t>(std::max(n, LONG{0})));
  }
};

// A VISA socket session under the buffer: a device read ends at every line feed while termination is on,
// also at one inside binary data, and at nothing else (no END).
struct SocketWire : Wire {
  SocketWire(std::string_view readTerminator, LONG readBufferSize) {
    device.ServeAsSocket('\n');
    EXPECT_HR(S_OK, buffer.SetReadTerminator(readTerminator));
    EXPECT_HR(S_OK, buffer.SetBufferSize(0, readBufferSize));
  }
};

HRESULT Scan(IIoBuffer* buffer, std::string_view format, std::initializer_list<FormatArg> list) {
  FormatArgs args(std::span<const FormatArg>(list.begin(), list.size()));
  return CFormattedIo::ScanV(buffer, nullptr, format, args);
}

HRESULT Print(IIoBuffer* buffer, std::string_view format, std::initializer_list<FormatArg> list) {
  FormatArgs args(std::span<const FormatArg>(list.begin(), list.size()));
  return CFormattedIo::PrintV(buffer, nullptr, format, args);
}

// What the instrument received for one printed command.
std::string Sent(std::string_view format, std::initializer_list<FormatArg> list) {
  Wire wire;
  EXPECT_HR(S_OK, Print(&wire.buffer, format, list));
  EXPECT_HR(S_OK, wire.buffer.Flush(true));
  const std::vector<std::string> messages = wire.device.Messages();
  return messages.size() == 1 ? messages[0] : "<" + std::to_string(messages.size()) + " messages>";
}

std::string DefiniteHeader(size_t length) {
  const std::string digits = std::to_string(length);
  return "#" + std::to_string(digits.size()) + digits;
}

template <class T>
SAFEARRAY* SafeArrayOf(const std::vector<T>& values) {
  SAFEARRAY* psa = SafeArrayCreateVector(kVarTypeOf<T>, 0, static_cast<ULONG>(values.size()));
  std::copy(values.begin(), values.end(), static_cast<T*>(psa->pvData));
  return psa;
}

template <class T>
std::vector<T> ElementsOf(SAFEARRAY* psa) {
  if (!psa) return {};
  const T* data = static_cast<const T*>(psa->pvData);
  return std::vector<T>(data, data + SafeArrayElementCount(psa));
}

template <class T>
class BinaryElementTest : public ::testing::Test {
 protected:
  using Oracle = StructOracle<T>;
  const std::vector<T> values = Oracle::Values();
  const int32_t count = static_cast<int32_t>(values.size());
  const std::string size = Oracle::kSize;
  const std::string big = Oracle::BigEndian();
  const std::string little = Oracle::LittleEndian();
};

using ElementTypes = ::testing::Types<uint8_t, int16_t, int32_t, int64_t, float, double>;
TYPED_TEST_SUITE(BinaryElementTest, ElementTypes);

// The instrument's buffer swaps (big-endian); the command string writer keeps the host's order.
TYPED_TEST(BinaryElementTest, PrintsBlocks) {
  const TypeParam* data = this->values.data();
  EXPECT_EQ(DefiniteHeader(this->big.size()) + this->big + "\n", Sent("%*" + this->size + "b", {this->count, data}));
  EXPECT_EQ("#0" + this->big + "\n", Sent("%*" + this->size + "B", {this->count, data}));
  std::string command;
  ASSERT_HR(S_OK, CFormattedIo::FormatString(&command, nullptr, "%*" + this->size + "b", {this->count, data}));
  EXPECT_EQ(DefiniteHeader(this->little.size()) + this->little, command);

  SAFEARRAY* psa = SafeArrayOf(this->values);
  EXPECT_EQ(DefiniteHeader(this->big.size()) + this->big + "\n", Sent("%$S" + this->size + "b", {psa}));
  EXPECT_EQ(DefiniteHeader(sizeof(TypeParam)) + this->big.substr(0, sizeof(TypeParam)) + "\n",
            Sent("%1$S" + this->size + "b", {psa}));
  EXPECT_EQ("#10\n", Sent("%*$S" + this->size + "b", {0, psa}));
  SafeArrayDestroy(psa);
}

TYPED_TEST(BinaryElementTest, PrintsRawBinaryInEitherOrder) {
  if constexpr (std::is_integral_v<TypeParam>) {
    const TypeParam* data = this->values.data();
    EXPECT_EQ(this->big + "\n", Sent("%*" + this->size + "y", {this->count, data}));
    EXPECT_EQ(this->big + "\n", Sent("%*!ob" + this->size + "y", {this->count, data}));
    EXPECT_EQ(this->little + "\n", Sent("%*!ol" + this->size + "y", {this->count, data}));
  }
}

TYPED_TEST(BinaryElementTest, ScansBlocksHoweverTheBytesArrive) {
  for (const bool swap : {true, false}) {
    const std::string payload = swap ? this->big : this->little;
    for (const std::string& header : {DefiniteHeader(payload.size()), std::string("#0")}) {
      for (const size_t chunk : kChunkSizes) {
        SCOPED_TRACE(header + (swap ? " swapped" : " host order") + ", chunks of " + std::to_string(chunk));
        Wire wire(chunk);
        wire.buffer.SetSwapBytes(swap);
        wire.device.QueueReply(header + payload + "\n");
        std::vector<TypeParam> read(this->values.size() + 2, TypeParam{7});
        int32_t count = static_cast<int32_t>(read.size());
        EXPECT_HR(S_OK, Scan(&wire.buffer, "%#" + this->size + "b", {&count, read.data()}));
        EXPECT_EQ(this->count, count);  // the line feed that ends an indefinite block is no data
        EXPECT_TRUE(std::equal(this->values.begin(), this->values.end(), read.begin()));

        Wire again(chunk);
        again.buffer.SetSwapBytes(swap);
        again.device.QueueReply(header + payload + "\n");
        SAFEARRAY* psa = nullptr;
        EXPECT_HR(S_OK, Scan(&again.buffer, "%$S" + this->size + "b", {&psa}));
        std::vector<TypeParam> elements = ElementsOf<TypeParam>(psa);
        elements.resize(std::min(elements.size(), this->values.size()));
        EXPECT_EQ(this->values, elements);
        SafeArrayDestroy(psa);
      }
    }
  }
}

TYPED_TEST(BinaryElementTest, ScansRawBinaryInEitherOrder) {
  if constexpr (std::is_integral_v<TypeParam>) {
    for (const size_t chunk : kChunkSizes) {
      for (const std::string order : {"", "!ob", "!ol"}) {
        SCOPED_TRACE("\"" + order + "\", chunks of " + std::to_string(chunk));
        Wire wire(chunk);
        wire.device.QueueReply((order == "!ol" ? this->little : this->big) + ",5\n");
        std::vector<TypeParam> read(this->values.size());
        int32_t count = this->count;
        int32_t after = 0;
        EXPECT_HR(S_OK, Scan(&wire.buffer, "%#" + order + this->size + "y,%d", {&count, read.data(), &after}));
        EXPECT_EQ(this->values, read);
        EXPECT_EQ(this->count, count);
        EXPECT_EQ(5, after);
      }
    }
  }
}

// The header is outside input: digits only, read no further than it says; a length that is not a
// multiple of the element size fills whole elements only.
TEST(BlockHeaderTest, OnlyDigitsAfterTheHash) {
  struct Case {
    const char* name;
    std::string reply;
    HRESULT status;
    int32_t count;                // the count pointer afterwards: 4 when untouched
    std::vector<int16_t> stored;  // the first count elements
  };
  const std::string data("\x00\x01\x00\x02\x00\x03", 6);
  const Case cases[] = {
      {"Definite", "#14" + data.substr(0, 4) + "\n", S_OK, 2, {1, 2}},
      {"Empty", "#10\n", S_OK, 0, {}},
      {"OddLength", "#15" + data.substr(0, 5) + "\n", S_OK, 2, {1, 2}},
      {"MoreThanTheArray", "#3010" + data + data.substr(0, 4) + "\n", S_OK, 4, {1, 2, 3, 1}},
      {"Indefinite", "#0" + data + "\n", S_OK, 3, {1, 2, 3}},
      {"BlankFirst", " #14" + data.substr(0, 4) + "\n", E_UNEXPECTED, 4, {7, 7, 7, 7}},
      {"LetterForDigitCount", "#A" + data + "\n", E_UNEXPECTED, 4, {7, 7, 7, 7}},
      {"SignInLength", "#2-4" + data + "\n", E_UNEXPECTED, 4, {7, 7, 7, 7}},
      {"PlusInLength", "#3+04" + data + "\n", E_UNEXPECTED, 4, {7, 7, 7, 7}},
      {"BlankInLength", "#2 4" + data + "\n", E_UNEXPECTED, 4, {7, 7, 7, 7}},
      {"CutShort", "#9123\n", E_UNEXPECTED, 4, {7, 7, 7, 7}},
      {"HashOnly", "#\n", E_UNEXPECTED, 4, {7, 7, 7, 7}},
  };
  for (const Case& c : cases) {
    for (const size_t chunk : kChunkSizes) {
      SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
      Wire wire(chunk);
      wire.device.QueueReply(c.reply);
      std::vector<int16_t> read(4, 7);
      int32_t count = 4;
      EXPECT_HR(c.status, Scan(&wire.buffer, "%#hb", {&count, read.data()}));
      EXPECT_EQ(c.count, count);
      read.resize(static_cast<size_t>(std::clamp(count, 0, 4)));
      EXPECT_EQ(c.stored, read);
    }
  }
}

// A header that claims 999999999 bytes allocates nothing by it; the read ends when the device has no
// more to give.
TEST(BlockHeaderTest, AClaimedGigabyteAllocatesWhatArrived) {
  for (const char* format : {"%#hb", "%$Shb", "%*b"}) {
    SCOPED_TRACE(format);
    Wire wire;
    wire.device.QueueReply("#9999999999ABCD\n");
    std::vector<int16_t> read(4, 7);
    int32_t count = 4;
    SAFEARRAY* psa = nullptr;
    AllocationProbe probe;
    const HRESULT hr = std::string_view(format) == "%#hb" ? Scan(&wire.buffer, format, {&count, read.data()})
                       : std::string_view(format) == "%$Shb" ? Scan(&wire.buffer, format, {&psa})
                                                            : Scan(&wire.buffer, format, {});
    EXPECT_HR(ScriptedLowLevelIo::kTimeout, hr);
    EXPECT_LT(probe.Largest(), size_t{1} << 20);
    EXPECT_EQ(nullptr, psa);
  }
}

// On a stream, a fill stops at the first terminator byte, also inside the data (here the device's first
// message): the block still takes its announced length, whether stored or dropped.
TEST(BlockScanTest, TerminatorByteInsideTheDataDoesNotEndTheBlock) {
  for (const int32_t wanted : {8, 2, 0}) {
    SCOPED_TRACE(wanted);
    Wire wire;
    wire.device.QueueReply("#18ab\n");
    wire.device.QueueReply("cdefg,5\n");
    char read[8] = {};
    int32_t count = wanted;
    int32_t after = 0;
    EXPECT_HR(S_OK, Scan(&wire.buffer, "%#b,%d", {&count, reinterpret_cast<uint8_t*>(read), &after}));
    EXPECT_EQ(wanted, count);
    EXPECT_EQ(std::string("ab\ncdefg", 8).substr(0, static_cast<size_t>(wanted)), std::string(read, static_cast<size_t>(wanted)));
    EXPECT_EQ(5, after);
  }
}

// On a socket the device read that brings the header may end at a line feed of the data, and the buffer's
// reads may end anywhere: the data are the stated bytes at every read-buffer size, and what follows them
// is the message's own terminator, which the next discard takes, and no more. (Whether the scan saw the
// message end depends on whether its terminator straddled two fills: only success is asked.)
TEST(BlockScanTest, DataAreTheStatedBytesOnASocketAtEveryReadBufferSize) {
  const struct {
    const char* name;
    std::string readTerminator;
    std::string data;
  } cases[] = {
      {"LineFeedFirst", "\n", "\nABC"},
      {"LineFeedInside", "\n", "A\nBC"},
      {"LineFeedLast", "\n", "ABC\n"},
      {"LineFeedsOnly", "\n", "\n\n"},
      {"TwoByteTerminatorFirst", "\r\n", "\r\nAB"},
      {"TwoByteTerminatorLast", "\r\n", "AB\r\n"},
      {"LineFeedFirstUnderATwoByteTerminator", "\r\n", "\nAB"},
  };
  for (const auto& c : cases) {
    const std::string message = DefiniteHeader(c.data.size()) + c.data + c.readTerminator;
    for (const char* format : {"%#b", "%$Sb", "%*#b"}) {
      for (LONG size = 1; size <= static_cast<LONG>(message.size()) + 1; ++size) {
        SCOPED_TRACE(std::string(c.name) + " " + format + ", read buffer of " + std::to_string(size));
        SocketWire wire(c.readTerminator, size);
        wire.device.QueueReply(message);
        wire.device.QueueReply("next" + c.readTerminator);
        std::string read(8, '\0');
        int32_t count = static_cast<int32_t>(read.size());
        SAFEARRAY* psa = nullptr;
        const HRESULT hr = std::string_view(format) == "%$Sb"
                               ? Scan(&wire.buffer, format, {&psa})
                               : Scan(&wire.buffer, format, {&count, reinterpret_cast<uint8_t*>(read.data())});
        EXPECT_TRUE(SUCCEEDED(hr)) << testing::PrintToString(Status(hr));
        if (psa) {
          const std::vector<uint8_t> elements = ElementsOf<uint8_t>(psa);
          read.assign(elements.begin(), elements.end());
          count = static_cast<int32_t>(read.size());
          SafeArrayDestroy(psa);
        }
        EXPECT_EQ(static_cast<int32_t>(c.data.size()), count);
        if (std::string_view(format) != "%*#b") {
          EXPECT_EQ(c.data, read.substr(0, c.data.size()));
        }
        EXPECT_EQ("next", wire.NextMessage());
      }
    }
  }
}

// A suppressed read counts what it read: a block whole, data to the end of the message up to the count.
TEST(BlockScanTest, SuppressedReadCountsTheElementsRead) {
  const struct {
    const char* format;
    std::string reply;
    int32_t count;  // given
    int32_t read;   // the count afterwards
  } cases[] = {
      {"%*#hb", std::string("#14\x00\x01\x00\x02\n", 8), 7, 2},
      {"%*#hb", std::string("#15\x00\x01\x00\x02\x03\n", 9), 7, 2},
      {"%*#b", "#14ABCD\n", 1, 4},
      {"%*#b", "#0ABC\n", 8, 3},
      {"%*#b", "#0ABC\n", 2, 2},
      {"%*#b", "#10\n", 7, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " of " + c.reply);
    Wire wire;
    wire.device.QueueReply(c.reply);
    wire.device.QueueReply("next\n");
    int32_t count = c.count;
    EXPECT_TRUE(SUCCEEDED(Scan(&wire.buffer, c.format, {&count})));
    EXPECT_EQ(c.read, count);
    EXPECT_EQ("next", wire.NextMessage());
  }
}

// Raw binary has no header and no terminator: every byte of the message is data, a line feed too, and a
// read ends at its count or at the end of the message, suppressed or not.
TEST(RawScanTest, EveryByteOfTheMessageUpToTheCount) {
  const struct {
    const char* name;
    const char* size;  // the element size letter
    std::string reply;
    int32_t count;  // given
    HRESULT status;
    std::vector<int16_t> values;  // the elements read
  } cases[] = {
      {"EndsInALineFeed", "", std::string("\x01\x02\x03\n"), 4, S_OK, {1, 2, 3, 10}},
      {"CountBeyondTheMessage", "", std::string("\x01\x02\x03\n"), 8, S_OK, {1, 2, 3, 10}},
      {"CountWithinTheMessage", "", std::string("\x01\x02\x03\x04\n"), 2, MoreDataStatus, {1, 2}},
      {"ShortsEndingInALineFeed", "h", std::string("\x00\x01\x00\n", 4), 8, S_OK, {1, 10}},
  };
  for (const auto& c : cases) {
    for (const bool suppressed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (suppressed ? ", suppressed" : ""));
      Wire wire;
      wire.device.QueueReply(c.reply);
      wire.device.QueueReply("next\n");
      std::vector<int16_t> shorts(8, 7);
      std::vector<uint8_t> bytes(8, 7);
      int32_t count = c.count;
      const std::string format = std::string(suppressed ? "%*#" : "%#") + c.size + "y";
      const bool wide = *c.size != '\0';
      EXPECT_HR(c.status, suppressed ? Scan(&wire.buffer, format, {&count})
                          : wide     ? Scan(&wire.buffer, format, {&count, shorts.data()})
                                     : Scan(&wire.buffer, format, {&count, bytes.data()}));
      EXPECT_EQ(static_cast<int32_t>(c.values.size()), count);
      if (!suppressed) {
        std::vector<int16_t> read = wide ? shorts : std::vector<int16_t>(bytes.begin(), bytes.end());
        read.resize(c.values.size());
        EXPECT_EQ(c.values, read);
      }
      EXPECT_EQ("next", wire.NextMessage());
    }
  }
}

TEST(BlockScanTest, SuppressedBlockConsumesExactlyTheBlock) {
  for (const size_t chunk : kChunkSizes) {
    Wire wire(chunk);
    wire.device.QueueReply(std::string("#14\n\n\n\n,5\n"));
    int32_t after = 0;
    EXPECT_HR(S_OK, Scan(&wire.buffer, "%*b,%d", {&after}));
    EXPECT_EQ(5, after);
  }
}

TEST(BlockScanTest, ZeroCountStoresNothingAndConsumesTheBlock) {
  Wire wire;
  wire.device.QueueReply(std::string("#14\x00\x01\x00\x02,5\n", 10));
  int16_t read[2] = {7, 7};
  int32_t count = 0;
  int32_t after = 0;
  EXPECT_HR(S_OK, Scan(&wire.buffer, "%#hb,%d", {&count, read, &after}));
  EXPECT_EQ(0, count);
  EXPECT_EQ(7, read[0]);
  EXPECT_EQ(5, after);
}

TEST(BlockScanTest, ArgumentsThatDoNotFit) {
  Wire wire;
  wire.device.QueueReply("#14abcd\n");
  int16_t read[2] = {};
  EXPECT_HR(E_UNEXPECTED, Scan(&wire.buffer, "%hb", {read}));  // no count for a plain array
  int32_t negative = -1;
  EXPECT_HR(E_INVALIDARG, Scan(&wire.buffer, "%#hb", {&negative, read}));
  EXPECT_HR(E_INVALIDARG, Scan(&wire.buffer, "%$Shb", {static_cast<SAFEARRAY**>(nullptr)}));
}

TEST(BlockPrintTest, CountsAndArraysThatDoNotFit) {
  const int16_t values[] = {1, 2};
  std::string out;
  EXPECT_HR(E_UNEXPECTED, CFormattedIo::FormatString(&out, nullptr, "%hb", {values}));
  EXPECT_HR(E_UNEXPECTED, CFormattedIo::FormatString(&out, nullptr, "%*hb", {-1, values}));
  EXPECT_HR(E_INVALIDARG, CFormattedIo::FormatString(&out, nullptr, "%2hb", {static_cast<const int16_t*>(nullptr)}));
  // 125000000 doubles need ten length digits: refused before any element is read.
  EXPECT_HR(E_INVALIDARG, CFormattedIo::FormatString(&out, nullptr, "%*Zb", {125'000'000, values}));
  SAFEARRAY* longs = SafeArrayCreateVector(VT_I4, 0, 2);
  EXPECT_HR(E_INVALIDARG, CFormattedIo::FormatString(&out, nullptr, "%$Shb", {longs}));
  SAFEARRAYBOUND fromOne{2, 1};
  SAFEARRAY* oneBased = SafeArrayCreate(VT_I2, 1, &fromOne);
  EXPECT_HR(E_INVALIDARG, CFormattedIo::FormatString(&out, nullptr, "%$Shb", {oneBased}));
  EXPECT_EQ("", out);
  SafeArrayDestroy(longs);
  SafeArrayDestroy(oneBased);
}

// Two shorts, and none.
TEST(BlockPrintTest, ZeroElementsGiveTheEmptyBlock) {
  const int16_t values[] = {1, 2};
  EXPECT_EQ("#10\n", Sent("%*hb", {0, values}));
  EXPECT_EQ(std::string("#14\x00\x01\x00\x02\n", 8), Sent("%2hb", {values}));
}

}  // namespace
