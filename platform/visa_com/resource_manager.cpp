/*
 * Opens VISA sessions by resource name: the class object hands out resource managers, whose Open
 * checks its arguments, opens a transport and wraps it in a new message session.
 */
#include "visa_com/resource_manager.h"

#include <span>

#include "comrt/class_factory.h"
#include "visa_com/message_session.h"
#include "visa_com/transport.h"
#include "visa_com/visa_com.h"
#include "visa_com/visa_com_object_root.h"

namespace {

class ResourceManager : public VisaComObjectRoot, public IResourceManager {
 public:
  static std::span<const InterfaceMapEntry<ResourceManager>> GetInterfaceMap() {
    static constexpr InterfaceMapEntry<ResourceManager> kMap[] = {InterfaceEntry<ResourceManager, IResourceManager>()};
    return kMap;
  }

  // The option string asks for nothing that this system has, so it is not read.
  HRESULT Open(BSTR resourceName, LONG mode, LONG openTimeout, BSTR, IVisaSession** pSession) override {
    // No object lock is taken here, because the manager has no fields of its own to guard.
    return CallAtBoundary(kVisaComErrorSource, [&] {
      if (!pSession) AtlThrow(E_POINTER, "Open: the output pointer is null.");
      *pSession = nullptr;
      // Tested before the general mode check, so a lock request fails as unsupported and not as an
      // invalid mode.
      if (mode == visa::kExclusiveLock || mode == visa::kSharedLock)
        AtlThrow(visa::kErrorOperationNotSupported, "Resource locking is not available on this system.");
      if (mode != visa::kNoLock && mode != visa::kLoadConfig)
        AtlThrow(visa::kErrorInvalidAccessMode, "The access mode " + std::to_string(mode) + " is not valid.");
      Timeout timeout;
      // This timeout goes to the open alone; the new session starts with its own default of 2000
      // ms.
      if (!TimeoutFromVisa(openTimeout, &timeout)) {
        AtlThrow(E_INVALIDARG, "The open timeout " + std::to_string(openTimeout) +
                                   " is not valid: give milliseconds, 0 for immediate or -1 for infinite.");
      }
      // The transport comes first and the session then owns it, so an open that throws leaves
      // *pSession null.
      return CreateMessageSession(OpenTransport(BstrToAnsi(resourceName), timeout), pSession);
    });
  }
};

}  // namespace

HRESULT GetResourceManagerClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return GetClassObject<ResourceManager>(clsid, riid, ppv);
}
