#include "comrt/global_interface_table.h"

#include <mutex>
#include <span>
#include <unordered_map>

#include "comrt/class_factory.h"
#include "comrt/class_table.h"
#include "comrt/object.h"

namespace {

// The registrations of the process. A cookie is not handed out again until the counter has gone round
// all 2^32 - 1 values.
class Registrations {
 public:
  DWORD Add(IUnknown* object) {
    std::lock_guard guard(lock_);
    do {
      ++lastCookie_;
    } while (lastCookie_ == 0 || objects_.contains(lastCookie_));
    objects_.emplace(lastCookie_, object);
    return lastCookie_;
  }
  // The object's reference leaves the table with the result, so the caller releases it outside the lock.
  CComPtr<IUnknown> Remove(DWORD cookie) {
    std::lock_guard guard(lock_);
    const auto found = objects_.find(cookie);
    if (found == objects_.end()) return {};
    CComPtr<IUnknown> object = std::move(found->second);
    objects_.erase(found);
    return object;
  }
  // The object's interface riid, asked for under the lock, so that the one reference taken is the
  // caller's; E_INVALIDARG for a cookie that names nothing.
  HRESULT Find(DWORD cookie, REFIID riid, void** ppv) {
    std::lock_guard guard(lock_);
    const auto found = objects_.find(cookie);
    return found == objects_.end() ? E_INVALIDARG : found->second->QueryInterface(riid, ppv);
  }

 private:
  std::mutex lock_;
  std::unordered_map<DWORD, CComPtr<IUnknown>> objects_;
  DWORD lastCookie_ = 0;
};

// Never destroyed: objects still registered at exit may belong to libraries already unloaded.
Registrations& TheRegistrations() {
  static Registrations& registrations = *new Registrations;
  return registrations;
}

class GlobalInterfaceTable : public CComObjectRoot, public IGlobalInterfaceTable {
 public:
  static constexpr bool kNotAggregatable = true;
  static ComModule& GetModule() {
    static ComModule module;
    return module;
  }
  static std::span<const InterfaceMapEntry<GlobalInterfaceTable>> GetInterfaceMap() {
    static constexpr InterfaceMapEntry<GlobalInterfaceTable> kMap[] = {
        InterfaceEntry<GlobalInterfaceTable, IGlobalInterfaceTable>(),
    };
    return kMap;
  }

  HRESULT RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID, DWORD* pdwCookie) override {
    if (!pdwCookie) return E_INVALIDARG;
    *pdwCookie = 0;
    if (!pUnk) return E_INVALIDARG;
    return CallAtBoundary([&] {
      *pdwCookie = TheRegistrations().Add(pUnk);
      return S_OK;
    });
  }
  HRESULT RevokeInterfaceFromGlobal(DWORD dwCookie) override {
    return TheRegistrations().Remove(dwCookie) ? S_OK : E_INVALIDARG;
  }
  HRESULT GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) override {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    return TheRegistrations().Find(dwCookie, riid, ppv);
  }
};

// Part of the run time itself: creatable as soon as the library is loaded.
const struct GlobalInterfaceTableRegistrar {
  GlobalInterfaceTableRegistrar() {
    CoAddClassEntry({CLSID_StdGlobalInterfaceTable, {}, {}, GetClassObject<GlobalInterfaceTable>});
  }
} registrar;

}  // namespace
