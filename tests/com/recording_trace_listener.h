// An example trace listener: a COM class in the trace-listener category that records every event it
// receives through "OnTraceEvent". A registration object puts the class into the class table and the
// category for its own lifetime.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "comrt/class_factory.h"
#include "comrt/component_categories.h"
#include "comrt/dispatch.h"
#include "comrt/object.h"
#include "quvelle/trace_listeners.h"

inline constexpr CLSID kRecordingTraceListenerClsid = MakeGuid("A41D2E7C-5B39-4C0E-9F6A-71E8D2B3C4A5");

// One received event, its fields in the order of OnTraceEvent's parameters and its texts
// converted, so that tests can compare them with plain strings.
struct TraceEvent {
  DWORD processId;
  std::string identifier;
  LONG kind;
  std::string text;
};

// The driver creates the listener from its class, so a test never holds the instance; received and
// alive are static to be readable all the same. The events outlive the instance that recorded
// them, and a test has to clear them itself. Neither member has a lock, so events must arrive one
// at a time.
class RecordingTraceListener : public CComObjectRoot, public IDispatch {
 public:
  static constexpr bool kNotAggregatable = true;
  static constexpr DISPID kOnTraceEvent = 1;
  static inline std::vector<TraceEvent> received;
  static inline int alive = 0;

  static std::span<const InterfaceMapEntry<RecordingTraceListener>> GetInterfaceMap() {
    static constexpr InterfaceMapEntry<RecordingTraceListener> kMap[] = {
        InterfaceEntry<RecordingTraceListener, IDispatch>()};
    return kMap;
  }
  static ComModule& GetModule() {
    static ComModule module;
    return module;
  }

  RecordingTraceListener() { ++alive; }
  ~RecordingTraceListener() { --alive; }

  HRESULT GetTypeInfoCount(uint32_t* pctinfo) override {
    *pctinfo = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* rgszNames, uint32_t cNames, LCID, DISPID* rgDispId) override {
    // Takes exactly one name per call and compares it with case; on a refusal the output is not
    // written.
    if (cNames != 1 || std::u16string_view(rgszNames[0]) != u"OnTraceEvent") return DISP_E_UNKNOWNNAME;
    *rgDispId = kOnTraceEvent;
    return S_OK;
  }
  // OnTraceEvent(process id, identifier, kind, text): the arguments arrive last first.
  HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
                 uint32_t*) override {
    // The flags must be the method flag alone; a call that combines it with a property flag is
    // refused.
    if (member != kOnTraceEvent || flags != DISPATCH_METHOD) return DISP_E_MEMBERNOTFOUND;
    if (parameters->cArgs != 4 || parameters->cNamedArgs != 0) return DISP_E_BADPARAMCOUNT;
    const VARIANT* arguments = parameters->rgvarg;
    // The types have to match exactly, as nothing is converted: a process id passed as VT_I4 is a
    // mismatch.
    if (arguments[3].vt != VT_UI4 || arguments[2].vt != VT_BSTR || arguments[1].vt != VT_I4 ||
        arguments[0].vt != VT_BSTR)
      return DISP_E_TYPEMISMATCH;
    // Counting the index down from 3 to 0 restores the declared order. The strings are copied,
    // because the caller's BSTRs need to last only for the call.
    received.push_back({arguments[3].ulVal, BstrToAnsi(arguments[2].bstrVal), arguments[1].lVal,
                        BstrToAnsi(arguments[0].bstrVal)});
    return S_OK;
  }

  // The class is creatable and in the category while this lives.
  class Registration {
   public:
    // Without a category manager the class can still be created but stays out of the category.
    Registration() {
      CoAddClassEntry({kRecordingTraceListenerClsid, {}, {}, GetClassObject<RecordingTraceListener>});
      CATID categories[] = {CATID_TraceListeners};
      if (SUCCEEDED(Categories()) && m_register)
        m_register->RegisterClassImplCategories(kRecordingTraceListenerClsid, 1, categories);
    }
    // Undoes the constructor in reverse, so that the category does not list a class that can no
    // longer be created.
    ~Registration() {
      CATID categories[] = {CATID_TraceListeners};
      if (m_register) m_register->UnRegisterClassImplCategories(kRecordingTraceListenerClsid, 1, categories);
      CoRemoveClassEntry(kRecordingTraceListenerClsid);
    }
    // A copy would take the class out of the table while the other object still counts on it.
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

   private:
    HRESULT Categories() {
      return CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, ICatRegister::iid,
                              reinterpret_cast<void**>(&m_register));
    }
    CComPtr<ICatRegister> m_register;
  };
};
