// The byte stream under the formatted I/O engine: reads deliver one instrument response (message) at a
// time, writes collect a command and send it. Implemented by CInstrBuffer (the instrument), by
// CFormattedIo::CCStringWriter (a command string) and by CStringReader (a reply read whole).
#pragma once

#include <string_view>

#include "comrt/bstr.h"
#include "comrt/safearray.h"
#include "comrt/types.h"

// Success: a read stopped at its count and the current message still has bytes.
inline constexpr HRESULT MoreDataStatus = 0x00040102;

class IIoBuffer {
 public:
  // Every read returns MoreDataStatus while the current message has bytes left and S_OK once its last
  // byte was delivered. A message that holds only the read terminator delivers no byte: use the counted
  // Read to tell that apart (ReadChar leaves *pch as it was).
  virtual HRESULT ReadChar(char* pch) = 0;
  virtual HRESULT Read(BSTR* pbstrBuf, LONG count, bool discardRest) = 0;
  virtual HRESULT Read(SAFEARRAY** ppsaBuf, LONG count, bool discardRest) = 0;
  virtual HRESULT Read(unsigned char* pBuf, LONG count, LONG* pActual, bool discardRest) = 0;
  virtual HRESULT Read(char* pBuf, LONG count, LONG* pActual, bool discardRest) = 0;
  // Gives back the last byte read.
  virtual HRESULT UnreadChar() = 0;
  // Binary read: the read terminator is delivered like any other byte.
  virtual HRESULT ReadRaw(char* pBuf, LONG count, LONG* pActual, bool discardRest) = 0;
  // The next length bytes (at least one) are the binary data of a definite block: a read terminator among
  // them is data, also one that the last read took as the end of the message, and the message goes on
  // past them.
  virtual void ExpectBinaryData(LONG) {}
  // Raw binary read with a count took all the bytes it asked for: on a stream, which marks no end of its
  // own, a last byte that is the termination character ends the message there, kept as data. The read's
  // status: S_OK when the message ended, MoreDataStatus when it goes on.
  virtual HRESULT EndOfCountedRawRead() { return MoreDataStatus; }

  // flush: end the command (write terminator and END) after appending.
  virtual HRESULT WriteChar(char ch, bool flush) = 0;
  virtual HRESULT Write(BSTR text, LONG* pActual, bool flush) = 0;
  virtual HRESULT Write(SAFEARRAY* psa, LONG count, LONG* pActual, bool flush) = 0;
  virtual HRESULT Write(const char* text, LONG* pActual, bool flush) = 0;  // NUL-terminated
  virtual HRESULT Write(const char* pBuf, LONG count, LONG* pActual, bool flush) = 0;
  // Binary data (a block's or raw elements): bytes that are never taken for the write terminator.
  virtual HRESULT WriteData(const char* pBuf, LONG count, LONG* pActual, bool flush) {
    return Write(pBuf, count, pActual, flush);
  }

  // Drops unread input and the rest of the current message.
  virtual HRESULT ClearReadBuffer() = 0;
  // Sends what is buffered; with end, also the write terminator and END.
  virtual HRESULT Flush(bool end) = 0;
  // which: 0 read buffer, 1 write buffer, 2 both.
  virtual HRESULT SetBufferSize(int which, LONG size) = 0;
  virtual HRESULT GetReadBufferSize(LONG* pSize) = 0;
  virtual HRESULT GetWriteBufferSize(LONG* pSize) = 0;
  // Binary elements travel byte-swapped (big-endian on the wire).
  virtual bool GetSwapBytes() = 0;
  virtual void SetSwapBytes(bool swap) = 0;

  // The bytes the buffered reads would deliver next without reading the device (none when a read would
  // have to), for readers that look ahead; SkipBuffered(n) consumes n of them as a read would.
  virtual std::string_view PeekBuffered() = 0;
  virtual void SkipBuffered(LONG n) = 0;
  // How many bytes ReadRaw delivers without reading the device: the buffered ones, a read terminator at
  // the end of the message included.
  virtual LONG RawBufferedCount() { return static_cast<LONG>(PeekBuffered().size()); }
  // Whether the buffered bytes are all the current response has left (a reply that was read whole), so a
  // reader may take a number that runs to their end.
  virtual bool BufferedHoldsRest() { return false; }

 protected:
  ~IIoBuffer() = default;
};

// A buffer that offers nothing: every operation answers E_NOTIMPL and binary data keep the machine's byte
// order. The string writer and reader override what they offer.
class CUnsupportedIoBuffer : public IIoBuffer {
 public:
  HRESULT ReadChar(char*) override { return E_NOTIMPL; }
  HRESULT Read(BSTR*, LONG, bool) override { return E_NOTIMPL; }
  HRESULT Read(SAFEARRAY**, LONG, bool) override { return E_NOTIMPL; }
  HRESULT Read(unsigned char*, LONG, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT Read(char*, LONG, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT UnreadChar() override { return E_NOTIMPL; }
  HRESULT ReadRaw(char*, LONG, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT WriteChar(char, bool) override { return E_NOTIMPL; }
  HRESULT Write(BSTR, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT Write(SAFEARRAY*, LONG, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT Write(const char*, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT Write(const char*, LONG, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT ClearReadBuffer() override { return E_NOTIMPL; }
  HRESULT Flush(bool) override { return E_NOTIMPL; }
  HRESULT SetBufferSize(int, LONG) override { return E_NOTIMPL; }
  HRESULT GetReadBufferSize(LONG*) override { return E_NOTIMPL; }
  HRESULT GetWriteBufferSize(LONG*) override { return E_NOTIMPL; }
  bool GetSwapBytes() override { return false; }
  void SetSwapBytes(bool) override {}
  std::string_view PeekBuffered() override { return {}; }
  void SkipBuffered(LONG) override {}

 protected:
  ~CUnsupportedIoBuffer() = default;
};
