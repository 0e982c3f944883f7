// The VISA-COM session's events, on IEventManager.
#include <optional>

#include "io/visa_com_session.h"
#include "io/visa_value_maps.h"

HRESULT CVisaComSession::SetEventProperty(LONG value) {
  // No event type is involved in the queue length, so the connection is checked here and not
  // through ToVisaEventType.
  if (!m_pEventManager) return NotConnected();
  return m_pEventManager->put_MaximumQueueLength(value);
}

HRESULT CVisaComSession::GetEventProperty(LONG* pValue) {
  if (!pValue) return NullPointer("GetEventProperty", "pValue");
  if (!m_pEventManager) return NotConnected();
  return m_pEventManager->get_MaximumQueueLength(pValue);
}

// The first step of each operation that takes an event type. It also checks the event manager, so
// a caller may use m_pEventManager once this succeeds, without a test of its own. On failure
// *pVisaType is left as it was.
HRESULT CVisaComSession::ToVisaEventType(LONG eventType, LONG* pVisaType) {
  if (!m_pEventManager) return NotConnected();
  const std::optional<LONG> visaType = ToVisa(kEventTypes, eventType);
  if (!visaType) return IoError("Unsupported VISA event type.");
  *pVisaType = *visaType;
  return S_OK;
}

// Enable, disable and discard differ only in the IEventManager method called, which comes in as a
// member pointer. The event type is translated before the mechanism, so when neither is supported
// the error names the event type.
HRESULT CVisaComSession::WithMechanism(HRESULT (IEventManager::*operation)(LONG, LONG, LONG), LONG eventType,
                                       LONG mechanism, LONG customEventType) {
  LONG visaType = 0;
  const HRESULT hr = ToVisaEventType(eventType, &visaType);
  if (FAILED(hr)) return hr;
  const std::optional<LONG> visaMechanism = ToVisa(kEventMechanisms, mechanism);
  if (!visaMechanism) return IoError("Unsupported VISA event mechanism.");
  return (m_pEventManager->*operation)(visaType, *visaMechanism, customEventType);
}

HRESULT CVisaComSession::EnableEvent(LONG eventType, LONG mechanism, LONG customEventType) {
  return WithMechanism(&IEventManager::EnableEvent, eventType, mechanism, customEventType);
}

HRESULT CVisaComSession::DisableEvent(LONG eventType, LONG mechanism, LONG customEventType) {
  return WithMechanism(&IEventManager::DisableEvent, eventType, mechanism, customEventType);
}

HRESULT CVisaComSession::DiscardEvents(LONG eventType, LONG mechanism, LONG customEventType) {
  return WithMechanism(&IEventManager::DiscardEvents, eventType, mechanism, customEventType);
}

HRESULT CVisaComSession::InstallHandler(LONG eventType, IEventHandler* handler, LONG userHandle,
                                        LONG customEventType) {
  // Handlers are installed per event type with no mechanism, so WithMechanism does not fit and
  // only the type is translated.
  LONG visaType = 0;
  const HRESULT hr = ToVisaEventType(eventType, &visaType);
  return FAILED(hr) ? hr : m_pEventManager->InstallHandler(visaType, handler, userHandle, customEventType);
}

HRESULT CVisaComSession::UninstallHandler(LONG eventType, LONG userHandle, LONG customEventType) {
  LONG visaType = 0;
  const HRESULT hr = ToVisaEventType(eventType, &visaType);
  return FAILED(hr) ? hr : m_pEventManager->UninstallHandler(visaType, userHandle, customEventType);
}

HRESULT CVisaComSession::WaitOnEvent(LONG timeout, LONG eventType, LONG customEventType, IEvent** ppEvent) {
  // The out-pointer is cleared before the other checks, so a caller finds null there, not a stale
  // event, when the connection or the event type is refused.
  if (!ppEvent) return NullPointer("WaitOnEvent", "ppEvent");
  *ppEvent = nullptr;
  LONG visaType = 0;
  const HRESULT hr = ToVisaEventType(eventType, &visaType);
  return FAILED(hr) ? hr : m_pEventManager->WaitOnEvent(timeout, visaType, customEventType, ppEvent);
}
