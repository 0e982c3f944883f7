// The VISA-COM session's resource properties: I/O protocol, attributes by identifier, what the resource
// tells about itself, and the last status.
#include <optional>
#include <string>

#include "comrt/exception.h"
#include "comrt/variant.h"
#include "io/visa_com_session.h"
#include "io/visa_value_maps.h"

namespace {

// Per attribute value type, in the order of VisaAttributeValue: the VARIANT type a value is read as, the
// getter's out-parameter and what a failed conversion names.
struct AttributeType {
  // Also decides which VARIANT field Store may read, so it must fit the target's C++ type.
  VARTYPE readAs;
  const char* outName;
  const char* convertsTo;
};

// Indexed by the variant's index(): 0 is text and 2 the 64-bit row.
constexpr AttributeType kAttributeTypes[] = {
    {VT_BSTR, "pstrValue", "a string value."}, {VT_BOOL, "pbValue", "a boolean value."},
    {VT_UI8, "pullValue", "a UINT64 value."},  {VT_UI4, "pulValue", "a UINT32 value."},
    {VT_UI2, "pusValue", "a UINT16 value."},   {VT_UI1, "puchValue", "a UINT8 value."},
};
// This compares only the number of rows. If the variant's alternatives are reordered, the rows
// must be reordered by hand.
static_assert(std::size(kAttributeTypes) == std::variant_size_v<VisaAttributePointer>);

// The value as VISA-COM takes it: text as VT_BSTR, 64 bits as VT_I8, everything else as VT_I4.
void ToVariant(const VisaAttributeValue& value, CComVariant* out) {
  // out must come in empty, because the 64-bit branch sets its type and value directly and frees
  // nothing.
  std::visit(
      [&](auto v) {
        using T = decltype(v);
        if constexpr (std::is_same_v<T, std::string_view>) {
          *out = CComVariant(v);
        } else if constexpr (std::is_same_v<T, ULONGLONG>) {
          // The bits are kept and only the sign is read differently: 0xFFFFFFFFFFFFFFFF goes out
          // as -1.
          out->vt = VT_I8;
          out->llVal = static_cast<LONGLONG>(v);
        } else {
          *out = CComVariant(static_cast<LONG>(v));
        }
      },
      value);
}

// Stores the converted VARIANT into the target.
void Store(const VARIANT& converted, const VisaAttributePointer& target) {
  // The VARIANT's union is read without looking at its type, so the caller must have converted it
  // to the row's readAs first. For each pointer type one of these branches is compiled in.
  std::visit(
      [&](auto* p) {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, std::string>) *p = CComBSTR(converted.bstrVal).ToAnsi();
        if constexpr (std::is_same_v<T, bool>) *p = converted.boolVal != VARIANT_FALSE;
        if constexpr (std::is_same_v<T, ULONGLONG>) *p = converted.ullVal;
        if constexpr (std::is_same_v<T, ULONG>) *p = converted.ulVal;
        if constexpr (std::is_same_v<T, USHORT>) *p = converted.uiVal;
        if constexpr (std::is_same_v<T, BYTE>) *p = converted.bVal;
      },
      target);
}

}  // namespace

// ---- I/O protocol

HRESULT CVisaComSession::SetProtocol(LONG protocol) {
  if (!m_pMessage) return NotConnected();
  const std::optional<LONG> visaProtocol = ToVisa(kIoProtocols, protocol);
  if (!visaProtocol) return IoError("Unsupported VISA I/O protocol.");
  return m_pMessage->put_IOProtocol(*visaProtocol);
}

HRESULT CVisaComSession::GetProtocol(LONG* peProtocol) {
  if (!peProtocol) return NullPointer("GetProtocol", "peProtocol");
  if (!m_pMessage) return NotConnected();
  // Read into a local because the caller gets the driver's value, not VISA-COM's; *peProtocol is
  // written only when the translation succeeds.
  LONG visaProtocol = 0;
  const HRESULT hr = m_pMessage->get_IOProtocol(&visaProtocol);
  if (FAILED(hr)) return hr;
  const std::optional<LONG> protocol = FromVisa(kIoProtocols, visaProtocol);
  if (!protocol) return IoError("Unsupported VISA I/O protocol.");
  *peProtocol = *protocol;
  return hr;
}

// ---- Attributes

HRESULT CVisaComSession::SetAttribute(LONG attributeId, VisaAttributeValue value) {
  if (!m_pVisaSession) return NotConnected();
  // Making the VARIANT from text can allocate and so throw, which is why it happens inside
  // CallAtBoundary.
  return CallAtBoundary([&] {
    CComVariant state;
    ToVariant(value, &state);
    return m_pVisaSession->SetAttribute(attributeId, state);
  });
}

