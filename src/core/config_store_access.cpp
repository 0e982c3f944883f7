// The IVI Configuration Store during Initialize: the driver session a logical name gives, or else the
// driver's software module, with their resource, flags, DriverSetup, virtual names and initial settings.
#include <cstdint>

#include "base/text_util.h"
#include "comrt/class_table.h"
#include "comrt/error_info.h"
#include "core/driver.h"
#include "ivi_config/ivi_config_server.h"

namespace {

// Virtual-name ranges expand into one table entry per name: a session may hold this many names, of this
// many characters together, so that a store cannot make Initialize loop or allocate without bound.
constexpr int64_t kVirtualNamesMax = 100000;
constexpr int64_t kVirtualNameCharactersMax = 16 * 1024 * 1024;

constexpr char kSettingsStructure[] = "Configurable Initial Settings";

// Value is deduced from the getter's signature, so the result has the property's own type. A
// failed getter throws, so callers run inside CallAtBoundary, which turns the exception back into
// an HRESULT.
template <class I, class Value>
Value Read(I* object, HRESULT (I::*getter)(Value*)) {
  Value value{};
  ThrowIfFailed((object->*getter)(&value));
  return value;
}

// The CComBSTR owns the string the getter returns and frees it on both the normal and the throwing
// way out.
template <class I>
std::string ReadText(I* object, HRESULT (I::*getter)(BSTR*)) {
  CComBSTR text;
  ThrowIfFailed((object->*getter)(&text));
  return text.ToAnsi();
}

// The reference the getter hands out passes to the returned CComPtr. A getter that succeeds with
// null gives a null pointer here, which callers must test where the child is optional, as with the
// hardware asset.
template <class I, class Child>
CComPtr<Child> ReadChild(I* object, HRESULT (I::*getter)(Child**)) {
  CComPtr<Child> child;
  ThrowIfFailed((object->*getter)(&child));
  return child;
}

// Item position (1-based) or name of a collection.
template <class Item>
CComPtr<Item> ItemOf(IIviCollection<Item>* collection, const CComVariant& index) {
  // An unknown name or position surfaces as the collection's failure status and is thrown. The
  // lookups by name rely on this: they catch it at their own boundary and treat it as "not there".
  CComPtr<Item> item;
  ThrowIfFailed(collection->get_Item(index, &item));
  return item;
}

template <class Item, class Visit>
void ForEachItem(IIviCollection<Item>* collection, Visit visit) {
  // The count is read again before each step.
  for (LONG i = 1; i <= Read(collection, &IIviCollection<Item>::get_Count); ++i) visit(ItemOf(collection, CComVariant(i)));
}

// The value of a component through its typed interface Face, as the setting stores it.
template <class Face>
typename Face::ValueType ReadValue(IIviDataComponent* component) {
  // QueryInterface doubles as a check of the declared type: a component whose Type text says
  // "Real" but which lacks the matching interface throws instead of yielding a zero.
  CComPtr<Face> face;
  ThrowIfFailed(component->QueryInterface(Face::iid, reinterpret_cast<void**>(&face)));
  return Read(face.get(), &Face::get_Value);
}

// The setting of a component of the given type; VT_EMPTY for a type that is not stored.
CComVariant SettingValue(IIviDataComponent* component, const std::string& type) {
  CComVariant value;
  // The type text is compared without regard to case and picks the typed interface to read
  // through. The VARIANT type chosen here is what later conversions start from, and a text setting
  // is recognized by its VT_BSTR.
  if (EqualsIgnoreCase(type, "String")) {
    value.vt = VT_BSTR;
    // The BSTR from get_Value is placed in the variant without a copy, so the variant becomes its
    // owner and frees it.
    value.bstrVal = ReadValue<IIviString>(component);
  } else if (EqualsIgnoreCase(type, "Integer")) {
    value = CComVariant(ReadValue<IIviInteger>(component));
  } else if (EqualsIgnoreCase(type, "Real")) {
    value = CComVariant(ReadValue<IIviReal>(component));
  } else if (EqualsIgnoreCase(type, "Boolean")) {
    // A Boolean is kept as a 16-bit integer, -1 or 0. Conversion to VT_BOOL gives true for -1,
    // while a caller asking for a LONG gets -1, not 1.
    value.vt = VT_I2;
    value.iVal = ReadValue<IIviBoolean>(component) ? -1 : 0;
  }
  return value;
}

}  // namespace

