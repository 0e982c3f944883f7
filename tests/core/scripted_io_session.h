// An I/O session over a scripted meter: the real base session (buffer, formatted I/O, polls, timeouts)
// on a transport that records every line the meter receives and answers the commands it is given.
// The meter reads what it receives as a meter on a socket does (see CProgramMessageScanner): a line ends at
// a line feed outside strings and definite-length block data; END ends nothing.
// Failures can be scripted for the open, for the write of a command and for the read of its reply, and
// the meter can lose replies or send them late or cut. A reply has arrived once queued, unless it comes
// late: it arrives when a read reaches it. Writes can also reach the meter from others on the connection,
// unseen by the session.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/error_info.h"
#include "comrt/exception.h"
#include "comrt/safearray.h"
#include "comrt/variant.h"
#include "io/base_session.h"
#include "io/program_message_scanner.h"
#include "quvelle/quvelle_enums.h"

class ScriptedIoSession : public CIoSession {
 public:
  static constexpr HRESULT kTimeout = E_QUVELLE_IO_TIMEOUT;

  // The reply (sent with a line feed and END) each time the command arrives.
  void Answer(const std::string& command, const std::string& reply) { m_answers[command] = {reply + "\n", S_OK}; }
  // Reading the reply to the command fails.
  void FailReply(const std::string& command, HRESULT failure) { m_answers[command] = {"", failure}; }
  // A write that ends a line of the command fails: none of it arrives, and the line it continued is lost.
  void FailWrite(const std::string& command, HRESULT failure) { m_writeFailures[command] = failure; }
  // The meter holds the start of a line whose end has not come.
  bool HoldsOpenLine() const { return m_scanner.LineOpen(); }
  // Bytes another user of the connection writes (through the formatted I/O object that direct I/O hands
  // out, say): they reach the meter, and the session learns only that someone wrote.
  void WriteFromOthers(std::string_view bytes) {
    ++m_nOthersWrites;
    Receive(bytes);
  }
  size_t Count(std::string_view command) const { return std::count(messages.begin(), messages.end(), command); }

  // How the meter answers the next commands it answers, one fate each, in order (then whole): the reply
  // comes at once, late, never, or cut: its first cutAt bytes, then nothing until a read times out, then,
  // late, the rest.
  enum class Fate { Whole, Late, Lost, Cut };
  struct Answering {
    Fate fate;
    size_t cutAt = 0;
  };
  std::deque<Answering> fates;
  // Time passes and the meter answers again: every reply still to come has arrived whole, and no read
  // times out for want of one.
  void SettleDown() {
    fates.clear();
    std::erase_if(m_replies, [](const Reply& reply) { return reply.failure == kTimeout; });
    for (Reply& reply : m_replies) reply.late = false;
  }

  HRESULT Open(std::string_view resourceDescriptor, IInstrErrorPoller* poller, IErrorReporter* reporter,
               IEnumFormatter* formatter) override {
    if (FAILED(openFailure)) return openFailure;
    return CIoSession::Open(resourceDescriptor, poller, reporter, formatter);
  }

  HRESULT ReadStatusByte(SHORT*) override { return E_NOTIMPL; }
  HRESULT Lock(LONG, LONG, std::string_view, std::string*) override { return E_NOTIMPL; }
  HRESULT Unlock() override { return E_NOTIMPL; }
  HRESULT Clear() override {
    ++clears;
    m_replies.clear();
    return FAILED(clearFailure) ? SetErrorObject(clearFailure, GUID_NULL, nullptr, "The device clear failed.") : S_OK;
  }
  HRESULT SetTimeout(LONG ms) override {
    m_timeout = ms;
    return S_OK;
  }
  HRESULT GetTimeout(LONG* plTimeout) override {
    *plTimeout = RunningCall() ? RunningCall()->CallTimeout() : m_timeout;
    return S_OK;
  }
  HRESULT SetTerminationCharacter(BYTE) override { return S_OK; }
  HRESULT GetTerminationCharacter(BYTE* pcTermChar) override {
    *pcTermChar = '\n';
    return S_OK;
  }
  HRESULT SetTerminationCharacterEnabled(bool) override { return S_OK; }
  HRESULT GetTerminationCharacterEnabled(bool* pbEnabled) override {
    *pbEnabled = false;
    return S_OK;
  }
  HRESULT SetSendEndEnabled(bool on) override {
    m_sendEnd = on;
    return S_OK;
  }
  HRESULT GetSendEndEnabled(bool* pbEnabled) override {
    *pbEnabled = m_sendEnd;
    return S_OK;
  }

