// Adds the store's class to the process's class table when the library loads, so that CoCreateInstance
// finds it without a registration step.
#include "comrt/class_table.h"
#include "ivi_config/config_store.h"
#include "ivi_config/ivi_config_server.h"

namespace {

struct ClassRegistrar {
  ClassRegistrar() {
    try {
      CoAddClassEntry({CLSID_IviConfigStore, u"IviConfigServer.IviConfigStore.1", u"IviConfigServer.IviConfigStore",
                       GetConfigStoreClassObject});
    } catch (...) {
      // Out of memory while loading: creation then reports the class as not registered, and drivers work
      // without a store.
    }
  }
  ~ClassRegistrar() { CoRemoveClassEntry(CLSID_IviConfigStore); }
};
const ClassRegistrar registrar;

}  // namespace