// Takes one of three paths: no store, where the name is used directly as the resource; a driver
// session of that name; or the driver's software module, with the name again used as the resource.
// In the last two, the option string is processed after the store's flags and settings are loaded,
// so it works on top of them. Each step runs only if the one before succeeded.
HRESULT CDriver::LoadStoreConfiguration(const std::string& resourceName, const std::string& optionString) {
  CComPtr<IIviConfigStore> store;
  std::string storeFile;
  HRESULT hr = OpenConfigStore(&store, &storeFile);
  // Only a store that is not there is worked around; one that is there but unreadable or malformed fails,
  // so that a name meant for it never opens some other instrument. The server's text says where it looked.
  if (hr == REGDB_E_CLASSNOTREG || hr == ivi_config::kErrorStoreNotFound) {
    // Taking the description first keeps the server's explanation before later calls can replace
    // the thread's error object. It becomes part of the origin text, which is left at its first
    // sentence when there is no description.
    const std::string where = TakeErrorInfoDescription();
    m_strResourceDescriptorOrigin = "It was not looked up as a logical name." + (where.empty() ? "" : ' ' + where);
    m_strResourceDescriptor = resourceName;
    return ProcessOptionString(optionString);
  }
  // Cleared before the status test, so that a failed store leaves no origin text from an earlier
  // attempt.
  m_strResourceDescriptorOrigin.clear();
  if (FAILED(hr)) return hr;

  CComPtr<IIviDriverSession> session;
  // A null session with a success status means the name was not found; it selects the software
  // module path below.
  hr = GetDriverSession(store, resourceName, &session);
  if (FAILED(hr)) return hr;
  const std::string inStore = " in the IVI configuration store " + storeFile + ".";
  if (session) {
    m_strResourceDescriptorOrigin =
        "It is the IOResourceDescriptor of the hardware asset of the driver session that '" + resourceName +
        "' names" + inStore;
    // The logical name is recorded on this path alone; in the other two the caller's text is taken
    // as a resource descriptor.
    m_strLogicalName = resourceName;
    hr = LoadDriverConfiguration(session);
    if (SUCCEEDED(hr)) hr = LoadConfigurableInitialSettings(session.get());
    if (SUCCEEDED(hr)) hr = ProcessOptionString(optionString);
    if (SUCCEEDED(hr)) {
      // The module supplies just the name map here, so a session without one still succeeds. On
      // the path without a session a missing module is an error.
      CComPtr<IIviSoftwareModule> module;
      hr = session->get_SoftwareModule(&module);
      if (SUCCEEDED(hr) && module) hr = LoadModuleNameMap(module);
    }
    return hr;
  }
  m_strResourceDescriptorOrigin = "It is no driver session or logical name" + inStore;
  m_strResourceDescriptor = resourceName;
  // The module is looked up by the component name in m_info, not by anything the caller passed,
  // since without a session the store can be searched only for the driver itself.
  const CComPtr<IIviSoftwareModule> module = GetSoftwareModule(store, m_info.m_strComponentName);
  if (!module)
    return GetErrorReporter()->ReportUnrecoverableFailure(
        "Software module could not be loaded from the IVI Configuration Store. The store " + storeFile +
        " has no driver session or logical name '" + resourceName +
        "', so it is taken as an address, and the store must then hold the software module '" +
        m_info.m_strComponentName + "': <SoftwareModules><IviSoftwareModule><Name>" + m_info.m_strComponentName +
        "</Name></IviSoftwareModule></SoftwareModules>.");
  hr = LoadConfigurableInitialSettings(module.get());
  if (SUCCEEDED(hr)) hr = ProcessOptionString(optionString);
  if (SUCCEEDED(hr)) hr = LoadModuleNameMap(module);
  return hr;
}