  HRESULT LowLevelReadNoPoll(BYTE* pBuf, LONG count, LONG* pcbRead, LONG) override {
    std::string bytes;
    const HRESULT hr = Take(count, &bytes);
    if (!bytes.empty()) std::memcpy(pBuf, bytes.data(), bytes.size());
    *pcbRead = static_cast<LONG>(bytes.size());
    return hr;
  }
  // The drain before a query reads this way, and the discard of a reply's rest the next.
  HRESULT LowLevelReadNoPoll(SAFEARRAY** ppsaBuf, LONG count, LONG) override {
    std::string bytes;
    const HRESULT hr = Take(count, &bytes);
    *ppsaBuf = FAILED(hr) ? nullptr : SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    void* data = nullptr;
    if (!bytes.empty() && SUCCEEDED(SafeArrayAccessData(*ppsaBuf, &data))) {
      std::memcpy(data, bytes.data(), bytes.size());
      SafeArrayUnaccessData(*ppsaBuf);
    }
    return hr;
  }
  HRESULT LowLevelReadStringNoPoll(BSTR* pbstrBuf, LONG count, LONG) override {
    std::string bytes;
    const HRESULT hr = Take(count, &bytes);
    *pbstrBuf = FAILED(hr) ? nullptr : AnsiToBstr(bytes);
    return hr;
  }
  HRESULT LowLevelWriteNoPoll(const BYTE* pBuf, LONG count, LONG* pcbWritten, LONG) override {
    NoteTimeout();
    *pcbWritten = 0;
    const HRESULT hr = Receive({reinterpret_cast<const char*>(pBuf), static_cast<size_t>(count)});
    if (SUCCEEDED(hr)) *pcbWritten = count;
    return hr;
  }
  // The text as given, each character one byte, as VISA-COM writes text.
  HRESULT LowLevelWriteStringNoPoll(BSTR text, LONG* pcbWritten, LONG timeout) override {
    return CallAtBoundary([&] {
      const std::string bytes = BstrToAnsi(text);
      return LowLevelWriteNoPoll(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<LONG>(bytes.size()),
                                 pcbWritten, timeout);
    });
  }

  // The direct road past the buffer, as the VISA-COM session's direct I/O takes it: one whole reply, a
  // write of bytes, a write of text as given (the COM road's).
  HRESULT ReadDirectReply(std::string* pReply) {
    CChunkedText<char> reply;
    const HRESULT hr = ReadDirect(&reply);
    pReply->resize(reply.size());
    reply.CopyTo(pReply->data());
    return hr;
  }
  HRESULT WriteDirectBytes(std::string_view bytes) {
    return WriteDirect(bytes, [&](LONG* pWritten) {
      return LowLevelWriteNoPoll(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<LONG>(bytes.size()),
                                 pWritten, kKeepTimeout);
    });
  }
  HRESULT WriteDirectText(BSTR text) {
    return CallAtBoundary([&] {
      return WriteDirect(BstrToAnsi(text),
                         [&](LONG* pWritten) { return LowLevelWriteStringNoPoll(text, pWritten, kKeepTimeout); });
    });
  }

