// libFuzzer target of the I/O session's reads: the base session over a scripted meter that answers the
// command "Q?" with the input's stream (and a line feed, then END), delivered in chunks, and "K?" with
// +7. The first input byte picks the chunk size, the second how many operations run; then two bytes for
// each operation pick it (a query, or a write and a read, of a string, a number, bytes or a list; a buffer
// size or a read terminator; how the meter answers its next command: at once, late, never, or cut after
// some bytes, the markers of getting back in step among them) and its details.
// Status codes are expected; crashes, sanitizer reports, leaks, hangs, stored elements beyond the
// caller's count, a "K?" query that succeeds with another reply, and a session that is not back in step
// by the second query once the meter answers again are findings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>

#include "comrt/safearray.h"
#include "fakes/fake_enum_formatter.h"
#include "fakes/recording_error_reporter.h"
#include "fuzz_check.h"
#include "io/instr_error_poller.h"
#include "scripted_io_session.h"
#include "scripted_reply.h"  // the chunk sizes

namespace {

constexpr LONG kMaxCount = 4;

// Storage of each element type; the pointer picks one by the detail byte.
struct Numbers {
  BYTE bytes[kMaxCount]{};
  SHORT shorts[kMaxCount]{};
  LONG longs[kMaxCount]{};
  float floats[kMaxCount]{};
  double doubles[kMaxCount]{};