// Statuses rather than exceptions: with no store file, the common case, the first exception of the process
// would cost more than the rest of the lookup.
HRESULT CDriver::OpenConfigStore(IIviConfigStore** ppStore, std::string* location) {
  // A store already held by the caller is released first, so *ppStore must be null or a valid
  // reference on entry, never uninitialized. From here on it is null unless the whole load
  // succeeds.
  if (*ppStore) (*ppStore)->Release();
  *ppStore = nullptr;
  return CallAtBoundary([&] {
    CComPtr<IUnknown> unknown;
    HRESULT hr = CoCreateInstance(CLSID_IviConfigStore, nullptr, CLSCTX_ALL, IUnknown::iid, reinterpret_cast<void**>(&unknown));
    if (FAILED(hr)) return hr;
    CComPtr<IIviConfigStore> store;
    hr = unknown.QueryInterface(&store);
    if (FAILED(hr)) return hr;
    CComBSTR file;
    hr = store->get_ProcessDefaultLocation(&file);
    // The process's own location wins when it is set; an empty one falls back to the master
    // location.
    if (SUCCEEDED(hr) && file.Length() == 0) hr = store->get_MasterLocation(&file);
    // The location is passed out before Deserialize, so it is filled in even when reading that
    // file then fails.
    if (SUCCEEDED(hr) && location) *location = file.ToAnsi();
    if (SUCCEEDED(hr)) hr = store->Deserialize(file);
    // Detach moves the reference to the caller only after the file has been read. On a failure the
    // local CComPtr still owns the store object and releases it.
    if (SUCCEEDED(hr)) *ppStore = store.Detach();
    return hr;
  });
}

// Succeeds with a null session when the lookup fails for whatever reason; E_INVALIDARG is kept for
// null arguments. Callers must therefore test the pointer as well as the status. The reference in
// *ppSession belongs to the caller.
HRESULT CDriver::GetDriverSession(IIviConfigStore* pStore, const std::string& name, IIviDriverSession** ppSession) {
  if (!pStore || !ppSession) return E_INVALIDARG;
  *ppSession = nullptr;
  // A name that is no session is no failure: the lookup's error is dropped with it.
  CallAtBoundary([&] {
    *ppSession = ItemOf(ReadChild(pStore, &IIviConfigStore::get_DriverSessions).get(), CComVariant(name)).Detach();
    return S_OK;
  });
  // The failed lookup may have left an error object on the thread. Clearing it keeps a later,
  // unrelated failure from being reported with this text.
  if (!*ppSession) SetErrorInfo(0, nullptr);
  return S_OK;
}

// Null stands for any failed lookup, with the error object cleared as in GetDriverSession. The
// caller decides whether a missing module matters.
CComPtr<IIviSoftwareModule> CDriver::GetSoftwareModule(IIviConfigStore* pStore, const std::string& name) {
  CComPtr<IIviSoftwareModule> module;
  CallAtBoundary([&] {
    module = ItemOf(ReadChild(pStore, &IIviConfigStore::get_SoftwareModules).get(), CComVariant(name));
    return S_OK;
  });
  if (!module) SetErrorInfo(0, nullptr);
  return module;
}

// Virtual names are loaded first, so a session refused for too many names leaves the resource
// descriptor and the flags untouched. DriverSetup is read along with the flags but processed last,
// once they are in place.
HRESULT CDriver::LoadDriverConfiguration(IIviDriverSession* pDriverSession) {
  if (!pDriverSession) return GetErrorReporter()->ReportInvalidValue("LoadDriverConfiguration", "pDriverSession", 0, "%d", "");
  HRESULT hr = LoadVirtualNames(pDriverSession);
  if (FAILED(hr)) return hr;
  std::string driverSetup;
  hr = CallAtBoundary([&] {
    m_strResourceDescriptor.clear();
    // A session need not have a hardware asset. The descriptor was emptied just before, so without
    // an asset it stays empty rather than keeping an earlier one.
    if (const auto asset = ReadChild(pDriverSession, &IIviDriverSession::get_HardwareAsset))
      m_strResourceDescriptor = ReadText(asset.get(), &IIviHardwareAsset::get_IOResourceDescriptor);
    // Pairs each session getter with the flag it fills, so that one loop reads them all. A new
    // flag needs just a new row, with a getter of type VARIANT_BOOL.
    static constexpr std::pair<HRESULT (IIviDriverSession::*)(VARIANT_BOOL*), bool OperationFlags::*> kFlags[] = {
        {&IIviDriverSession::get_Cache, &OperationFlags::cache},
        {&IIviDriverSession::get_InterchangeCheck, &OperationFlags::interchangeCheck},
        {&IIviDriverSession::get_QueryInstrStatus, &OperationFlags::queryInstrumentStatus},
        {&IIviDriverSession::get_RangeCheck, &OperationFlags::rangeCheck},
        {&IIviDriverSession::get_RecordCoercions, &OperationFlags::recordCoercions},
        {&IIviDriverSession::get_Simulate, &OperationFlags::simulate},
    };
    // VARIANT_BOOL true is -1, so the test is against zero and not against 1. A getter that fails
    // throws and ends the loop, with the flags before it already set.
    for (const auto& [getter, flag] : kFlags) m_flags.*flag = Read(pDriverSession, getter) != 0;
    driverSetup = ReadText(pDriverSession, &IIviDriverSession::get_DriverSetup);
    return S_OK;
  });
  return FAILED(hr) ? hr : ProcessDriverSetup(driverSetup);
}

