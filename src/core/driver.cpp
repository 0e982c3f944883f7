/*
 * Answers lookups in the tables that configuration fills and converts enumeration values for the
 * running method. Option, setting and virtual names are lower-cased before the search, so whoever
 * fills those maps must store lower-case keys. The stack of running methods has its own mutex, and
 * its last entry is the innermost call. FormatEnum and ParseEnum pick a converter by enumeration
 * name and let the instrument model decide the text; failures go through the error reporter.
 */
#include "core/driver.h"

#include "core/enum_command.h"
#include "base/text_util.h"

namespace {

// A missing name and a name with an empty value both give "", so callers cannot tell them apart.
template <class Map>
std::string LookUp(const Map& map, const std::string& name) {
  const auto found = map.find(ToLower(name));
  return found == map.end() ? std::string() : found->second;
}

}  // namespace

CDriver::~CDriver() = default;

// The coercion queue is created after OnFinalConstruct, so that hook must not use it. It is
// created even when the hook fails, and the hook's status is what the caller gets.
HRESULT CDriver::FinalConstruct() {
  const HRESULT hr = OnFinalConstruct();
  m_pCoercionRecords = std::make_unique<CCoercionRecordQueue>(m_info.m_lCoercionRecordCapacity);
  return hr;
}

// The hook runs while the root and parent are still attached. A driver object without a parent has
// no links to drop.
void CDriver::FinalRelease() {
  OnFinalRelease();
  if (m_pParent) {
    SetRoot(nullptr);
    SetParent(nullptr);
  }
}

std::string CDriver::GetOptionValue(const std::string& name) const { return LookUp(m_options, name); }

std::string CDriver::GetDriverSetupValue(const std::string& name) const { return LookUp(m_driverSetupItems, name); }

bool CDriver::GetConfigurableInitialSetting(const std::string& name, VARIANT* value) const {
  const auto found = m_initialSettings.find(ToLower(name));
  if (found == m_initialSettings.end()) return false;
  // VariantCopy clears the target first, so value must be an initialized VARIANT. The caller owns
  // the copy and must clear it; a failed copy throws rather than returning false.
  ThrowIfFailed(VariantCopy(value, &found->second));
  return true;
}

namespace {

// The stored setting converted to vt and handed to read; false when there is none or it does not convert.
template <class Read>
bool ConvertedSetting(const CDriver& driver, const std::string& name, VARTYPE vt, Read read) {
  // Both variants clean up after themselves, so read must copy out what it needs. When false is
  // returned, the caller's value has not been touched and can hold a default.
  CComVariant stored, converted;
  if (!driver.GetConfigurableInitialSetting(name, &stored) || FAILED(VariantChangeType(&converted, &stored, 0, vt)))
    return false;
  read(converted);
  return true;
}

}  // namespace

bool CDriver::GetConfigurableInitialSetting(const std::string& name, bool* value) const {
  return ConvertedSetting(*this, name, VT_BOOL, [value](const VARIANT& v) { *value = v.boolVal != 0; });
}

bool CDriver::GetConfigurableInitialSetting(const std::string& name, double* value) const {
  return ConvertedSetting(*this, name, VT_R8, [value](const VARIANT& v) { *value = v.dblVal; });
}

bool CDriver::GetConfigurableInitialSetting(const std::string& name, LONG* value) const {
  return ConvertedSetting(*this, name, VT_I4, [value](const VARIANT& v) { *value = v.lVal; });
}

// Only a setting stored as text is a text: no conversion.
bool CDriver::GetConfigurableInitialSetting(const std::string& name, std::string* value) const {
  CComVariant v;
  if (!GetConfigurableInitialSetting(name, &v) || v.vt != VT_BSTR) return false;
  *value = BstrToAnsi(v.bstrVal);
  return true;
}

// Everything up to the first "!!" is dropped: a name mapped to "A!!Channel1" gives "Channel1".
// This also applies to a name that has no mapping, which otherwise comes back unchanged.
std::string CDriver::GetPhysicalName(const std::string& name) const {
  const auto found = m_virtualToPhysical.find(ToLower(name));
  std::string physical = found == m_virtualToPhysical.end() ? name : found->second;
  const size_t separator = physical.find("!!");
  return separator == std::string::npos ? physical : physical.substr(separator + 2);
}

std::string CDriver::GetVirtualName(const std::string& name) const {
  const auto found = m_physicalToVirtual.find(ToLower(name));
  return found == m_physicalToVirtual.end() ? name : found->second;
}

std::string CDriver::GetModuleMappedName(const std::string& prefix, const std::string& name) const {
  const std::string key = prefix + "!!" + name;
  return m_moduleNames.count(key) ? key : name;
}

// The pointer is stored, not the record, so the context must outlive its time on the stack.
void CDriver::PushCallContext(const CCallContext* context) {
  std::lock_guard guard(m_callContextLock);
  m_callContexts.push_back(context);
}

void CDriver::PopCallContext() {
  std::lock_guard guard(m_callContextLock);
  // A pop without a matching push throws E_FAIL instead of touching an empty container.
  if (m_callContexts.empty()) AtlThrow(E_FAIL);
  m_callContexts.pop_back();
}

const CCallContext* CDriver::GetCallContext() {
  std::lock_guard guard(m_callContextLock);
  if (m_callContexts.empty()) AtlThrow(E_FAIL);
  return m_callContexts.back();
}

// Returns null after reporting the unknown name, with the reporter's status in *hr. On success *hr
// is left alone, so callers set it beforehand.
IEnumCommandConverter* CDriver::FindConverter(std::string_view enumName, HRESULT* hr) {
  IEnumCommandConverter* converter = FindRunningMethodConverter(enumName);
  if (!converter) {
    const std::string description = "Unrecognized enum name '" + std::string(enumName) + "'.";
    *hr = GetErrorReporter()->ReportUnrecoverableFailure(description);
  }
  return converter;
}

HRESULT CDriver::FormatEnum(std::string_view enumName, int32_t nVal, std::string* text) {
  HRESULT hr = S_OK;
  IEnumCommandConverter* converter = FindConverter(enumName, &hr);
  if (!converter) return hr;
  // The model is passed along because the command text for one value may depend on it. A value the
  // converter refuses is reported as an invalid nVal.
  if (converter->EnumToCommand(GetModel(), nVal, text)) return S_OK;
  return GetErrorReporter()->ReportInvalidValue("nVal", nVal, "%d", "");
}

// The converter writes through an untyped pointer, so value must point to storage of the
// enumeration that enumName names. Text it does not recognize counts as an unexpected instrument
// response, not as a bad argument.
HRESULT CDriver::ParseEnum(std::string_view enumName, std::string_view text, void* value) {
  HRESULT hr = S_OK;
  IEnumCommandConverter* converter = FindConverter(enumName, &hr);
  if (!converter) return hr;
  if (converter->CommandToEnum(GetModel(), text, value)) return S_OK;
  const std::string description =
      "Unexpected value '" + std::string(text) + "' for enum '" + std::string(enumName) + "'.";
  return GetErrorReporter()->ReportUnexpectedResponse(description);
}

// An unknown enumeration gives 0 and reports no error, unlike FormatEnum and ParseEnum. Negative
// lengths are raised to 0, so the result can serve as a size.
LONG CDriver::GetMaxEnumTextLength(std::string_view enumName) {
  IEnumCommandConverter* converter = FindRunningMethodConverter(enumName);
  if (!converter) return 0;
  const LONG length = converter->GetMaxCommandLength();
  return length < 0 ? 0 : length;
}
