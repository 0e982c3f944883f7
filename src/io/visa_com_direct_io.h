// Direct access to the session's VISA-COM interfaces, for the driver's direct I/O: the unbuffered reads
// and writes bypass the session's formatted I/O buffer (nothing buffered is seen, no read terminator is
// stripped); each reads or writes within the session's I/O timeout, however long the reply.
#pragma once

#include <string>
#include <string_view>

#include "comrt/bstr.h"
#include "comrt/safearray.h"
#include "comrt/types.h"
#include "visa_com/visa_com.h"

class IVisaComDirectIo {
 public:
  // A new reference for the caller to each VISA-COM interface the session holds; null when it holds none,
  // with S_FALSE for IFormattedIO488 and S_OK for the others.
#define VISA_COM_POINTER(interface, field, outName, statusWhenNone) \
  virtual HRESULT Get##interface##Pointer(interface** outName) = 0;
#include "io/visa_com_pointers.def"
  // One whole reply, unbuffered, as a new byte array.
  virtual HRESULT ReadBytes(SAFEARRAY** ppsaData) = 0;
  // One whole reply through the session's buffer (read terminator stripped), then the poll.
  virtual HRESULT ReadString(std::string* pText) = 0;
  // One whole reply, unbuffered, as text.
  virtual HRESULT ReadString(BSTR* pbstrData) = 0;
  // Every byte of the array; *pcbActual receives the count sent.
  virtual HRESULT WriteBytes(SAFEARRAY** ppsaBuffer, LONGLONG* pcbActual) = 0;
  // The text through the session's buffer with the write terminator and END, then the poll.
  virtual HRESULT WriteString(std::string_view text) = 0;
  // The text exactly as given, unbuffered: no terminator is added.
  virtual HRESULT WriteString(BSTR bstrData) = 0;

 protected:
  ~IVisaComDirectIo() = default;
};
