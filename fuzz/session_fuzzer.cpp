// libFuzzer target of the I/O session: the base session over a scripted meter that answers the command
// "Q?" with the input's stream (and a line feed, then END), delivered in chunks, "K?" with +7, and each
// direct query with a number of its own. The session first asks "*IDN?", as Initialize does, so that it
// knows the meter's identity. The first input byte picks the chunk size, the second how many operations
// run (1 to 16); then each operation: a byte picks it, and one or two bytes its details; the rest of the
// input is the stream. The operations: the driver's own (a query, or a write and a read, of a string, a
// number, bytes or a list; a buffer size or a read terminator; how the meter answers its next command: at
// once, late, never, or cut after some bytes, the markers of getting back in step among them) and direct
// I/O's (writes of one to three lines of strings, blocks, non-decimal numbers, queries and settings, the
// last maybe left open, as bytes, as the COM road's text, or by another user of the connection whom the
// session does not see; reads of a whole reply, and reads of a count as the C road makes them).
// Status codes are expected; crashes, sanitizer reports, leaks, hangs, stored elements beyond the
// caller's count, a "K?" query that succeeds with another reply, a direct read that succeeds with anything
// but a reply owed to a direct query of the last direct write that owes any (in order, each once), and a
// session that is not back in step by the second query once the meter answers again are findings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/commands_begun.h"
#include "comrt/bstr.h"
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

// ---- Direct I/O

// The pieces of a direct write, one line each. Each '%' becomes a number of its own, and the meter answers
// the query that holds it with that number, so every direct reply names its query ("+n", joined by ';' for
// queries joined by ';'). A line left open may stop at the '|': inside a string, a block's header or data, a
// non-decimal number; the rest goes out first in the next direct write. ';' never stands inside a string or
// block: the scripted meter splits joined queries at every ';'.
constexpr std::string_view kPieces[] = {
    "DIR:NUM? |%",
    "DIR:STR \"say \"\"a?|\"\" twice\"",
    "DIR:STR? 'it''s ?|',%",
    "DIR:BLK #17a?\nb|\n?c",
    "DIR:BLK? #2|05ab?\nc,%",
    "DIR:HEX #H3|F",
    "DIR:HEX? #|HFF,%",
    "DIR:NUM? %;DIR:OCT? #Q17,|%",
    "DIR:SET 5|",
    "DIR:STR? \"a\n|b?\",%",
    "DIR:BLK? %,#0x?\"|y",
    "DIR:STR '\"?\"|'",
    "DIR:BLK? #3004?\n\n|?,%",
    "DIR:BIN #B1|01;DIR:SET 6",
    "DIR:STR \"\"\"\"|",
    "DIR:CNT? #b1|010,%",
};

// The direct road as a caller takes it, with the book of the replies a direct read may return: those owed
// to the direct queries sent since the session last got back in step, in order, each once. Between direct
// writes that continue one line the session does not get back in step, and it cannot see the writes of
// others: their replies join the book.
class DirectIo {
 public:
  enum class Road { kBytes, kComText, kOthers };

  explicit DirectIo(ScriptedIoSession& session) : m_session(session) {}

  // Runs one operation, then books what it did to the road: a driver command's line end that ended the open
  // line, a driver command that went out (the session got back in step before it), a command that began
  // (it drops what the C road kept of a reply).
  template <class Operation>
  void Run(Operation&& operation) {
    const bool lineWasOpen = m_session.HoldsOpenLine();
    const size_t lines = m_session.messages.size();
    const uint64_t commands = CommandsBegunOnThisThread();
    operation();
    if (lineWasOpen && !m_session.HoldsOpenLine()) LineEnded();
    if (std::any_of(m_session.messages.begin() + static_cast<ptrdiff_t>(lines), m_session.messages.end(),
                    [](const std::string& line) { return line == "Q?" || line == "K?"; })) {
      m_owed.clear();
      m_next = 0;
    }
    if (CommandsBegunOnThisThread() != commands) m_kept.clear();
  }

