// The unbuffered byte interface of an I/O session: raw reads and writes that bypass the formatted I/O
// buffer, and the two device switches. The NoPoll forms are the transport's; the others poll the
// instrument status after the transfer. It is also the device under the session's CInstrBuffer.
#pragma once

#include <string>

#include "comrt/bstr.h"
#include "comrt/safearray.h"
#include "comrt/types.h"

class ILowLevelIo {
 public:
  virtual HRESULT SetTerminationCharacterEnabled(bool on) = 0;
  virtual HRESULT GetTerminationCharacterEnabled(bool* pbEnabled) = 0;
  // END after the last byte of each write.
  virtual HRESULT SetSendEndEnabled(bool on) = 0;
  virtual HRESULT GetSendEndEnabled(bool* pbEnabled) = 0;

  // Read at most count bytes of the current message: S_OK when the message ended within them,
  // MoreDataStatus (0x00040102) when the read stopped at count. A timeout below -1 keeps the session's.
  virtual HRESULT LowLevelRead(SAFEARRAY** ppsaBuf, LONG count, LONG timeout) = 0;
  virtual HRESULT LowLevelRead(BYTE* pBuf, LONG count, LONG* pcbRead, LONG timeout) = 0;
  virtual HRESULT LowLevelReadNoPoll(SAFEARRAY** ppsaBuf, LONG count, LONG timeout) = 0;
  virtual HRESULT LowLevelReadNoPoll(BYTE* pBuf, LONG count, LONG* pcbRead, LONG timeout) = 0;
  virtual HRESULT LowLevelReadString(BSTR* pbstrBuf, LONG count, LONG timeout) = 0;
  virtual HRESULT LowLevelReadString(std::string* pText, LONG count, LONG timeout) = 0;
  virtual HRESULT LowLevelReadStringNoPoll(BSTR* pbstrBuf, LONG count, LONG timeout) = 0;
  virtual HRESULT LowLevelReadStringNoPoll(std::string* pText, LONG count, LONG timeout) = 0;

  // Write count bytes, with END after the last one while the send-END switch is on.
  virtual HRESULT LowLevelWrite(SAFEARRAY* psaBuf, LONG count, LONG* pcbWritten, LONG timeout) = 0;
  virtual HRESULT LowLevelWrite(const BYTE* pBuf, LONG count, LONG* pcbWritten, LONG timeout) = 0;
  virtual HRESULT LowLevelWriteNoPoll(SAFEARRAY* psaBuf, LONG count, LONG* pcbWritten, LONG timeout) = 0;
  virtual HRESULT LowLevelWriteNoPoll(const BYTE* pBuf, LONG count, LONG* pcbWritten, LONG timeout) = 0;
  virtual HRESULT LowLevelWriteString(BSTR bstrBuf, LONG* pcbWritten, LONG timeout) = 0;
  virtual HRESULT LowLevelWriteString(const std::string& text, LONG* pcbWritten, LONG timeout) = 0;
  virtual HRESULT LowLevelWriteStringNoPoll(BSTR bstrBuf, LONG* pcbWritten, LONG timeout) = 0;
  virtual HRESULT LowLevelWriteStringNoPoll(const std::string& text, LONG* pcbWritten, LONG timeout) = 0;

 protected:
  ~ILowLevelIo() = default;
};
