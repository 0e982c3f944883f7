// Initialize and the option string: defaults, configuration store, DriverSetup and options, in rising
// precedence.
#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "core/driver.h"
#include "core/fixed_replies.h"
#include "base/shown_reply.h"
#include "base/text_util.h"
#include "quvelle/quvelle_com.h"

namespace {

enum class Switch { On, Off, Unknown };

Switch ReadSwitch(std::string_view value) {
  for (const char* on : {"true", "VI_TRUE", "1"})
    if (EqualsIgnoreCase(value, on)) return Switch::On;
  for (const char* off : {"false", "VI_FALSE", "0"})
    if (EqualsIgnoreCase(value, off)) return Switch::Off;
  return Switch::Unknown;
}

// Where the DriverSetup text starts, or npos when the option string has none. Also gives where the
// keyword starts, which ends the option part.
size_t FindDriverSetup(const std::string& text, size_t* keywordStart) {
  const std::string upper = ToUpper(text);
  size_t at = upper.find("DRIVERSETUP=");
  if (at != std::string::npos) {
    *keywordStart = at;
    return at + 12;
  }
  at = upper.find("DRIVERSETUP ");
  if (at == std::string::npos) return std::string::npos;
  for (size_t i = at + 12; i < text.size(); ++i) {
    if (text[i] == '=') {
      *keywordStart = at;
      return i + 1;
    }
    if (kWhiteSpace.find(text[i]) == std::string_view::npos) return std::string::npos;
  }
  *keywordStart = at;
  return text.size();  // the keyword without "=": an empty DriverSetup text
}

// The first piece of `gap` between commas that holds more than white space, trimmed; empty when none does.
std::string FirstPiece(std::string_view gap) {
  for (size_t start = 0; start < gap.size();) {
    const size_t comma = std::min(gap.find(',', start), gap.size());
    std::string piece = Trim(gap.substr(start, comma - start));
    if (!piece.empty()) return piece;
    start = comma + 1;
  }
  return {};
}

}  // namespace

HRESULT CDriver::Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset, BSTR OptionString) {
  if (!ResourceName) return GetErrorReporter()->ReportInvalidValue("Initialize", "ResourceName", 0, "%d", "");
  if (m_bInitialized) return GetErrorReporter()->ReportAlreadyInitialized("");
  m_bIdQueryOnInitialize = IdQuery != 0;
  m_bResetOnInitialize = Reset != 0;

  HRESULT hr = LoadConfiguration(BstrToAnsi(ResourceName), BstrToAnsi(OptionString));
  if (FAILED(hr)) return hr;
  if (m_flags.interchangeCheck && !m_info.m_bSupportsInterchangeCheck)
    return GetErrorReporter()->ReportOptionValueUnknown("True", "Interchange checking is not supported by the driver.");
  // The stylesheet's folder is named after the company, which is the driver's vendor.
  hr = m_traceWriter.Start(m_info.m_strIdentifier, m_info.m_strVendor);
  if (SUCCEEDED(hr)) hr = OpenIo();
  if (FAILED(hr)) {
    m_traceWriter.CloseFile();  // a failed Initialize leaves no trace file open
    return hr;
  }

  m_bInitialized = true;
  if (m_flags.queryInstrumentStatus) hr = ClearInstrumentStatus();
  if (SUCCEEDED(hr)) hr = QueryInstrumentIdentity();
  if (SUCCEEDED(hr) && m_bIdQueryOnInitialize && !IsSupportedModel()) {
    std::string description = "Unrecognized model: " + m_strInstrumentModel + ".";
    // What answered, when something did: a meter of another model, or no meter at all.
    if (!m_flags.simulate) description += " Identity reply: " + QuotedReply(Trim(m_strIdentityResponse)) + ".";
    hr = GetErrorReporter()->ReportIdQueryFailed(description);
  }
  if (SUCCEEDED(hr)) hr = BuildNodeTree();
  if (SUCCEEDED(hr) && m_bResetOnInitialize && FAILED(ResetThroughOwnInterface()))
    hr = GetErrorReporter()->ReportResetFailed("");
  if (FAILED(hr)) {
    CloseIo();
    m_bInitialized = false;
    m_traceWriter.CloseFile();
  }
  return hr;
}

// Through the object's own IIviDriverUtility, so that the reset runs its whole method frame.
HRESULT CDriver::ResetThroughOwnInterface() {
  CComPtr<IIviDriverUtility> utility;
  const HRESULT hr = QueryInterface(IIviDriverUtility::iid, reinterpret_cast<void**>(&utility));
  return FAILED(hr) ? hr : utility->Reset();
}

HRESULT CDriver::LoadConfiguration(const std::string& resourceName, const std::string& optionString) {
  m_strOptionString = optionString;
  m_strResourceDescriptor.clear();
  m_strLogicalName.clear();
  m_options.clear();
  m_driverSetupItems.clear();
  m_initialSettings.clear();
  m_virtualToPhysical.clear();
  m_physicalToVirtual.clear();

  m_flags = {};

  const HRESULT hr = LoadStoreConfiguration(resourceName, optionString);

  if (m_flags.simulate && m_strInstrumentModel.empty()) m_strInstrumentModel = m_info.m_strDefaultModel;
  m_initialFlags = m_flags;
  return hr;
}

