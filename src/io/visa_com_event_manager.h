// VISA events of a resource: event types are rows of kEventTypes, mechanisms rows of kEventMechanisms;
// handlers, user handles, custom event types, timeouts and events pass to VISA-COM as they are.
#pragma once

#include "comrt/types.h"
#include "visa_com/visa_com.h"

class IVisaComEventManager {
 public:
  // The length of the event queue.
  virtual HRESULT SetEventProperty(LONG value) = 0;
  virtual HRESULT GetEventProperty(LONG* pValue) = 0;
  virtual HRESULT EnableEvent(LONG eventType, LONG mechanism, LONG customEventType) = 0;
  virtual HRESULT DisableEvent(LONG eventType, LONG mechanism, LONG customEventType) = 0;
  virtual HRESULT DiscardEvents(LONG eventType, LONG mechanism, LONG customEventType) = 0;
  virtual HRESULT InstallHandler(LONG eventType, IEventHandler* handler, LONG userHandle, LONG customEventType) = 0;
  virtual HRESULT UninstallHandler(LONG eventType, LONG userHandle, LONG customEventType) = 0;
  virtual HRESULT WaitOnEvent(LONG timeout, LONG eventType, LONG customEventType, IEvent** ppEvent) = 0;

 protected:
  ~IVisaComEventManager() = default;
};