HRESULT CVisaComSession::GetAttribute(LONG attributeId, VisaAttributePointer value) {
  // Looked up before the null test, because the error names the out-parameter of the requested
  // type, such as pusValue for a USHORT.
  const AttributeType& type = kAttributeTypes[value.index()];
  if (std::visit([](auto* p) { return p == nullptr; }, value)) return NullPointer("GetAttribute", type.outName);
  if (!m_pVisaSession) return NotConnected();
  return CallAtBoundary([&] {
    CComVariant state;
    HRESULT hr = m_pVisaSession->GetAttribute(attributeId, &state);
    if (FAILED(hr)) return hr;
    // Converts in place, which VariantChangeType allows. A value that does not fit fails instead
    // of being cut: 70000 read as VT_UI2 overflows and gives the error below, with the target
    // unchanged.
    if (FAILED(VariantChangeType(&state, &state, 0, type.readAs))) {
      return IoError("GetAttribute could not convert attribute with ID " + std::to_string(attributeId) + " to " +
                     type.convertsTo);
    }
    Store(state, value);
    // Returns VISA-COM's own code and not S_OK, so a success code that carries information is
    // kept.
    return hr;
  });
}

// ---- What the resource tells about itself

template <class T, class VisaT, class Convert>
HRESULT CVisaComSession::ReadSessionProperty(HRESULT (IVisaSession::*get)(VisaT*), T* pValue, const char* operation,
                                             const char* outName, Convert&& convert) {
  // The shared body of the getters below: get names the IVisaSession property, and convert turns
  // its value into the caller's type.
  if (!pValue) return NullPointer(operation, outName);
  if (!m_pVisaSession) return NotConnected();
  return CallAtBoundary([&] {
    // A BSTR is received in a CComBSTR, which frees it even if the conversion throws; numbers need
    // no owner and use their plain type.
    std::conditional_t<std::is_same_v<VisaT, BSTR>, CComBSTR, VisaT> value{};
    const HRESULT hr = (m_pVisaSession->*get)(&value);
    // convert runs only on success, so a failed read leaves *pValue as it was.
    if (SUCCEEDED(hr)) *pValue = convert(value);
    return hr;
  });
}

namespace {

std::string Text(const CComBSTR& text) { return text.ToAnsi(); }
// Keeps the 16 bits: a SHORT of -1 becomes 65535.
USHORT Unsigned(SHORT number) { return static_cast<USHORT>(number); }
// An interface type without a row becomes kOtherInterface and is no error, unlike an unknown
// protocol in GetProtocol.
LONG InterfaceType(SHORT visaType) { return FromVisa(kInterfaceTypes, visaType).value_or(kOtherInterface); }

}  // namespace

HRESULT CVisaComSession::GetResourceName(std::string* pName) {
  return ReadSessionProperty(&IVisaSession::get_ResourceName, pName, "GetResourceName", "pName", Text);
}

HRESULT CVisaComSession::GetInterfaceName(std::string* pName) {
  return ReadSessionProperty(&IVisaSession::get_HardwareInterfaceName, pName, "GetInterfaceName", "pName", Text);
}

HRESULT CVisaComSession::GetInterfaceType(LONG* peType) {
  return ReadSessionProperty(&IVisaSession::get_HardwareInterfaceType, peType, "GetInterfaceType", "peType",
                             InterfaceType);
}

HRESULT CVisaComSession::GetInterfaceNumber(USHORT* pusNumber) {
  return ReadSessionProperty(&IVisaSession::get_HardwareInterfaceNumber, pusNumber, "GetInterfaceNumber",
                             "pusNumber", Unsigned);
}

HRESULT CVisaComSession::GetResourceClass(std::string* pClass) {
  return ReadSessionProperty(&IVisaSession::get_ResourceClass, pClass, "GetResourceClass", "pClass", Text);
}

HRESULT CVisaComSession::GetManufacturerName(std::string* pName) {
  return ReadSessionProperty(&IVisaSession::get_ResourceManufacturerName, pName, "GetManufacturerName", "pName",
                             Text);
}

HRESULT CVisaComSession::GetManufacturerId(USHORT* pusId) {
  return ReadSessionProperty(&IVisaSession::get_ResourceManufacturerID, pusId, "GetManufacturerId", "pusId",
                             Unsigned);
}

HRESULT CVisaComSession::GetLastStatus(LONG* pStatus) {
  // Two statuses meet here: the returned HRESULT tells whether the property could be read, while
  // *pStatus receives the status it holds, which may itself be a failure code.
  return ReadSessionProperty(&IVisaSession::get_LastStatus, pStatus, "GetLastStatus", "pStatus",
                             [](HRESULT status) { return static_cast<LONG>(status); });
}
