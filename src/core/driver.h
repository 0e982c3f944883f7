// The root node: the session's state, options and configuration tables, the IVI inherent operations, and
// the framework services the I/O session and the error reporter use.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "comrt/variant.h"
#include "core/coercion_record_queue.h"
#include "core/driver_info.h"
#include "formatted_io/enum_formatter.h"
#include "core/node.h"
#include "core/trace_writer.h"

class IEnumCommandConverter;
struct IIviConfigStore;
struct IIviDriverSession;
struct IIviSoftwareModule;
struct IIviStructure;

// Name/value pairs in the order they first appear; a later pair with the same name replaces the value.
using NameValuePairs = std::vector<std::pair<std::string, std::string>>;

class CDriver : public CNode, public IEnumFormatter {
 public:
  CDriver() = default;
  ~CDriver() override;

  // Final construction: the driver class's hook, then the coercion-record queue.
  HRESULT FinalConstruct();
  void FinalRelease();
  virtual HRESULT OnFinalConstruct() = 0;
  virtual void OnFinalRelease() = 0;

  CDriver* GetDriver() override { return this; }
  std::string GetModel() override { return m_bInitialized ? m_strInstrumentModel : std::string(); }
  bool IsInitialized() override { return m_bInitialized; }
  bool IsSimulating() override { return m_flags.simulate; }
  bool IsCacheEnabled() const { return m_flags.cache; }
  bool IsInterchangeCheckEnabled() const { return m_flags.interchangeCheck; }
  bool IsQueryInstrumentStatusEnabled() const { return m_flags.queryInstrumentStatus; }
  bool IsRangeCheckEnabled() const { return m_flags.rangeCheck; }
  bool IsRecordCoercionsEnabled() const { return m_flags.recordCoercions; }
  CTraceWriter* GetTraceWriter() { return &m_traceWriter; }
  CCoercionRecordQueue* GetCoercionRecords() { return m_pCoercionRecords.get(); }

  // Configuration lookups.
  std::string GetResourceDescriptor() const { return m_strResourceDescriptor; }
  std::string GetOptionValue(const std::string& name) const;
  std::string GetDriverSetupValue(const std::string& name) const;
  bool GetConfigurableInitialSetting(const std::string& name, VARIANT* value) const;
  bool GetConfigurableInitialSetting(const std::string& name, bool* value) const;
  bool GetConfigurableInitialSetting(const std::string& name, double* value) const;
  bool GetConfigurableInitialSetting(const std::string& name, LONG* value) const;
  bool GetConfigurableInitialSetting(const std::string& name, std::string* value) const;
  std::string GetPhysicalName(const std::string& name) const;
  std::string GetVirtualName(const std::string& name) const;
  std::string GetModuleMappedName(const std::string& prefix, const std::string& name) const;

  // Call-context stack (innermost on top).
  void PushCallContext(const CCallContext* context);
  void PopCallContext();
  const CCallContext* GetCallContext() override;

  // IEnumFormatter, with the converter the driver class finds for the enumeration and running method.
  HRESULT FormatEnum(std::string_view enumName, int32_t nVal, std::string* text) override;
  HRESULT ParseEnum(std::string_view enumName, std::string_view text, void* value) override;
  LONG GetMaxEnumTextLength(std::string_view enumName) override;
  virtual IEnumCommandConverter* FindEnumCommandConverter(std::string_view enumName, std::string_view methodKey) = 0;

