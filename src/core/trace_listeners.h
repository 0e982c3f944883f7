// The trace listeners of one driver: an instance of every class in the trace-listener category, each
// reached through IDispatch, called with every finished top-level trace record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "comrt/component_categories.h"
#include "comrt/dispatch.h"

class CTraceListeners {
 public:
  // Releases the listeners loaded before, then creates one of each class in the category. A class that
  // cannot be created or has no IDispatch is skipped; a failure to enumerate the category is returned.
  HRESULT Load();
  void Release() { m_listeners.clear(); }
  bool Empty() const { return m_listeners.empty(); }
  // "OnTraceEvent" (process id, identifier, kind, text) on each listener in load order; a listener
  // without the method is skipped, results are ignored.
  void FireOnTraceEvent(DWORD processId, const std::string& identifier, LONG kind, std::string_view text);

 private:
  static HRESULT EnumTraceListenerClasses(IEnumCLSID** ppEnum);
  void AddListener(REFCLSID clsid);

  std::vector<CComPtr<IDispatch>> m_listeners;
};
