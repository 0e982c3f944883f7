// The session's formatted I/O buffer: read-ahead and a write buffer in front of the raw device.
// Reads deliver one message at a time and strip the read terminator at its end; writes are gathered and
// sent in blocks of the write-buffer size, and only Flush(true) ends a command with the write terminator
// and END. Every failure of its own is reported through the error reporter (which must not be null).
//
// Its read buffer is the first of two read-ahead buffers under a session: it holds the bytes of the
// current message that a device read brought and no read of the session has delivered yet. The second is
// VISA-COM's: the bytes that arrived past the end of a device read (its count or termination character),
// which wait there for the next device read. A session drops what this one holds before each command.
//
// It also keeps the ledger of replies owed: the queries that went out and the replies that began to
// arrive, on its own road and, when told (NoteDirectWrite, NoteDirectReply), on the direct one past it.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "formatted_io/io_buffer.h"

class IErrorReporter;
class ILowLevelIo;

class CInstrBuffer : public IIoBuffer {
 public:
  // Both buffers start with 4096 bytes; the swap flag starts set.
  CInstrBuffer(ILowLevelIo* device, IErrorReporter* reporter, std::string_view readTerminator,
               std::string_view writeTerminator);
  virtual ~CInstrBuffer() = default;
  CInstrBuffer(const CInstrBuffer&) = delete;
  CInstrBuffer& operator=(const CInstrBuffer&) = delete;

  HRESULT ReadChar(char* pch) override;
  HRESULT Read(BSTR* pbstrBuf, LONG count, bool discardRest) override;
  HRESULT Read(SAFEARRAY** ppsaBuf, LONG count, bool discardRest) override;
  HRESULT Read(unsigned char* pBuf, LONG count, LONG* pActual, bool discardRest) override;
  HRESULT Read(char* pBuf, LONG count, LONG* pActual, bool discardRest) override;
  HRESULT UnreadChar() override;
  HRESULT ReadRaw(char* pBuf, LONG count, LONG* pActual, bool discardRest) override;
  void ExpectBinaryData(LONG length) override;
  HRESULT WriteChar(char ch, bool flush) override;
  HRESULT Write(BSTR text, LONG* pActual, bool flush) override;
  HRESULT Write(SAFEARRAY* psa, LONG count, LONG* pActual, bool flush) override;
  HRESULT Write(const char* text, LONG* pActual, bool flush) override;
  HRESULT Write(const char* pBuf, LONG count, LONG* pActual, bool flush) override;
  HRESULT WriteData(const char* pBuf, LONG count, LONG* pActual, bool flush) override;
  HRESULT ClearReadBuffer() override;
  HRESULT Flush(bool end) override;
  // Sizes below 1 are refused with E_INVALIDARG.
  HRESULT SetBufferSize(int which, LONG size) override;
  HRESULT GetReadBufferSize(LONG* pSize) override;
  HRESULT GetWriteBufferSize(LONG* pSize) override;
  bool GetSwapBytes() override { return m_bSwapBytes; }
  void SetSwapBytes(bool swap) override { m_bSwapBytes = swap; }
  std::string_view PeekBuffered() override {
    return {m_readBuffer.data() + m_nReadPosition, static_cast<size_t>(m_nAvailableCount)};
  }
  void SkipBuffered(LONG n) override { CopyFromReadBuffer(nullptr, std::clamp(n, LONG{0}, m_nAvailableCount), true); }
  LONG RawBufferedCount() override { return m_nUnreadCount; }

  // Used by the session's terminator setters.
  HRESULT SetWriteTerminator(std::string_view terminator);
  HRESULT SetReadTerminator(std::string_view terminator);
  // Drops the unread input without reading the rest of its message from the device: for a device clear,
  // or before a command, once the session has taken over what is owed of the message.
  void ForgetUnreadInput() { ResetReadSide(); }
  // A message has begun and its end has not come from the device yet: its rest is still on its way. Also
  // after a read or a discard failed partway through it.
  bool InMessage() const { return !m_bEnd; }
  // More queries (commands with a '?' before any '#') went out with END than replies began to arrive
  // since the last SettleReplies: a reply is still to come, or never comes. A message nobody asked for
  // pays for no later query.
  bool RepliesPending() const { return m_nQueriesSent > m_nRepliesBegun; }
  void SettleReplies() { m_nRepliesBegun = m_nQueriesSent; }
  // Bytes of a command were taken and the command has not been ended (sent with END) nor dropped.
  bool CommandOpen() const { return m_nWriteCount > 0 || m_bCommandPartSent; }
  // Bytes that went to the device past the write buffer (direct I/O): they take part in the command they
  // belong to as if written through this buffer, and bytes that end with the write terminator end it.
  void NoteDirectWrite(std::string_view bytes);
  // A message read from the device past this buffer (direct I/O) began: it pays for a query owed its
  // reply, as a message a fill begins does.
  void NoteDirectReply() { NoteReplyBegun(); }

