// A driver object without the COM layer: the framework's driver with this driver's identity values, a
// real error reporter, a session over a scripted meter and a count of references. It offers no interface,
// so what the driver does through its own interfaces (the reset of Initialize, ResetWithDefaults) fails
// here; the COM tests cover it.
#pragma once

#include <atomic>
#include <string>

#include "core/driver.h"
#include "dmm/quvelle_error_reporter.h"
#include "scripted_io_session.h"
#include "support/printers.h"
#include "support/taken_error.h"

inline constexpr CLSID kTestDriverClsid = MakeGuid("7D3B1F64-2C9E-4A85-B0D7-6E1A2F4C8B90");

class TestDriver : public CDriver {
 public:
  TestDriver() { EXPECT_HR(FinalConstruct(), S_OK); }
  ~TestDriver() override { FinalRelease(); }

  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }

  HRESULT InitializeNode() override { return S_OK; }
  HRESULT CloseNode() override { return S_OK; }
  IErrorReporter* GetErrorReporter() override { return &reporter; }
  IIoSession* GetIoSession() override { return &session; }
  const NodeCollectionEntry* const* GetChildCollectionTable() override {
    static const NodeCollectionEntry* const kNone[] = {nullptr};
    return kNone;
  }
  IEnumCommandConverter* FindEnumCommandConverter(std::string_view, std::string_view) override { return nullptr; }

  HRESULT OnFinalConstruct() override {
    m_info.m_strComponentName = "Quvelle";
    m_info.m_strIdentifier = "Quvelle";
    m_info.m_strVendor = "VANTORIX";
    m_info.m_strDescription = "IVI Driver for Quvelle";
    m_info.m_strRevision = "1.1.0.0";
    m_info.m_strSupportedInstrumentModels = "Quvelle";
    m_info.m_strDefaultModel = "Quvelle";
    m_info.m_lSpecificationMinorVersion = 1;
    m_info.m_lSpecificationMajorVersion = 4;
    m_info.m_lCoercionRecordCapacity = 1000;
    return S_OK;
  }
  void OnFinalRelease() override {}

  std::atomic<ULONG> refs{1};
  CQuvelleErrorReporter reporter{kTestDriverClsid, this};
  ScriptedIoSession session;
};