  NumberPointer Pick(uint8_t detail) {
    switch (detail % 5) {
      case 0: return bytes;
      case 1: return shorts;
      case 2: return longs;
      case 3: return floats;
      default: return doubles;
    }
  }
};

std::string_view Separators(uint8_t detail) { return detail & 0x80 ? ", ;" : ","; }
bool FlushToEnd(uint8_t detail) { return detail & 0x40; }
LONG MaxCount(uint8_t detail) { return (detail >> 3) % (kMaxCount + 1); }

// Runs a list read of at most maxCount elements with the count's address.
template <class Read>
void CheckCount(LONG maxCount, Read&& read) {
  LONG count = -1;
  if (SUCCEEDED(read(&count))) FuzzCheck(count >= 0 && count <= maxCount, "a list stores at most the count asked for");
}

// A query whose reply is known: when it succeeds, the reply was its own.
HRESULT QueryKnown(ScriptedIoSession& s) {
  LONG known = 0;
  const HRESULT hr = s.QueryNumber("K?", &known, true, kKeepTimeout);
  if (SUCCEEDED(hr)) FuzzCheck(known == 7, "a query that succeeds gets its own reply");
  return hr;
}

using Operation = void (*)(ScriptedIoSession&, uint8_t detail);

constexpr Operation kOperations[] = {
    [](ScriptedIoSession& s, uint8_t) {
      std::string text;
      s.QueryString("Q?", &text, kKeepTimeout);
    },
    [](ScriptedIoSession& s, uint8_t) {
      BSTR text = nullptr;
      s.QueryString("Q?", &text, kKeepTimeout);
      SysFreeString(text);
    },
    [](ScriptedIoSession& s, uint8_t detail) {
      Numbers numbers;
      s.QueryNumber("Q?", numbers.Pick(detail), FlushToEnd(detail), kKeepTimeout);
    },
    [](ScriptedIoSession& s, uint8_t detail) {
      constexpr LONG kTypes[] = {kListUi1, kListI2, kListI4, kListR4, kListR8, kListBstr};
      SAFEARRAY* list = nullptr;
      s.QueryList("Q?", &list, kTypes[detail % std::size(kTypes)], Separators(detail), kKeepTimeout);
      if (list) SafeArrayDestroy(list);
    },
    [](ScriptedIoSession& s, uint8_t detail) {
      CComBSTR values[kMaxCount];
      CheckCount(MaxCount(detail), [&](LONG* count) {
        return s.QueryList("Q?", values, MaxCount(detail), count, Separators(detail), kKeepTimeout);
      });
    },
    [](ScriptedIoSession& s, uint8_t detail) {
      Numbers numbers;
      CheckCount(MaxCount(detail), [&](LONG* count) {
        return s.QueryList("Q?", numbers.Pick(detail), MaxCount(detail), count, Separators(detail), kKeepTimeout);
      });
    },
    [](ScriptedIoSession& s, uint8_t detail) {
      Numbers numbers;
      s.WriteString("Q?", true, kKeepTimeout);
      s.ReadNumber(numbers.Pick(detail), FlushToEnd(detail), kKeepTimeout);
    },
    [](ScriptedIoSession& s, uint8_t) {
      std::string text;
      s.WriteString("Q?", true, kKeepTimeout);
      s.ReadString(&text, kKeepTimeout);
    },
    [](ScriptedIoSession& s, uint8_t detail) {
      BYTE bytes[16];
      const LONG count = detail % 17;
      LONG read = -1;
      const HRESULT hr = s.ReadBytes(bytes, count, &read, FlushToEnd(detail), kKeepTimeout);
      if (SUCCEEDED(hr)) FuzzCheck(read >= 0 && read <= count, "a read gives at most the bytes asked for");
    },
    [](ScriptedIoSession& s, uint8_t detail) {
      Numbers numbers;
      CheckCount(MaxCount(detail), [&](LONG* count) {
        return s.ReadList(numbers.Pick(detail), MaxCount(detail), count, Separators(detail), kKeepTimeout);
      });
    },
    [](ScriptedIoSession& s, uint8_t) { s.ClearReadBuffer(kKeepTimeout); },
    [](ScriptedIoSession& s, uint8_t detail) { s.SetBufferSize(detail % 3, detail / 3 % 17 + 1); },
    [](ScriptedIoSession& s, uint8_t detail) {
      constexpr std::string_view kTerminators[] = {"\n", "\r\n", ";"};
      s.SetReadTerminator(kTerminators[detail % std::size(kTerminators)]);
    },
    [](ScriptedIoSession& s, uint8_t detail) {
      s.fates.push_back({static_cast<ScriptedIoSession::Fate>(detail % 4), detail / 4u});
    },
    [](ScriptedIoSession& s, uint8_t) { QueryKnown(s); },
};

class NoPoll final : public IInstrErrorPoller {
 public:
  HRESULT PollForErrors() override { return S_OK; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t operations = std::min<size_t>(data[1] % 16 + 1, (size - 2) / 2);
  const uint8_t* picks = data + 2;
  const std::string_view stream(reinterpret_cast<const char*>(picks + 2 * operations), size - 2 - 2 * operations);

  NoPoll poller;
  RecordingErrorReporter reporter;
  FakeEnumFormatter enums;
  ScriptedIoSession session;
  session.chunkSize = kChunkSizes[data[0] % std::size(kChunkSizes)];
  session.Answer("Q?", std::string(stream));
  session.Answer("K?", "+7");
  // The queries of the markers a session that owes a reply sends to get back in step, answered as a meter
  // does; the identity starts with a digit, so that a marker's reply taken for K?'s shows.
  session.Answer("*IDN?", "9,FUZZ,0,1.0");
  session.Answer("*STB?", "0");
  FuzzCheck(SUCCEEDED(session.Open("TCPIP0::127.0.0.1::5025::SOCKET", &poller, &reporter, &enums)),
            "the scripted session opens");
  for (size_t i = 0; i < operations; ++i) kOperations[picks[2 * i] % std::size(kOperations)](session, picks[2 * i + 1]);
  // Whatever is left of the earlier replies and however many were lost, once the meter answers again the
  // second query at the latest reads its own reply.
  session.SettleDown();
  HRESULT hr = QueryKnown(session);
  if (FAILED(hr)) hr = QueryKnown(session);
  FuzzCheck(hr == S_OK, "the session is back in step by the second query once the meter answers again");
  session.Close();
  return 0;
}