  // Late replies of the session's own may still come. Until a message that isLate does not take for one
  // begins, a fill that begins a message drops each message it takes for one, whole, before any read
  // delivers a byte of it, and reads on (within the read's deadline). Whole messages that fit the read
  // storage (kMinReadStorage bytes at least, whatever the read-buffer size) are judged: a longer message is
  // no late reply. Null stops the dropping.
  void DropLateReplies(bool (*isLate)(std::string_view message)) { m_pIsLateReply = isLate; }
  bool DroppingLateReplies() const { return m_pIsLateReply != nullptr; }
  // The start of a message read past this buffer, and whether it is all of it: whether it is a late reply
  // to drop. Any other message ends the dropping: the device answers in order.
  bool IsLateReply(std::string_view message, bool whole);

  // The read storage holds at least this many bytes whatever the read-buffer size.
  static constexpr LONG kMinReadStorage = 4096;

 private:
  HRESULT FillReadBuffer();
  // The message ended in this fill and its unread bytes end with the read terminator.
  bool UnreadEndsWithTerminator() const;
  LONG GetAvailableCount() const;
  void CopyFromReadBuffer(char* dest, LONG n, bool strip);
  // The buffered read without the discard: stops at count or at the end of the message.
  HRESULT ReadBuffered(char* pBuf, LONG count, LONG* pDelivered);
  // Reads up to count bytes in bounded chunks, so memory follows what arrived, not what was asked; past
  // the read limit it fails and leaves the rest of the message to the session.
  HRESULT ReadAll(LONG count, bool discardRest, std::string* bytes);
  void ResetReadSide();
  HRESULT AppendToWriteBuffer(const char* src, LONG count, LONG* pActual, bool flush, bool data = false);
  void NoteCommandBytes(const char* bytes, LONG count);
  // The open command went out with END (sent) or was dropped.
  void EndCommand(bool sent);
  void NoteReplyBegun();
  LONG AppendWriteTerminator();
  HRESULT AllocateReadBuffer(LONG size);
  HRESULT AllocateWriteBuffer(LONG size);

  ILowLevelIo* m_pDevice;
  IErrorReporter* m_pErrorReporter;
  std::vector<char> m_readBuffer;  // m_nReadBufferSize bytes, at least kMinReadStorage
  std::vector<char> m_writeBuffer;  // m_nWriteBufferSize + room for the write terminator
  LONG m_nReadBufferSize = 0;
  LONG m_nWriteBufferSize = 0;
  LONG m_nUnreadCount = 0;     // bytes not yet delivered, a trailing read terminator included
  LONG m_nAvailableCount = 0;  // what the buffered reads may still deliver
  LONG m_nWriteCount = 0;
  LONG m_nReadPosition = 0;
  bool m_bEnd = true;  // the fill that filled the read buffer ended the message
  bool m_bCommandPartSent = false;  // a full write buffer went out without END
  bool m_bCommandIsQuery = false;   // the open command holds a '?' before any '#'
  bool m_bCommandHasBlock = false;  // the open command holds a '#': what follows may be binary data
  // Text bytes of the open command since its last binary data: only text may already be the terminator.
  LONG m_nTextSinceData = INT32_MAX;
  unsigned m_nQueriesSent = 0;
  unsigned m_nRepliesBegun = 0;  // messages that began to arrive, at most one per query
  bool (*m_pIsLateReply)(std::string_view message) = nullptr;  // while late replies may come
  // The last copy also consumed the read terminator; a push-back then restores it with the data byte.
  bool m_bTerminatorConsumed = false;
  std::string m_strWriteTerminator;
  std::string m_strReadTerminator;
  bool m_bSwapBytes = true;
};
