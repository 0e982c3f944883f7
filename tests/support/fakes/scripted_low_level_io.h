// A scripted device under CInstrBuffer: replies are queued as messages and delivered in chunks of at
// most a chosen size; writes are recorded with the state of the send-END switch. Failures can be
// scripted. Used by the tests and the scan fuzzer (no test framework here).
//
// Served as a socket, it reads as a VISA socket session does: the replies form one stream without END,
// and a read ends at its count or, while termination is enabled, after the termination character; a
// read that finds neither before the stream runs dry times out and drops what it took.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comrt/bstr.h"
#include "formatted_io/io_buffer.h"
#include "fakes/unused_low_level_io.h"

class ScriptedLowLevelIo final : public UnusedLowLevelIo {
 public:
  static constexpr HRESULT kTimeout = MakeHResult(0x80044215u);  // no reply queued

  struct Sent {
    std::string bytes;
    bool end;
  };

  // One message; it ends after its last byte (END), however many reads it takes.
  void QueueReply(std::string_view message) { m_replies.emplace_back(message); }
  void SetChunkSize(size_t size) { m_chunk = std::max<size_t>(size, 1); }
  void ServeAsSocket(char termChar) {
    m_bSocket = true;
    m_termChar = termChar;
  }
  size_t PendingReplyBytes() const { return m_replies.empty() ? 0 : m_replies.front().size() - m_offset; }
  size_t QueuedReplies() const { return m_replies.size(); }

  // What the instrument received, one string per message (bytes joined up to each send with END).
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    std::string current;
    for (const Sent& s : sent) {
      current += s.bytes;
      if (s.end) messages.push_back(std::exchange(current, {}));
    }
    return messages;
  }

  std::vector<Sent> sent;
  bool sendEnd = true;
  bool termCharEnabled = true;
  int termCharSets = 0;
  int readCalls = 0;
  int failReadNumber = -1;    // the read call (counted from 0) that fails with readFailure
  HRESULT readFailure = E_FAIL;
  int failWriteNumber = -1;  // the write call (counted from 0) that fails with writeFailure
  HRESULT writeFailure = E_FAIL;
  int shortWriteNumber = -1;  // the write call that takes one byte less
  HRESULT setTermCharFailure = S_OK;

  HRESULT SetTerminationCharacterEnabled(bool on) override {
    ++termCharSets;
    if (FAILED(setTermCharFailure)) return setTermCharFailure;
    termCharEnabled = on;
    return S_OK;
  }
  HRESULT GetTerminationCharacterEnabled(bool* pbEnabled) override {
    *pbEnabled = termCharEnabled;
    return S_OK;
  }
  HRESULT SetSendEndEnabled(bool on) override {
    sendEnd = on;
    return S_OK;
  }
  HRESULT GetSendEndEnabled(bool* pbEnabled) override {
    *pbEnabled = sendEnd;
    return S_OK;
  }

  HRESULT LowLevelReadNoPoll(BYTE* pBuf, LONG count, LONG* pcbRead, LONG) override {
    *pcbRead = 0;
    std::string bytes;
    const HRESULT hr = Take(count, &bytes);
    if (SUCCEEDED(hr) && !bytes.empty()) std::memcpy(pBuf, bytes.data(), bytes.size());
    *pcbRead = static_cast<LONG>(bytes.size());
    return hr;
  }
  HRESULT LowLevelReadStringNoPoll(BSTR* pbstrBuf, LONG count, LONG) override {
    std::string bytes;
    const HRESULT hr = Take(count, &bytes);
    *pbstrBuf = SUCCEEDED(hr) ? AnsiToBstr(bytes) : nullptr;
    return hr;
  }
  HRESULT LowLevelWriteNoPoll(const BYTE* pBuf, LONG count, LONG* pcbWritten, LONG) override {
    const int number = writeCalls++;
    if (number == failWriteNumber) return writeFailure;
    const LONG taken = number == shortWriteNumber ? count - 1 : count;
    sent.push_back({std::string(reinterpret_cast<const char*>(pBuf), static_cast<size_t>(taken)), sendEnd});
    *pcbWritten = taken;
    return S_OK;
  }

 private:
  HRESULT Take(LONG count, std::string* bytes) {
    const int number = readCalls++;
    if (number == failReadNumber) return readFailure;
    if (m_bSocket) return TakeFromStream(count, bytes);
    if (m_replies.empty()) return kTimeout;
    const std::string& reply = m_replies.front();
    const size_t n = std::min({static_cast<size_t>(std::max(count, LONG{0})), m_chunk, reply.size() - m_offset});
    bytes->assign(reply, m_offset, n);
    m_offset += n;
    if (m_offset < reply.size()) return MoreDataStatus;
    m_replies.pop_front();
    m_offset = 0;
    return S_OK;
  }

  HRESULT TakeFromStream(LONG count, std::string* bytes) {
    const size_t wanted = static_cast<size_t>(std::max(count, LONG{0}));
    while (bytes->size() < wanted && !m_replies.empty()) {
      const std::string& reply = m_replies.front();
      size_t n = std::min(wanted - bytes->size(), reply.size() - m_offset);
      const size_t at = termCharEnabled ? reply.find(m_termChar, m_offset) : std::string::npos;
      const bool atTermChar = at < m_offset + n;
      if (atTermChar) n = at + 1 - m_offset;
      bytes->append(reply, m_offset, n);
      m_offset += n;
      if (m_offset == reply.size()) {
        m_replies.pop_front();
        m_offset = 0;
      }
      if (atTermChar) return S_OK;
    }
    if (bytes->size() == wanted) return MoreDataStatus;
    bytes->clear();
    return kTimeout;
  }

  std::deque<std::string> m_replies;
  size_t m_offset = 0;
  size_t m_chunk = SIZE_MAX;
  bool m_bSocket = false;
  char m_termChar = '\n';
  int writeCalls = 0;
};