  // One to three lines; choice: bits 0-1 how many, bit 2 the last is left open, bit 3 at its '|' (else
  // without its line feed alone), four bits a piece for each line from bit 4. Another user writes only
  // whole lines, and never while the meter holds an open line, which the write would join.
  void Write(uint16_t choice, Road road) {
    const bool continues = m_session.HoldsOpenLine();
    if (road == Road::kOthers && continues) return;
    const Composed write = Compose(choice, road != Road::kOthers);
    if (road == Road::kOthers) {
      m_session.WriteFromOthers(write.bytes);
    } else {
      const std::string bytes = (continues ? m_tail : "") + write.bytes;
      const HRESULT hr = road == Road::kBytes ? m_session.WriteDirectBytes(bytes)
                                              : m_session.WriteDirectText(CComBSTR(std::string_view(bytes)));
      if (FAILED(hr)) return;
      if (!continues) {  // the session got back in step before it
        m_owed.clear();
        m_next = 0;
      }
      LineEnded();
    }
    m_owed.insert(m_owed.end(), write.replies.begin(), write.replies.end());
    m_tail = write.tail;
    m_tailReply = write.tailReply;
  }

  // A whole reply, as the COM road's ReadBytes takes it.
  void Read() {
    std::string reply;
    ReadChecked(&reply);
  }
  // A read of count bytes as Quvelle_viRead makes it: the rest of the last reply, else a whole reply, of
  // which what does not fit is kept for the next such read.
  void ReadCounted(size_t count) {
    if (m_kept.empty() && FAILED(ReadChecked(&m_kept))) m_kept.clear();
    m_kept.erase(0, count);
  }

  // Finishes the open line as a caller must, so that driver commands go out again.
  void FinishOpenLine() {
    if (!m_session.HoldsOpenLine()) return;
    FuzzCheck(SUCCEEDED(m_session.WriteDirectBytes(m_tail)) && !m_session.HoldsOpenLine(),
              "a direct write finishes the line it left open");
  }

 private:
  struct Line {
    std::string text;
    size_t split = 0;   // where a line left open stops
    std::string reply;  // with its line feed; empty for a line that asks nothing
  };
  struct Composed {
    std::string bytes;
    std::vector<std::string> replies;  // of the lines it ends, in order
    std::string tail;                  // what ends the line it leaves open
    std::string tailReply;             // that line's reply
  };

  // The piece's text with its numbers, each the meter's answer to the query that holds it.
  Line Fill(std::string_view piece) {
    Line line;
    size_t partStart = 0;
    std::string number;  // of the query being read
    for (size_t i = 0; i <= piece.size(); ++i) {
      const char c = i < piece.size() ? piece[i] : ';';
      if (c == ';') {
        if (!number.empty()) {
          m_session.Answer(line.text.substr(partStart), "+" + number);
          line.reply += (line.reply.empty() ? "+" : ";+") + number;
        }
        if (i < piece.size()) line.text += c;
        partStart = line.text.size();
        number.clear();
      } else if (c == '%') {
        number = std::to_string(m_nNextNumber++);
        line.text += number;
      } else if (c == '|') {
        line.split = line.text.size();
      } else {
        line.text += c;
      }
    }
    if (!line.reply.empty()) line.reply += '\n';
    return line;
  }

  Composed Compose(uint16_t choice, bool mayLeaveOpen) {
    Composed write;
    const int lines = (choice & 3) % 3 + 1;
    for (int k = 0; k < lines; ++k) {
      const Line line = Fill(kPieces[choice >> (4 + 4 * k) & 15]);
      if (k + 1 == lines && mayLeaveOpen && (choice & 4)) {
        const size_t sent = (choice & 8) ? line.split : line.text.size();
        write.bytes += line.text.substr(0, sent);
        write.tail = line.text.substr(sent) + "\n";
        write.tailReply = line.reply;
      } else {
        write.bytes += line.text + "\n";
        if (!line.reply.empty()) write.replies.push_back(line.reply);
      }
    }
    return write;
  }

