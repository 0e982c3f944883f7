/*
 * Implements the configuration store object: it loads a store file and hands out collections over
 * its content. A client gets a location from one of the two location properties, or has its own,
 * passes it to Deserialize and then reads the sessions and modules. The loaded Store is immutable
 * and shared by pointer; the object's lock guards only that pointer. Collections therefore keep
 * the store they were made from, even when a later load replaces it.
 */
#include "ivi_config/config_store.h"

#include <span>

#include "comrt/class_factory.h"
#include "comrt/error_info.h"
#include "ivi_config/ivi_config_server.h"
#include "ivi_config/store_file.h"
#include "ivi_config/store_objects.h"
#include "ivi_config/store_reader_library.h"

namespace ivi_config {
namespace {

// Where a store that is not there was looked for, in the order of the search.
std::string NoStoreText(const std::string& path) {
  if (!path.empty() && path == ProcessDefaultLocation())
    return std::string("No IVI configuration store file was found: ") + kStoreSetting + " names " + path +
           ", which does not exist.";
  if (path != MasterLocation()) return "No IVI configuration store file was found at " + path + ".";
  // MasterLocation falls back to the system-wide store, so both places are named: "neither A nor B
  // exists." With no per-user location the text ends "B does not exist."
  const std::string perUser = PerUserLocation();
  return std::string("No IVI configuration store file was found: ") + kStoreSetting + " is not set, and " +
         (perUser.empty() ? "" : "neither " + perUser + " nor ") + kSystemLocation +
         (perUser.empty() ? " does not exist." : " exists.");
}

class ConfigStore : public IviConfigObjectRoot, public IIviConfigStore {
 public:
  static std::span<const InterfaceMapEntry<ConfigStore>> GetInterfaceMap() {
    static constexpr InterfaceMapEntry<ConfigStore> kMap[] = {InterfaceEntry<ConfigStore, IIviConfigStore>()};
    return kMap;
  }

  // Neither location getter touches m_store, so both work before a load.
  HRESULT get_ProcessDefaultLocation(BSTR* pVal) override { return GetProperty(pVal, ToWide(ProcessDefaultLocation())); }
  HRESULT get_MasterLocation(BSTR* pVal) override { return GetProperty(pVal, ToWide(MasterLocation())); }

  // The file is read whole and checked before anything is replaced: a failed load keeps what was loaded.
  HRESULT Deserialize(BSTR location) override {
    return CallAtBoundary(kErrorSource, [&] {
      const std::string path = BstrToAnsi(location);
      const std::optional<std::string> text = ReadStoreFile(path);
      if (!text) return SetErrorObject(kErrorStoreNotFound, GUID_NULL, kErrorSource, NoStoreText(path));
      auto store = std::make_shared<const Store>(ReadStoreThroughReaderLibrary(*text, path));
      // Reading and parsing are done by now, so other threads wait only for the pointer swap.
      ObjectLock lock(this);
      m_store = std::move(store);
      return S_OK;
    });
  }

  HRESULT get_DriverSessions(IIviDriverSessionCollection** pVal) override {
    return NewDriverSessionCollection(LoadedStore(), pVal);
  }
  HRESULT get_SoftwareModules(IIviSoftwareModuleCollection** pVal) override {
    return NewSoftwareModuleCollection(LoadedStore(), pVal);
  }

 private:
  // Returns a counted copy made under the lock, so the caller can use the store after the lock is
  // gone.
  StorePtr LoadedStore() {
    ObjectLock lock(this);
    return m_store;
  }

  // Never null, so the collection getters need no check before the first load.
  StorePtr m_store = std::make_shared<const Store>();  // empty until a store is loaded
};

}  // namespace
}  // namespace ivi_config

// ConfigStore is local to this source file; the class table reaches it through this function.
HRESULT GetConfigStoreClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return GetClassObject<ivi_config::ConfigStore>(clsid, riid, ppv);
}