  // Initialization and options.
  HRESULT Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset, BSTR OptionString);
  HRESULT LoadConfiguration(const std::string& resourceName, const std::string& optionString);
  HRESULT ProcessOptionString(const std::string& text);
  // stray, when given, receives the first piece of text outside every pair that is more than blanks and
  // commas (trimmed, up to a comma), or the empty string when there is none.
  static NameValuePairs ParseNameValuePairs(std::string_view text, std::string* stray = nullptr);
  HRESULT ProcessInitOption(const std::string& strNameIn, const std::string& strValueIn);
  HRESULT ProcessDriverSetup(const std::string& text);
  HRESULT ProcessDriverSetupItem(const std::string& name, const std::string& value);

  // The IVI Configuration Store's part of LoadConfiguration (config_store_access.cpp).
  HRESULT LoadStoreConfiguration(const std::string& resourceName, const std::string& optionString);
  // location, when given, receives the store file it reads.
  HRESULT OpenConfigStore(IIviConfigStore** ppStore, std::string* location = nullptr);
  HRESULT GetDriverSession(IIviConfigStore* pStore, const std::string& name, IIviDriverSession** ppSession);
  CComPtr<IIviSoftwareModule> GetSoftwareModule(IIviConfigStore* pStore, const std::string& name);
  HRESULT LoadDriverConfiguration(IIviDriverSession* pDriverSession);
  HRESULT LoadConfigurableInitialSettings(IIviDriverSession* pDriverSession);
  HRESULT LoadConfigurableInitialSettings(IIviSoftwareModule* pSoftwareModule);
  HRESULT LoadConfigurableInitialSettings(IIviStructure* spConfigSettings);
  HRESULT LoadVirtualNames(IIviDriverSession* pDriverSession);
  HRESULT LoadModuleNameMap(IIviSoftwareModule* pSoftwareModule);
  HRESULT ApplyModelSetting();

  // IVI inherent operations.
  virtual HRESULT Close();
  HRESULT get_Initialized(VARIANT_BOOL* val);
  HRESULT Disable();
  HRESULT ErrorQuery(LONG* ErrorCode, BSTR* ErrorMessage);
  HRESULT LockObject();
  HRESULT UnlockObject();
  HRESULT Reset();
  HRESULT ResetWithDefaults();
  HRESULT SelfTest(LONG* TestResult, BSTR* TestMessage);
  HRESULT get_Description(BSTR* val);
  HRESULT get_Revision(BSTR* val);
  HRESULT get_Vendor(BSTR* val);
  HRESULT get_GroupCapabilities(BSTR* val);
  HRESULT get_Identifier(BSTR* val);
  HRESULT get_InstrumentFirmwareRevision(BSTR* val);
  HRESULT get_InstrumentManufacturer(BSTR* val);
  HRESULT get_InstrumentModel(BSTR* val);
  HRESULT get_SpecificationMajorVersion(LONG* val);
  HRESULT get_SpecificationMinorVersion(LONG* val);
  HRESULT get_SupportedInstrumentModels(BSTR* val);
  HRESULT get_LogicalName(BSTR* val);
  HRESULT get_IoResourceDescriptor(BSTR* val);
  HRESULT get_Cache(VARIANT_BOOL* val);
  HRESULT put_Cache(VARIANT_BOOL val);
  HRESULT get_InterchangeCheck(VARIANT_BOOL* val);
  HRESULT put_InterchangeCheck(VARIANT_BOOL val);
  HRESULT get_QueryInstrumentStatus(VARIANT_BOOL* val);
  HRESULT put_QueryInstrumentStatus(VARIANT_BOOL val);
  HRESULT get_RangeCheck(VARIANT_BOOL* val);
  HRESULT put_RangeCheck(VARIANT_BOOL val);
  HRESULT get_RecordCoercions(VARIANT_BOOL* val);
  HRESULT put_RecordCoercions(VARIANT_BOOL val);
  HRESULT get_Simulate(VARIANT_BOOL* val);
  HRESULT put_Simulate(VARIANT_BOOL val);
  HRESULT get_DriverSetup(BSTR* val);
  HRESULT InvalidateAllAttributes();
  HRESULT ClearInterchangeWarnings();
  HRESULT GetNextInterchangeWarning(BSTR* pbstrWarning);
  HRESULT ResetInterchangeCheck();
  HRESULT GetNextCoercionRecord(BSTR* val);
  HRESULT AttachToExistingCSession();
  HRESULT get_NativeCHandle(LONG* val);

  // Instrument steps of Initialize and Close.
  HRESULT QueryInstrumentIdentity();
  HRESULT OpenIo();
  HRESULT ClearInstrumentStatus();
  HRESULT CloseIo();
  HRESULT ApplyInitialOptions();
  std::string GetSerialNumber() const { return m_strSerialNumber; }
  void SetQueryInstrumentStatus(bool on) { m_flags.queryInstrumentStatus = on; }
  bool GetResetOnInitialize() const { return m_bResetOnInitialize; }
  bool GetIdQueryOnInitialize() const { return m_bIdQueryOnInitialize; }

  HRESULT PollForErrors() override;

 protected:
  CDriverInfo m_info;

 private:
  HRESULT ResetInstrument();
  // "*RST;*OPC?", waiting up to timeout for the reply.
  HRESULT ResetQuery(LONG timeout);
  HRESULT ResetThroughOwnInterface();
  template <class Owner>
  HRESULT LoadOwnConfigurableInitialSettings(Owner* owner, const char* method, const char* parameter);
  HRESULT CopyToBstr(const std::string& text, BSTR* val, const char* method);
  HRESULT CopyFlag(bool flag, VARIANT_BOOL* val, const char* method);
  HRESULT NotSupported(const char* method);
  IEnumCommandConverter* FindConverter(std::string_view enumName, HRESULT* hr);

  // The six IVI operation flags, with the values every Initialize starts from.
  struct OperationFlags {
    bool cache = true;
    bool interchangeCheck = false;
    bool queryInstrumentStatus = false;
    bool rangeCheck = true;
    bool recordCoercions = false;
    bool simulate = false;
  };
  OperationFlags m_flags;
  // The flags as they stood once the configuration was loaded: ResetWithDefaults applies them again, and
  // Simulate on here locks simulation on.
  OperationFlags m_initialFlags;
  bool m_bResetOnInitialize = false;
  bool m_bIdQueryOnInitialize = false;
  bool m_bInitialized = false;
  std::string m_strOptionString;
  std::string m_strLogicalName;
  std::string m_strResourceDescriptor;
  // Where m_strResourceDescriptor came from in the configuration store, for a resource the I/O layer does
  // not know.
  std::string m_strResourceDescriptorOrigin;
  std::string m_strDriverSetup;
  std::string m_strInstrumentManufacturer;
  std::string m_strInstrumentModel;
  std::string m_strSerialNumber;
  std::string m_strFirmwareRevision;
  std::string m_strIdentityResponse;
  std::unordered_map<std::string, std::string> m_options;
  std::unordered_map<std::string, std::string> m_driverSetupItems;
  std::unordered_map<std::string, CComVariant> m_initialSettings;
  std::unordered_map<std::string, std::string> m_virtualToPhysical;
  std::unordered_map<std::string, std::string> m_physicalToVirtual;
  std::unordered_map<std::string, std::string> m_moduleNames;
  std::unique_ptr<CCoercionRecordQueue> m_pCoercionRecords;
  CTraceWriter m_traceWriter;
  std::vector<const CCallContext*> m_callContexts;
  std::mutex m_callContextLock;
};

// Pops the call context its frame pushed, on every way out.
class CCallContextGuard {
 public:
  CCallContextGuard(CDriver* driver, const CCallContext* context) : m_pDriver(driver) {
    m_pDriver->PushCallContext(context);
  }
  ~CCallContextGuard() { m_pDriver->PopCallContext(); }
  CCallContextGuard(const CCallContextGuard&) = delete;
  CCallContextGuard& operator=(const CCallContextGuard&) = delete;

 private:
  CDriver* m_pDriver;
};
