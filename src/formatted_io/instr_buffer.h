// The session's formatted I/O buffer: read-ahead and a write buffer in front of the raw device.
// Reads deliver one message at a time and strip the read terminator at its end; writes are gathered and
// sent in blocks of the write-buffer size, and only Flush(true) ends a command with the write terminator
// and END. Every failure of its own is reported through the error reporter (which must not be null).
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
  HRESULT WriteChar(char ch, bool flush) override;
  HRESULT Write(BSTR text, LONG* pActual, bool flush) override;
  HRESULT Write(SAFEARRAY* psa, LONG count, LONG* pActual, bool flush) override;
  HRESULT Write(const char* text, LONG* pActual, bool flush) override;
  HRESULT Write(const char* pBuf, LONG count, LONG* pActual, bool flush) override;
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

  // Used by the session's terminator setters.
  HRESULT SetWriteTerminator(std::string_view terminator);
  HRESULT SetReadTerminator(std::string_view terminator);
  // Drops the unread input without reading the rest of its message from the device: for a reply that the
  // session abandoned at a timeout, or that a device clear dropped.
  void ForgetUnreadInput() { ResetReadSide(); }

 private:
  HRESULT FillReadBuffer();
  // The message ended in this fill and its unread bytes end with the read terminator.
  bool UnreadEndsWithTerminator() const;
  LONG GetAvailableCount() const;
  void CopyFromReadBuffer(char* dest, LONG n, bool strip);
  // The buffered read without the discard: stops at count or at the end of the message.
  HRESULT ReadBuffered(char* pBuf, LONG count, LONG* pDelivered);
  // Reads up to count bytes in bounded chunks, so memory follows what arrived, not what was asked.
  HRESULT ReadAll(LONG count, bool discardRest, std::string* bytes);
  void ResetReadSide();
  HRESULT AppendToWriteBuffer(const char* src, LONG count, LONG* pActual, bool flush);
  LONG AppendWriteTerminator();
  HRESULT AllocateReadBuffer(LONG size);
  HRESULT AllocateWriteBuffer(LONG size);

  ILowLevelIo* m_pDevice;
  IErrorReporter* m_pErrorReporter;
  std::vector<char> m_readBuffer;
  std::vector<char> m_writeBuffer;  // m_nWriteBufferSize + room for the write terminator
  LONG m_nReadBufferSize = 0;
  LONG m_nWriteBufferSize = 0;
  LONG m_nUnreadCount = 0;     // bytes not yet delivered, a trailing read terminator included
  LONG m_nAvailableCount = 0;  // what the buffered reads may still deliver
  LONG m_nWriteCount = 0;
  LONG m_nReadPosition = 0;
  bool m_bEnd = true;  // the fill that filled the read buffer ended the message
  // The last copy also consumed the read terminator; a push-back then restores it with the data byte.
  bool m_bTerminatorConsumed = false;
  std::string m_strWriteTerminator;
  std::string m_strReadTerminator;
  bool m_bSwapBytes = true;
};