  // The open line ended: its reply, if it asks one and the meter read it whole, is owed like the others.
  void LineEnded() {
    if (!m_tailReply.empty()) m_owed.push_back(m_tailReply);
    m_tail.clear();
    m_tailReply.clear();
  }

  HRESULT ReadChecked(std::string* reply) {
    const HRESULT hr = m_session.ReadDirectReply(reply);
    if (SUCCEEDED(hr)) {
      const auto owed = std::find(m_owed.begin() + static_cast<ptrdiff_t>(m_next), m_owed.end(), *reply);
      FuzzCheck(owed != m_owed.end(),
                "a direct read that succeeds returns a reply owed to a direct query of the last direct write that "
                "owes any, in order, each once");
      m_next = static_cast<size_t>(owed - m_owed.begin()) + 1;
    }
    return hr;
  }

  ScriptedIoSession& m_session;
  uint32_t m_nNextNumber = 100;       // direct replies never read as K?'s +7
  std::vector<std::string> m_owed;   // the replies a direct read may return, in order
  size_t m_next = 0;                 // the first of them not passed
  std::string m_tail;                // what ends the open line
  std::string m_tailReply;           // the open line's reply
  std::string m_kept;                // what the C road keeps of the last reply
};

// The operations of the road past the buffer; a write takes two detail bytes, a read one.
struct DirectOperation {
  void (*run)(DirectIo&, uint16_t details);
  bool twoDetailBytes;
};
constexpr DirectOperation kDirectOperations[] = {
    {[](DirectIo& io, uint16_t choice) { io.Write(choice, DirectIo::Road::kBytes); }, true},
    {[](DirectIo& io, uint16_t choice) { io.Write(choice, DirectIo::Road::kComText); }, true},
    {[](DirectIo& io, uint16_t choice) { io.Write(choice, DirectIo::Road::kOthers); }, true},
    {[](DirectIo& io, uint16_t) { io.Read(); }, false},
    {[](DirectIo& io, uint16_t count) { io.ReadCounted(count % 12); }, false},
};
constexpr size_t kOperationCount = std::size(kOperations) + std::size(kDirectOperations);

struct Step {
  size_t operation;
  uint16_t details;
};

class NoPoll final : public IInstrErrorPoller {
 public:
  HRESULT PollForErrors() override { return S_OK; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::vector<Step> steps;
  size_t at = 2;
  for (size_t i = 0; i < data[1] % 16u + 1 && at + 2 <= size; ++i) {
    const size_t operation = data[at] % kOperationCount;
    const bool twoDetailBytes = operation >= std::size(kOperations) &&
                                kDirectOperations[operation - std::size(kOperations)].twoDetailBytes;
    if (twoDetailBytes && at + 3 > size) break;
    steps.push_back({operation, static_cast<uint16_t>(data[at + 1] | (twoDetailBytes ? data[at + 2] << 8 : 0))});
    at += twoDetailBytes ? 3 : 2;
  }
  const std::string_view stream(reinterpret_cast<const char*>(data + at), size - at);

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
  std::string identity;
  FuzzCheck(session.QueryString("*IDN?", &identity, kKeepTimeout) == S_OK, "the meter gives its identity at open");
  DirectIo direct(session);
  for (const Step& step : steps) {
    direct.Run([&] {
      if (step.operation < std::size(kOperations))
        kOperations[step.operation](session, static_cast<uint8_t>(step.details));
      else
        kDirectOperations[step.operation - std::size(kOperations)].run(direct, step.details);
    });
  }
  // Whatever is left of the earlier replies and however many were lost, once the meter answers again the
  // second query at the latest reads its own reply.
  direct.FinishOpenLine();
  session.SettleDown();
  HRESULT hr = QueryKnown(session);
  if (FAILED(hr)) hr = QueryKnown(session);
  FuzzCheck(hr == S_OK, "the session is back in step by the second query once the meter answers again");
  session.Close();
  return 0;
}