  // Not used under the buffer.
  HRESULT LowLevelReadStringNoPoll(std::string*, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelWriteNoPoll(SAFEARRAY*, LONG, LONG*, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelWriteStringNoPoll(const std::string&, LONG*, LONG) override { return E_NOTIMPL; }

  HRESULT openFailure = S_OK;
  HRESULT clearFailure = S_OK;  // with an error object that says so
  size_t chunkSize = SIZE_MAX;        // the most bytes one device read gives
  std::vector<std::string> messages;  // every line received, without its line feed
  std::vector<LONG> timeouts;         // the timeout each device transfer ran under, in order
  int clears = 0;

 private:
  struct Reply {
    std::string bytes;
    HRESULT failure;
    bool late = false;  // not arrived until a read reaches it
    bool ends = true;   // the message ends with its last byte
  };

  // The reply given for the message, or, as a meter does for several queries joined by ';' that have no
  // reply of their own, their replies joined by ';' in one message.
  std::optional<Reply> AnswerTo(const std::string& message) const {
    if (const auto answer = m_answers.find(message); answer != m_answers.end()) return answer->second;
    if (message.find(';') == std::string::npos) return std::nullopt;
    Reply joined{"", S_OK};
    for (size_t start = 0; start <= message.size();) {
      const size_t end = std::min(message.find(';', start), message.size());
      const auto part = m_answers.find(message.substr(start, end - start));
      if (part == m_answers.end() || FAILED(part->second.failure)) return std::nullopt;
      joined.bytes += (start == 0 ? "" : ";") + part->second.bytes.substr(0, part->second.bytes.size() - 1);
      start = end + 1;
    }
    joined.bytes += '\n';
    return joined;
  }

  // The lines the bytes end, each answered in order (an empty line is no command); the start of a line whose
  // end has not come is kept. A write that ends a line whose write is to fail fails whole.
  HRESULT Receive(std::string_view bytes) {
    CProgramMessageScanner scanner = m_scanner;
    std::string line = m_line;
    std::vector<std::string> lines;
    for (size_t i = 0; i < bytes.size(); ++i) {
      const bool endsLine = bytes[i] == CProgramMessageScanner::kLineEnd && scanner.LineEndEndsLine();
      scanner.Scan(bytes.substr(i, 1));
      if (!endsLine) line += bytes[i];
      if (endsLine && !line.empty()) lines.push_back(std::exchange(line, {}));
    }
    for (const std::string& ended : lines) {
      if (const auto failure = m_writeFailures.find(ended); failure != m_writeFailures.end()) {
        m_scanner.Reset();
        m_line.clear();
        return failure->second;
      }
    }
    m_scanner = scanner;
    m_line = std::move(line);
    for (std::string& ended : lines) {
      if (const auto answer = AnswerTo(ended)) Queue(*answer);
      messages.push_back(std::move(ended));
    }
    return S_OK;
  }

  bool OthersWrote() override { return std::exchange(m_nOthersWrites, 0) > 0; }
  bool InputArrived() override {
    return !m_replies.empty() && !m_replies.front().late && SUCCEEDED(m_replies.front().failure);
  }
  void Queue(const Reply& reply) {
    Answering answering{Fate::Whole};
    if (SUCCEEDED(reply.failure) && !fates.empty()) {
      answering = fates.front();
      fates.pop_front();
    }
    const size_t cutAt = std::min(answering.cutAt, reply.bytes.size());
    switch (answering.fate) {
      case Fate::Whole:
        m_replies.push_back(reply);
        break;
      case Fate::Late:
        m_replies.push_back({reply.bytes, S_OK, true});
        break;
      case Fate::Lost:
        break;
      case Fate::Cut:
        if (cutAt > 0) m_replies.push_back({reply.bytes.substr(0, cutAt), S_OK, false, false});
        m_replies.push_back({"", kTimeout});
        m_replies.push_back({reply.bytes.substr(cutAt), S_OK, true});
        break;
    }
  }

  void NoteTimeout() {
    LONG timeout = 0;
    GetTimeout(&timeout);
    timeouts.push_back(timeout);
  }
  // The next bytes of the first queued reply, at most count and chunkSize.
  HRESULT Take(LONG count, std::string* bytes) {
    NoteTimeout();
    if (m_replies.empty()) return kTimeout;
    Reply& reply = m_replies.front();
    if (FAILED(reply.failure)) {
      const HRESULT failure = reply.failure;
      m_replies.pop_front();
      return failure;
    }
    const size_t n = std::min({static_cast<size_t>(std::max(count, LONG{0})), chunkSize, reply.bytes.size() - m_offset});
    bytes->assign(reply.bytes, m_offset, n);
    m_offset += n;
    reply.late = false;
    if (m_offset < reply.bytes.size()) return MoreDataStatus;
    const bool ends = reply.ends;
    m_replies.pop_front();
    m_offset = 0;
    return ends ? S_OK : MoreDataStatus;
  }

  std::map<std::string, Reply> m_answers;
  std::map<std::string, HRESULT> m_writeFailures;
  std::deque<Reply> m_replies;
  size_t m_offset = 0;
  CProgramMessageScanner m_scanner;  // the meter's reading of what it received
  std::string m_line;                // the start of a line whose end has not come
  int m_nOthersWrites = 0;           // writes of others not yet told to the session
  bool m_sendEnd = true;
  LONG m_timeout = 2000;
};
