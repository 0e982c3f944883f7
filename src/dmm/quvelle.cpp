#include "dmm/quvelle.h"

#include <array>
#include <string>
#include <string_view>

#include "dmm/command_words.h"
#include "core/fixed_replies.h"
#include "dmm/interface_order.h"

Quvelle::~Quvelle() = default;

HRESULT Quvelle::FinalConstruct() {
  m_info.m_strComponentName = "Quvelle";
  m_info.m_strIdentifier = "Quvelle";
  m_info.m_strVendor = "VANTORIX";
  m_info.m_strDescription = "IVI Driver for Quvelle";
  m_info.m_strRevision = "1.1.0.0";
  m_info.m_strGroupCapabilities =
      "IviDmmBase,IviDmmACMeasurement,IviDmmFrequencyMeasurement,IviDmmTemperatureMeasurement,IviDmmThermocouple,"
      "IviDmmResistanceTemperatureDevice,IviDmmThermistor,IviDmmMultiPoint,IviDmmTriggerSlope,IviDmmSoftwareTrigger,"
      "IviDmmDeviceInfo,IviDmmAutoRangeValue,IviDmmAutoZero,IviDmmPowerLineFrequency";
  m_info.m_strSupportedInstrumentModels = "Quvelle";
  m_info.m_strDefaultModel = "Quvelle";
  m_info.m_lSpecificationMinorVersion = 1;
  m_info.m_lSpecificationMajorVersion = 4;
  m_info.m_bSupportsInterchangeCheck = false;
  m_info.m_lSelfTestTimeout = 2000;
  m_info.m_lDisableTimeout = 2000;
  m_info.m_lResetTimeout = 2000;
  m_info.m_lCoercionRecordCapacity = 1000;
  m_pErrorReporter = std::make_unique<CQuvelleErrorReporter>(CLSID_Quvelle, this);
  return CDriver::FinalConstruct();
}

void Quvelle::FinalRelease() {
  CDriver::FinalRelease();
  m_pErrorReporter.reset();
}

HRESULT Quvelle::OnFinalConstruct() { return S_OK; }
void Quvelle::OnFinalRelease() {}

namespace {

// The 25 interfaces in table order, each with the adapter that answers it.
constexpr InterfaceMapEntry<Quvelle> kEntriesInTableOrder[] = {
#define QUVELLE_INTERFACE(Name, Base, Category, Iid) \
  InterfaceEntry<Quvelle, Name,                      \
                 InterfaceAdapter<interface_order::AnsweringInterface<interface_order::IndexOf(#Name)>, Quvelle>>(),
#include "quvelle/quvelle_methods.def"
};

}  // namespace

// Error information and class information first, then the 25 interfaces.
std::span<const InterfaceMapEntry<Quvelle>> Quvelle::GetInterfaceMap() {
  static constexpr auto kMap = [] {
    std::array<InterfaceMapEntry<Quvelle>, 3 + interface_order::kCount> map = {
        InterfaceEntry<Quvelle, ISupportErrorInfo>(),
        InterfaceEntry<Quvelle, IProvideClassInfo, IProvideClassInfo2>(),
        InterfaceEntry<Quvelle, IProvideClassInfo2>(),
    };
    size_t next = 3;
    for (const int index : interface_order::MapOrder()) map[next++] = kEntriesInTableOrder[index];
    return map;
  }();
  return kMap;
}

// Every interface of the map but the two unknowns of error information itself.
std::span<const IID> Quvelle::ErrorInfoInterfaces() {
  static const IID kInterfaces[] = {
      IProvideClassInfo::iid, IProvideClassInfo2::iid,
#define QUVELLE_INTERFACE(Name, Base, Category, Iid) Name::iid,
#include "quvelle/quvelle_methods.def"
  };
  return kInterfaces;
}

ComModule& Quvelle::GetModule() {
  static ComModule module;
  return module;
}

const NodeCollectionEntry* const* Quvelle::GetChildCollectionTable() {
  static const NodeCollectionEntry* const kNone[] = {nullptr};
  return kNone;
}

IEnumCommandConverter* Quvelle::FindEnumCommandConverter(std::string_view enumName, std::string_view methodKey) {
  return ::FindEnumCommandConverter(enumName, methodKey);
}

const std::string& Quvelle::GetDriverName() {
  static const std::string kName = "Quvelle";
  return kName;
}

// The query is the command step's pending command. A missing number field gives 0.0; a reply without a
// known function word, with a field that is no number or with a field too many is message 23. On any
// failure Function stays as passed in and the numbers are 0.0.
HRESULT Quvelle::IQuvelle_GetConfiguration(QuvelleFunctionEnum* Function, double* Range, double* Resolution) {
  if (IsSimulating()) {
    *Function = QuvelleFunctionDCVoltage;
    *Range = 10.0;
    *Resolution = 0.001;
    return S_OK;
  }
  *Range = 0.0;
  *Resolution = 0.0;
  std::string reply;
  const HRESULT hr = GetVisaComSession()->QueryString(GetPendingCommand(), &reply, kKeepTimeout);
  if (FAILED(hr)) return hr;
  ConfigurationReply configuration;
  QuvelleFunctionEnum function = *Function;
  if (FAILED(ParseConfigurationReply(reply, &configuration)) ||
      !CommandToEnum("QuvelleFunctionEnum", configuration.functionWord, &function))
    return ReportUnrecognizedReply(reply);
  *Function = function;
  *Range = configuration.range;
  *Resolution = configuration.resolution;
  return S_OK;
}

namespace {

constexpr std::string_view kNoDirectIoInSimulation = "Direct I/O operations are not available in simulation mode.";

}  // namespace

// Direct I/O goes to the embedded session's VISA-COM interfaces, the timeout to the session itself; in
// simulation no session is open.
#define QUVELLE_SYSTEM_HOOK(Method, Params, Road)                                         \
  HRESULT Quvelle::IQuvelleSystem_##Method Params {                                       \
    if (IsSimulating()) return GetErrorReporter()->ReportIoError(kNoDirectIoInSimulation); \
    return GetVisaComSession()->Road;                                                     \
  }
QUVELLE_SYSTEM_HOOK(ReadBytes, (SAFEARRAY** val), GetDirectIo()->ReadBytes(val))
QUVELLE_SYSTEM_HOOK(ReadString, (BSTR* val), GetDirectIo()->ReadString(val))
QUVELLE_SYSTEM_HOOK(WriteBytes, (SAFEARRAY** Buffer, LONGLONG* val), GetDirectIo()->WriteBytes(Buffer, val))
QUVELLE_SYSTEM_HOOK(WriteString, (BSTR Data), GetDirectIo()->WriteString(Data))
QUVELLE_SYSTEM_HOOK(get_IOTimeout, (LONG* val), GetTimeout(val))
QUVELLE_SYSTEM_HOOK(put_IOTimeout, (LONG val), SetTimeout(val))
QUVELLE_SYSTEM_HOOK(get_DirectIO, (IFormattedIO488** val), GetDirectIo()->GetIFormattedIO488Pointer(val))
#undef QUVELLE_SYSTEM_HOOK