// The structure "Configurable Initial Settings" among the owner's data components; none is no failure.
template <class Owner>
HRESULT CDriver::LoadOwnConfigurableInitialSettings(Owner* owner, const char* method, const char* parameter) {
  // The method and parameter names come from the public overloads, so the error names the argument
  // their caller passed.
  if (!owner) return GetErrorReporter()->ReportInvalidValue(method, parameter, 0, "%d", "");
  CComPtr<IIviStructure> settings;
  CallAtBoundary([&] {
    // Both a missing component and one of that name that is not a structure end in an exception
    // inside this boundary. Its status is ignored, and settings stays null.
    const auto component = ItemOf(ReadChild(owner, &Owner::get_DataComponents).get(), CComVariant(std::string_view(kSettingsStructure)));
    ThrowIfFailed(component.QueryInterface(&settings));
    return S_OK;
  });
  if (!settings) {
    SetErrorInfo(0, nullptr);
    return S_OK;
  }
  // The argument's type picks the IIviStructure overload, which does the actual reading, so this
  // does not recurse.
  return LoadConfigurableInitialSettings(settings.get());
}

HRESULT CDriver::LoadConfigurableInitialSettings(IIviDriverSession* pDriverSession) {
  return LoadOwnConfigurableInitialSettings(pDriverSession, "LoadConfigurableInitialSettings", "pDriverSession");
}

HRESULT CDriver::LoadConfigurableInitialSettings(IIviSoftwareModule* pSoftwareModule) {
  return LoadOwnConfigurableInitialSettings(pSoftwareModule, "LoadConfigurableInitialSettings", "pSoftwareModule");
}

// Merges the structure's components into m_initialSettings without emptying it first: a name
// already there is overwritten, other entries stay. A failure partway keeps the settings read so
// far but skips the model step.
HRESULT CDriver::LoadConfigurableInitialSettings(IIviStructure* spConfigSettings) {
  if (!spConfigSettings)
    return GetErrorReporter()->ReportInvalidValue("LoadConfigurableInitialSettings", "spConfigSettings", 0, "%d", "");
  const HRESULT hr = CallAtBoundary([&] {
    ForEachItem(ReadChild(spConfigSettings, &IIviStructure::get_DataComponents).get(),
                [&](const CComPtr<IIviDataComponent>& component) {
                  // Names are trimmed and lower-cased because lookups lower-case the name they are
                  // given: " Model " is stored as "model" and found as "MODEL".
                  const std::string name = ToLower(Trim(ReadText(component.get(), &IIviDataComponent::get_Name)));
                  CComVariant value = SettingValue(component, ReadText(component.get(), &IIviDataComponent::get_Type));
                  // A component of another type is passed over without an error, and an earlier
                  // value under the same name stays.
                  if (value.vt != VT_EMPTY) m_initialSettings[name] = value;
                });
    return S_OK;
  });
  return FAILED(hr) ? hr : ApplyModelSetting();
}

// Matches the lower-case key written by the loader. A model given as a number or Boolean is
// ignored, as is a missing one, and the current model is kept.
HRESULT CDriver::ApplyModelSetting() {
  const auto model = m_initialSettings.find("model");
  if (model != m_initialSettings.end() && model->second.vt == VT_BSTR) m_strInstrumentModel = BstrToAnsi(model->second.bstrVal);
  return S_OK;
}

