// The message session of a VISA resource: the I/O protocol and VISA attributes by identifier, besides
// everything of IIoSession.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "io/io_session.h"

// The framework's I/O protocols.
enum VisaIoProtocol : LONG {
  kProtocolNormal = 0,
  kProtocolFdc = 1,
  kProtocolHs488 = 2,
  kProtocol4882Strings = 3,
  kProtocolUsbtmcVendor = 4,
};

// The value types of attributes, always in this order: text, boolean, 64, 32, 16 and 8-bit unsigned.
using VisaAttributeValue = std::variant<std::string_view, bool, ULONGLONG, ULONG, USHORT, BYTE>;
using VisaAttributePointer = std::variant<std::string*, bool*, ULONGLONG*, ULONG*, USHORT*, BYTE*>;

class IVisaIoSession : public virtual IIoSession {
 public:
  virtual HRESULT SetProtocol(LONG protocol) = 0;  // a VisaIoProtocol
  virtual HRESULT GetProtocol(LONG* peProtocol) = 0;
  virtual HRESULT SetAttribute(LONG attributeId, VisaAttributeValue value) = 0;
  // A value that does not fit the target's type is refused (message 42) and nothing is stored.
  virtual HRESULT GetAttribute(LONG attributeId, VisaAttributePointer value) = 0;

 protected:
  ~IVisaIoSession() = default;
};
