// A device under CInstrBuffer that refuses every transfer: a fake derives from it and overrides only the
// calls the code it stands under makes.
#pragma once

#include <string>

#include "formatted_io/low_level_io.h"

// No method forwards to another: a fake that overrides LowLevelWriteNoPoll still refuses
// LowLevelWrite, and each overload of a name needs its own override. An override also hides the
// other overloads of that name when called through the fake's own type; through ILowLevelIo they
// still arrive here.
class UnusedLowLevelIo : public ILowLevelIo {
 public:
  HRESULT SetTerminationCharacterEnabled(bool) override { return E_NOTIMPL; }
  // Output arguments are left untouched, here and in the transfers below, so a caller must check
  // the status before it reads a flag, count or buffer.
  HRESULT GetTerminationCharacterEnabled(bool*) override { return E_NOTIMPL; }
  HRESULT SetSendEndEnabled(bool) override { return E_NOTIMPL; }
  HRESULT GetSendEndEnabled(bool*) override { return E_NOTIMPL; }
  HRESULT LowLevelRead(SAFEARRAY**, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelRead(BYTE*, LONG, LONG*, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelReadNoPoll(SAFEARRAY**, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelReadNoPoll(BYTE*, LONG, LONG*, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelReadString(BSTR*, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelReadString(std::string*, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelReadStringNoPoll(BSTR*, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelReadStringNoPoll(std::string*, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelWrite(SAFEARRAY*, LONG, LONG*, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelWrite(const BYTE*, LONG, LONG*, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelWriteNoPoll(SAFEARRAY*, LONG, LONG*, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelWriteNoPoll(const BYTE*, LONG, LONG*, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelWriteString(BSTR, LONG*, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelWriteString(const std::string&, LONG*, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelWriteStringNoPoll(BSTR, LONG*, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelWriteStringNoPoll(const std::string&, LONG*, LONG) override { return E_NOTIMPL; }

 protected:
  // Protected, so an object exists only as the base of a derived fake and can't be deleted through
  // a pointer to this class.
  ~UnusedLowLevelIo() = default;
};
