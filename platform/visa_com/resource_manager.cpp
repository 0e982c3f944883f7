#include "visa_com/resource_manager.h"

#include "visa_com/com_object.h"
#include "visa_com/message_session.h"
#include "visa_com/transport.h"
#include "visa_com/visa_com.h"
#include "visa_com/visa_error.h"

namespace {

class ResourceManager final : public ComObject<ResourceManager, IResourceManager> {
 public:
  IUnknown* FindInterface(REFIID riid) {
    return riid == IUnknown::iid || riid == IResourceManager::iid ? this : nullptr;
  }

  // The option string asks for nothing that this system has, so it is not read.
  HRESULT Open(BSTR resourceName, LONG mode, LONG openTimeout, BSTR, IVisaSession** pSession) override {
    return AtVisaBoundary([&] {
      if (!pSession) ThrowVisaError(E_POINTER, "Open: the output pointer is null.");
      *pSession = nullptr;
      if (mode == visa::kExclusiveLock || mode == visa::kSharedLock)
        ThrowVisaError(visa::kErrorOperationNotSupported, "Resource locking is not available on this system.");
      if (mode != visa::kNoLock && mode != visa::kLoadConfig)
        ThrowVisaError(visa::kErrorInvalidAccessMode, "The access mode " + std::to_string(mode) + " is not valid.");
      Timeout timeout;
      if (!TimeoutFromVisa(openTimeout, &timeout)) {
        ThrowVisaError(E_INVALIDARG, "The open timeout " + std::to_string(openTimeout) +
                                         " is not valid: give milliseconds, 0 for immediate or -1 for infinite.");
      }
      return CreateMessageSession(OpenTransport(BstrToAnsi(resourceName), timeout), pSession);
    });
  }

 private:
  friend class ComObject<ResourceManager, IResourceManager>;
  ~ResourceManager() = default;
};

}  // namespace

HRESULT CreateResourceManager(REFIID riid, void** ppv) { return CreateComObject<ResourceManager>(riid, ppv); }
