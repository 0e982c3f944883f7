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
// It tells its reply observer (when it has one) of every byte it sends and of every message that begins
// to arrive, and asks it whether that message is a late reply to drop.
//
// Read side, between operations:
// - m_readBuffer[m_nReadPosition, m_nReadPosition + m_nUnreadCount) are the bytes of the current message
//   not delivered yet; m_nAvailableCount of them are what the buffered reads may still deliver: all but a
//   read terminator that ends the message (m_nAvailableCount <= m_nUnreadCount).
// - m_bEnd: the device read that brought them ended the message; false while its rest is on its way (also
//   after a read or discard failed partway through it). The next fill begins a message only when m_bEnd.
// - m_bTerminatorConsumed: the last copy also took the read terminator that ended the message, so a
//   push-back restores it with the data byte before it.
// Write side: m_writeBuffer[0, m_nWriteCount) is the unsent part of the open command; a full buffer is
// sent only when more bytes follow, so the end of a command always leaves with Flush(true).
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "formatted_io/io_buffer.h"
#include "formatted_io/reply_observer.h"

class IErrorReporter;
class ILowLevelIo;

class CInstrBuffer : public IIoBuffer {
 public:
  // Both buffers start with 4096 bytes; the swap flag starts set. The observer may be null.
  CInstrBuffer(ILowLevelIo* device, IErrorReporter* reporter, std::string_view readTerminator,
               std::string_view writeTerminator, IReplyObserver* observer = nullptr);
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
  HRESULT EndOfCountedRawRead() override;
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
  // after a read or discard failed partway through it.
  bool InMessage() const { return !m_bEnd; }
  // A read began a message and did not finish it, a read of this buffer's that failed partway or one past it:
  // its rest is on its way.
  void MessageCut() {
    ResetReadSide();
    m_bEnd = false;
  }
  // Bytes of a command were taken and wait to be sent.
  bool HoldsCommand() const { return m_nWriteCount > 0; }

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
  // A message began to arrive (its start, whether all of it): tells the observer, and whether it is a late
  // reply to drop.
  bool ShouldDropMessage(std::string_view start, bool whole);
  LONG AppendWriteTerminator();
  HRESULT AllocateReadBuffer(LONG size);
  HRESULT AllocateWriteBuffer(LONG size);

  ILowLevelIo* m_pDevice;
  IErrorReporter* m_pErrorReporter;
  IReplyObserver* m_pObserver;
  std::vector<char> m_readBuffer;  // m_nReadBufferSize bytes, at least kMinReadStorage
  std::vector<char> m_writeBuffer;  // m_nWriteBufferSize + room for the write terminator
  LONG m_nReadBufferSize = 0;
  LONG m_nWriteBufferSize = 0;
  LONG m_nUnreadCount = 0;     // bytes not yet delivered, a trailing read terminator included
  LONG m_nAvailableCount = 0;  // what the buffered reads may still deliver
  LONG m_nWriteCount = 0;
  LONG m_nReadPosition = 0;
  bool m_bEnd = true;  // the fill that filled the read buffer ended the message
  // Text bytes of the open command since its last binary data: only text may already be the terminator.
  LONG m_nTextSinceData = INT32_MAX;
  // The last copy also consumed the read terminator; a push-back then restores it with the data byte.
  bool m_bTerminatorConsumed = false;
  // The last raw read took its last byte from the device, and with the termination character on that byte
  // is the character.
  bool m_bLastRawIsTermChar = false;
  std::string m_strWriteTerminator;
  std::string m_strReadTerminator;
  bool m_bSwapBytes = true;
};