HRESULT CDriver::ProcessOptionString(const std::string& text) {
  m_options.clear();
  if (text.empty()) return S_OK;
  size_t keywordStart = 0;
  const size_t setupStart = FindDriverSetup(text, &keywordStart);
  std::string optionText = text;
  if (setupStart != std::string::npos) {
    optionText = text.substr(0, keywordStart);
    const HRESULT hr = ProcessDriverSetup(text.substr(setupStart));
    if (FAILED(hr)) return hr;
  }
  std::string stray;
  const NameValuePairs pairs = ParseNameValuePairs(optionText, &stray);
  // Text that is no pair is no option either: "Simulate" alone must not leave the real instrument to be reset.
  if (!stray.empty()) {
    const std::string description =
        "'" + stray + "' is no Name=Value pair: the option string holds Name=Value pairs separated by commas.";
    return stray.front() == '=' ? GetErrorReporter()->ReportOptionNameMissing(description)
                                : GetErrorReporter()->ReportOptionValueMissing(description);
  }
  for (const auto& [name, value] : pairs) {
    const HRESULT hr = ProcessInitOption(name, value);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Pairs are the leftmost non-overlapping matches of "[^,=]+=[^,=]+", both runs as long as they can be.
NameValuePairs CDriver::ParseNameValuePairs(std::string_view text, std::string* stray) {
  NameValuePairs pairs;
  std::unordered_map<std::string, size_t> indexOfName;  // keeps a long text linear: no search per pair
  auto isRunChar = [](char c) { return c != ',' && c != '='; };
  if (stray) stray->clear();
  size_t gapStart = 0;  // where the text after the last pair starts
  auto noteGap = [&](size_t gapEnd) {
    if (stray && stray->empty()) *stray = FirstPiece(text.substr(gapStart, gapEnd - gapStart));
  };
  size_t at = 0;
  while (at < text.size()) {
    if (!isRunChar(text[at])) {
      ++at;
      continue;
    }
    size_t nameEnd = at;
    while (nameEnd < text.size() && isRunChar(text[nameEnd])) ++nameEnd;
    // Every start inside this run ends at the same place: it matches only if "=" and a value follow.
    if (nameEnd == text.size() || text[nameEnd] != '=') {
      at = nameEnd;
      continue;
    }
    size_t valueEnd = nameEnd + 1;
    while (valueEnd < text.size() && isRunChar(text[valueEnd])) ++valueEnd;
    if (valueEnd == nameEnd + 1) {
      at = valueEnd;
      continue;
    }
    noteGap(at);
    std::string name = Trim(text.substr(at, nameEnd - at));
    std::string value = Trim(text.substr(nameEnd + 1, valueEnd - nameEnd - 1));
    const auto [same, isNew] = indexOfName.try_emplace(name, pairs.size());
    if (isNew) pairs.emplace_back(std::move(name), std::move(value));
    else pairs[same->second].second = std::move(value);
    at = gapStart = valueEnd;
  }
  noteGap(text.size());
  return pairs;
}

HRESULT CDriver::ProcessInitOption(const std::string& strNameIn, const std::string& strValueIn) {
  const std::string written = Trim(strNameIn);
  const std::string name = ToLower(written);
  const std::string value = Trim(strValueIn);
  if (name.empty()) return GetErrorReporter()->ReportInvalidValue("ProcessInitOption", "strNameIn", 0, "%d", "");
  if (value.empty()) return GetErrorReporter()->ReportInvalidValue("ProcessInitOption", "strValueIn", 0, "%d", "");

  static const std::pair<std::string_view, bool OperationFlags::*> kOptions[] = {
      {"cache", &OperationFlags::cache},
      {"interchangecheck", &OperationFlags::interchangeCheck},
      {"queryinstrstatus", &OperationFlags::queryInstrumentStatus},
      {"rangecheck", &OperationFlags::rangeCheck},
      {"recordcoercions", &OperationFlags::recordCoercions},
      {"simulate", &OperationFlags::simulate},
  };
  const auto option = std::find_if(std::begin(kOptions), std::end(kOptions),
                                   [&](const auto& known) { return known.first == name; });
  // A misspelt option fails before anything is opened: "Simulte=true" must not reset the real instrument.
  if (option == std::end(kOptions)) return GetErrorReporter()->ReportOptionNameUnknown(written, "");
  const Switch setting = ReadSwitch(value);
  if (setting == Switch::Unknown) return GetErrorReporter()->ReportOptionValueUnknown(value, "");
  m_flags.*option->second = setting == Switch::On;
  m_options[name] = value;
  return S_OK;
}

HRESULT CDriver::ProcessDriverSetup(const std::string& text) {
  m_driverSetupItems.clear();
  m_strDriverSetup = text;
  std::string copy = text;
  for (size_t at = copy.find("NumPhases:"); at != std::string::npos; at = copy.find("NumPhases:", at + 10))
    copy[at + 9] = '=';
  for (const auto& [name, value] : ParseNameValuePairs(copy)) {
    const HRESULT hr = ProcessDriverSetupItem(name, value);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CDriver::ProcessDriverSetupItem(const std::string& name, const std::string& value) {
  const std::string key = ToLower(Trim(name));
  CTraceWriter::Settings& trace = m_traceWriter.m_settings;
  HRESULT hr = S_OK;
  auto readSwitch = [&](bool* setting) {
    const Switch s = ReadSwitch(value);
    if (s == Switch::Unknown) hr = GetErrorReporter()->ReportOptionValueUnknown(value, "");
    else *setting = s == Switch::On;
  };
  if (key == "model") m_strInstrumentModel = value;
  else if (key == "trace") readSwitch(&trace.trace);
  else if (key == "tracename") trace.traceName = value;
  else if (key == "tracesizemax") trace.traceSizeMax = ReadDecimal(value);
  else if (key == "tracearray") readSwitch(&trace.traceArray);
  else if (key == "tracearraysizemax") trace.traceArraySizeMax = ReadDecimal(value);
  else if (key == "tracesaveinterval") trace.traceSaveInterval = ReadDecimal(value);
  else if (key == "tracetransform") trace.traceTransform = value;
  m_driverSetupItems[key] = value;
  return hr;
}
