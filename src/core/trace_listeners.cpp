/*
 * Creates one object of each COM class in a category and sends trace events to them by method
 * name. Load fills m_listeners, which FireOnTraceEvent walks; with an empty list, firing returns
 * before any string is converted.
 */
#include "core/trace_listeners.h"

#include "comrt/class_table.h"
#include "quvelle/trace_listeners.h"

HRESULT CTraceListeners::EnumTraceListenerClasses(IEnumCLSID** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  CComPtr<ICatInformation> categories;
  HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, ICatInformation::iid,
                                reinterpret_cast<void**>(&categories));
  if (FAILED(hr)) return hr;
  const CATID implemented[] = {CATID_TraceListeners};
  return categories->EnumClassesOfCategories(1, implemented, 0, nullptr, ppEnum);
}

HRESULT CTraceListeners::Load() {
  // Old listeners go first, so a failed enumeration leaves none of them; those added before a
  // later batch fails stay loaded.
  Release();
  CComPtr<IEnumCLSID> classes;
  HRESULT hr = EnumTraceListenerClasses(&classes);
  if (FAILED(hr)) return hr;
  constexpr ULONG kBatch = 64;
  CLSID batch[kBatch];
  ULONG fetched = kBatch;
  // A short batch is the last: 130 classes come as 64, 64 and 2, while exactly 64 need a second
  // call that fetches 0.
  while (fetched == kBatch) {
    fetched = 0;
    hr = classes->Next(kBatch, batch, &fetched);
    if (FAILED(hr)) return hr;
    for (ULONG i = 0; i < fetched; ++i) AddListener(batch[i]);
  }
  return S_OK;
}

void CTraceListeners::AddListener(REFCLSID clsid) {
  CComPtr<IDispatch> listener;
  if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IDispatch::iid, reinterpret_cast<void**>(&listener))) &&
      listener)
    m_listeners.push_back(listener);
}

void CTraceListeners::FireOnTraceEvent(DWORD processId, const std::string& identifier, LONG kind,
                                       std::string_view text) {
  if (m_listeners.empty()) return;
  // One set of arguments serves all listeners; CComVariant frees the two strings on return.
  CComVariant arguments[4];  // last argument first
  arguments[0].vt = VT_BSTR;
  arguments[0].bstrVal = AnsiToBstr(text);
  arguments[1].vt = VT_I4;
  arguments[1].lVal = kind;
  arguments[2].vt = VT_BSTR;
  arguments[2].bstrVal = AnsiToBstr(identifier);
  arguments[3].vt = VT_UI4;
  arguments[3].ulVal = processId;
  std::u16string name = u"OnTraceEvent";
  for (const CComPtr<IDispatch>& listener : m_listeners) {
    LPOLESTR names[] = {name.data()};
    DISPID member = DISPID_UNKNOWN;
    // The id is asked of each listener, because classes may number the same method differently.
    if (FAILED(listener->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &member))) continue;
    DISPPARAMS parameters{arguments, nullptr, 4, 0};
    listener->Invoke(member, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, nullptr, nullptr,
                     nullptr);
  }
}