// Rebuilds both name tables from the session. Each entry is counted against the two bounds before
// it is added, and passing a bound empties the tables and fails the call.
HRESULT CDriver::LoadVirtualNames(IIviDriverSession* pDriverSession) {
  if (!pDriverSession) return GetErrorReporter()->ReportInvalidValue("LoadVirtualNames", "pDriverSession", 0, "%d", "");
  m_virtualToPhysical.clear();
  m_physicalToVirtual.clear();
  int64_t names = 0, characters = 0;
  std::string tooMany;  // the virtual name that passed a bound
  // Keys are lower-cased for lookup, while the values keep their spelling for display and
  // commands. When two virtual names map to one physical name, the reverse table keeps the one
  // added last.
  auto add = [&](const std::string& virtualName, const std::string& physicalName) {
    m_virtualToPhysical[ToLower(virtualName)] = physicalName;
    m_physicalToVirtual[ToLower(physicalName)] = virtualName;
  };
  const HRESULT hr = CallAtBoundary([&] {
    ForEachItem(ReadChild(pDriverSession, &IIviDriverSession::get_VirtualNames).get(),
                [&](const CComPtr<IIviVirtualName>& virtualName) {
                  // ForEachItem cannot be stopped early, so after a bound is passed the remaining
                  // items are visited but do nothing.
                  if (!tooMany.empty()) return;
                  const std::string name = ReadText(virtualName.get(), &IIviVirtualName::get_Name);
                  const std::string physical = ReadText(virtualName.get(), &IIviVirtualName::get_MapTo);
                  const auto ranges = ReadChild(virtualName.get(), &IIviVirtualName::get_VirtualRanges);
                  const LONG rangeCount = Read(ranges.get(), &IIviVirtualRangeCollection::get_Count);
                  // The estimated text per entry: "CH" mapped to "Channel" costs 2 + 7 + 24 = 33,
                  // so a range of four such names adds 4 to names and 132 to characters.
                  const int64_t perName = static_cast<int64_t>(name.size() + physical.size()) + 24;
                  // A virtual name without ranges is one plain entry, with no index appended to
                  // either side.
                  if (rangeCount == 0) {
                    if (++names > kVirtualNamesMax || (characters += perName) > kVirtualNameCharactersMax)
                      tooMany = name;
                    else
                      add(name, physical);
                  }
                  // Each range numbers the virtual side from min and the physical side from start.
                  // With "CH" mapped to "Channel", min 1, max 3 and start 0, CH1 becomes Channel0,
                  // CH2 Channel1 and CH3 Channel2.
                  ForEachItem(ranges.get(), [&](const CComPtr<IIviVirtualRange>& range) {
                    const int64_t min = Read(range.get(), &IIviVirtualRange::get_Min);
                    const int64_t max = Read(range.get(), &IIviVirtualRange::get_Max);
                    const int64_t start = Read(range.get(), &IIviVirtualRange::get_StartingPhysicalIndex);
                    // A reversed range, such as min 3 and max 2, adds nothing; it must be left out
                    // before the count, which would otherwise go down.
                    if (max < min || !tooMany.empty()) return;
                    // The full size is charged before the range is expanded, so a range of 1 to
                    // 200000 is refused without adding one of its names.
                    names += max - min + 1;
                    characters += (max - min + 1) * perName;
                    if (names > kVirtualNamesMax || characters > kVirtualNameCharactersMax) {
                      tooMany = name;
                      return;
                    }
                    // 64-bit, so that a range up to the largest 32-bit value ends and no index overflows.
                    for (int64_t k = min; k <= max; ++k)
                      add(name + std::to_string(k), physical + std::to_string(start + (k - min)));
                  });
                });
    return S_OK;
  });
  if (FAILED(hr) || tooMany.empty()) return hr;
  // Both tables are emptied together, so a refused session leaves no partial mapping behind.
  m_virtualToPhysical.clear();
  m_physicalToVirtual.clear();
  return GetErrorReporter()->ReportUnrecoverableFailure(
      "The virtual names of the IVI Configuration Store's driver session expand to too many names at '" + tooMany +
      "': a session may hold " + std::to_string(kVirtualNamesMax) + " names of " +
      std::to_string(kVirtualNameCharactersMax / (1024 * 1024)) + " MiB together.");
}

// Adds the module's pairs to m_moduleNames. Unlike the virtual names and settings, keys keep their
// case, so lookups must match exactly. A repeated key keeps its last value.
HRESULT CDriver::LoadModuleNameMap(IIviSoftwareModule* pSoftwareModule) {
  if (!pSoftwareModule) return GetErrorReporter()->ReportInvalidValue("LoadModuleNameMap", "pSoftwareModule", 0, "%d", "");
  return CallAtBoundary([&] {
    ForEachItem(ReadChild(pSoftwareModule, &IIviSoftwareModule::get_NamePairs).get(),
                [&](const CComPtr<IIviNamePair>& pair) {
                  m_moduleNames[ReadText(pair.get(), &IIviNamePair::get_Key)] =
                      ReadText(pair.get(), &IIviNamePair::get_Value);
                });
    return S_OK;
  });
}
