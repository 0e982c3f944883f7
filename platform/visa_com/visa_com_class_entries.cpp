// Adds the classes of this library to the process's class table when the library loads, so that
// CoCreateInstance finds them without a registration step.
#include <array>

#include "comrt/class_table.h"
#include "visa_com/formatted_io_488.h"
#include "visa_com/resource_manager.h"
#include "visa_com/visa_com.h"

namespace {

struct ComponentClass {
  CLSID clsid;
  HRESULT (*getClassObject)(REFCLSID clsid, REFIID riid, void** ppv);
};
const std::array<ComponentClass, 3> kClasses{{
    {CLSID_ResourceManager, GetResourceManagerClassObject},
    {CLSID_ResourceManagerAlternate, GetResourceManagerClassObject},
    {CLSID_FormattedIO488, GetFormattedIO488ClassObject},
}};

struct ClassRegistrar {
  ClassRegistrar() {
    try {
      for (const ComponentClass& entry : kClasses) CoAddClassEntry({entry.clsid, {}, {}, entry.getClassObject});
    } catch (...) {
      // Out of memory while loading: creation then reports the classes as not registered.
    }
  }
  ~ClassRegistrar() {
    for (const ComponentClass& entry : kClasses) CoRemoveClassEntry(entry.clsid);
  }
};
const ClassRegistrar registrar;

}  // namespace
