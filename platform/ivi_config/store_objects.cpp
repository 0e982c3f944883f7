/*
 * Wraps the plain values of a loaded store in COM objects, lazily: the two collection makers at
 * the end hand out a list, get_Item makes one object for the chosen entry, and that object's
 * getters make the next collections or objects below it. No store data is copied into these
 * objects; they hold a StorePtr and a pointer to the entry they show. NewItem, overloaded on the
 * entry's type, picks the class to create. Names are resolved by FindByName, except that sessions
 * go through FindDriverSession, which also accepts logical names.
 */
#include "ivi_config/store_objects.h"

#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "comrt/interface_map.h"

namespace ivi_config {
namespace {

// The whole BSTR; a null one is the empty text.
std::u16string BstrText(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

// Every face holds the store and the item it shows.
template <class Data>
class ItemObject : public IviConfigObjectRoot {
 public:
  // The item must live inside the given store: m_item is a plain pointer into one of its lists, so
  // it holds good while that store exists and its lists are not changed. Passing a temporary or a
  // local copy would leave it dangling.
  ItemObject(StorePtr store, const Data* item) : m_store(std::move(store)), m_item(item) {}

 protected:
  StorePtr m_store;
  const Data* m_item;
};

// These overloads are declared before Collection because its get_Item calls NewItem on a type
// known only at instantiation. Argument-dependent lookup does not search the unnamed namespace, so
// an overload first declared further down would not be found. A new kind of collection entry needs
// its declaration here too.
HRESULT NewItem(const StorePtr& store, const DataComponent& item, IIviDataComponent** out);
HRESULT NewItem(const StorePtr& store, const VirtualRange& item, IIviVirtualRange** out);
HRESULT NewItem(const StorePtr& store, const VirtualName& item, IIviVirtualName** out);
HRESULT NewItem(const StorePtr& store, const NamePair& item, IIviNamePair** out);
HRESULT NewItem(const StorePtr& store, const SoftwareModule& item, IIviSoftwareModule** out);
HRESULT NewItem(const StorePtr& store, const DriverSession& item, IIviDriverSession** out);

// A list of the store as a collection of Item faces.
template <class Item, class Data>
class Collection : public ItemObject<std::vector<Data>>, public IIviCollection<Item> {
 public:
  using ItemObject<std::vector<Data>>::ItemObject;
  // The map is a static local, so the span returned here stays valid after the call; the same
  // pattern serves the other classes below.
  static std::span<const InterfaceMapEntry<Collection>> GetInterfaceMap() {
    static constexpr InterfaceMapEntry<Collection> kMap[] = {InterfaceEntry<Collection, IIviCollection<Item>>()};
    return kMap;
  }

  HRESULT get_Count(LONG* pVal) override { return GetProperty(pVal, static_cast<int32_t>(this->m_item->size())); }

  // Makes a new object on each call, so asking twice for the same entry does not rely on any
  // cached face. The lookups report a bad index or name by throwing, which is why they run inside
  // CallAtBoundary instead of directly in the COM method.
  HRESULT get_Item(VARIANT varIndex, Item** pVal) override {
    return CallAtBoundary(kErrorSource, [&] {
      if (!pVal) AtlThrow(E_POINTER, "The output pointer is null.");
      *pVal = nullptr;
      // The test for VT_BSTR comes first because VariantChangeType would turn the text "2" into
      // the position 2. As it stands, a string index is a name even when it looks like a number,
      // and other variant types go to AtPosition.
      const Data* found = varIndex.vt == VT_BSTR ? Named(BstrText(varIndex.bstrVal)) : AtPosition(varIndex);
      // NewItem keeps the address of *found, which is an element of the store's own list and not a
      // copy.
      return NewItem(this->m_store, *found, pVal);
    });
  }

 private:
  // Positions count from 1, as is usual for COM collections. With three items, 1 gives element 0
  // and 3 gives element 2, while 0 and 4 end in DISP_E_BADINDEX. An index that cannot be converted
  // to a 32-bit integer gets the same error.
  const Data* AtPosition(const VARIANT& index) const {
    CComVariant position;
    if (FAILED(VariantChangeType(&position, &index, 0, VT_I4)) || position.lVal < 1 ||
        static_cast<size_t>(position.lVal) > this->m_item->size())
      AtlThrow(DISP_E_BADINDEX, "The index is outside the collection.");
    return &(*this->m_item)[static_cast<size_t>(position.lVal) - 1];
  }

  const Data* Named(const std::u16string& name) const {
    const Data* found = nullptr;
    // For sessions the search covers the store's session list and its logical names, so a client
    // may index the collection by either. Other types with a name member are searched in this list
    // alone, the first match winning. Types without one, such as VirtualRange and NamePair, leave
    // found null, so a string index into them ends in the error below.
    if constexpr (std::is_same_v<Data, DriverSession>) found = FindDriverSession(*this->m_store, name);
    else if constexpr (requires(const Data& d) { d.name; }) found = FindByName(*this->m_item, name);
    if (!found) AtlThrow(kErrorNotInStore, "The IVI configuration store holds no item named '" + ToAnsi(name) + "'.");
    return found;
  }
};

// The compiler deduces Data from the list and Item from the output pointer, so callers name
// neither. The list is held by address and must therefore be part of the given store.
template <class Item, class Data>
HRESULT NewCollection(const StorePtr& store, const std::vector<Data>& items, IIviCollection<Item>** out) {
  return NewObject<Collection<Item, Data>>(out, store, &items);
}

// A data component's name and type.
class DataComponentBase : public ItemObject<DataComponent>, public IIviDataComponent {
 public:
  using ItemObject::ItemObject;
  HRESULT get_Name(BSTR* pVal) override { return GetProperty(pVal, m_item->name); }
  // The variant's index selects the type name: a value holding an int32_t has index 2 and reports
  // "Integer". Reordering either the variant or the name table alone would make components report
  // wrong types.
  HRESULT get_Type(BSTR* pVal) override {
    return GetProperty(pVal, std::u16string(kDataComponentTypes[m_item->value.index()]));
  }
};

// Shows a component whose value is a list of further components. NewItem creates it for that
// alternative alone, so the std::get below cannot throw. Members may be structures themselves, and
// a client walks down the tree one collection at a time.
class StructureComponent : public DataComponentBase, public IIviStructure {
 public:
  using DataComponentBase::DataComponentBase;
  static std::span<const InterfaceMapEntry<StructureComponent>> GetInterfaceMap() {
    static constexpr InterfaceMapEntry<StructureComponent> kMap[] = {
        InterfaceEntry<StructureComponent, IIviDataComponent>(), InterfaceEntry<StructureComponent, IIviStructure>()};
    return kMap;
  }
  HRESULT get_DataComponents(IIviDataComponentCollection** pVal) override {
    return NewCollection(m_store, std::get<DataComponents>(m_item->value), pVal);
  }
};

// The typed value interface of a stored value.
template <class Stored>
struct ValueFace;
// The primary template has no definition, so a scalar alternative added to DataValue without a
// specialization here fails to compile instead of getting no value interface.
template <>
struct ValueFace<std::u16string> {
  using Interface = IIviString;
};
template <>
struct ValueFace<int32_t> {
  using Interface = IIviInteger;
};
template <>
struct ValueFace<double> {
  using Interface = IIviReal;
};
template <>
struct ValueFace<bool> {
  using Interface = IIviBoolean;
};

// One template serves the four scalar kinds: it answers for IIviDataComponent and for the value
// interface that ValueFace gives. Stored must be the alternative the component really holds, or
// std::get would throw; NewItem ensures this by taking Stored from the value itself.
template <class Stored>
class ValueComponent : public DataComponentBase, public ValueFace<Stored>::Interface {
  using Face = typename ValueFace<Stored>::Interface;

 public:
  using DataComponentBase::DataComponentBase;
  static std::span<const InterfaceMapEntry<ValueComponent>> GetInterfaceMap() {
    static constexpr InterfaceMapEntry<ValueComponent> kMap[] = {InterfaceEntry<ValueComponent, IIviDataComponent>(),
                                                                 InterfaceEntry<ValueComponent, Face>()};
    return kMap;
  }
  HRESULT get_Value(typename Face::ValueType* pVal) override {
    return GetProperty(pVal, std::get<Stored>(m_item->value));
  }
};

// Chooses the class from the alternative held at run time. For a component holding the int32_t 5,
// the visitor sees a const int32_t&, decay_t reduces it to int32_t, and a ValueComponent<int32_t>
// with IIviInteger is made. The object is given the whole component, not just the value, because
// it must also report the name.
HRESULT NewItem(const StorePtr& store, const DataComponent& item, IIviDataComponent** out) {
  return std::visit(
      [&](const auto& value) {
        using Stored = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Stored, DataComponents>) return NewObject<StructureComponent>(out, store, &item);
        else return NewObject<ValueComponent<Stored>>(out, store, &item);
      },
      item.value);
}

// A range has no name, so clients reach it by position.
class VirtualRangeObject : public ItemObject<VirtualRange>, public IIviVirtualRange {
 public:
  using ItemObject::ItemObject;
  static std::span<const InterfaceMapEntry<VirtualRangeObject>> GetInterfaceMap() {
    static constexpr InterfaceMapEntry<VirtualRangeObject> kMap[] = {
        InterfaceEntry<VirtualRangeObject, IIviVirtualRange>()};
    return kMap;
  }
  HRESULT get_Min(LONG* pVal) override { return GetProperty(pVal, m_item->min); }
  HRESULT get_Max(LONG* pVal) override { return GetProperty(pVal, m_item->max); }
  HRESULT get_StartingPhysicalIndex(LONG* pVal) override { return GetProperty(pVal, m_item->startingPhysicalIndex); }
};

HRESULT NewItem(const StorePtr& store, const VirtualRange& item, IIviVirtualRange** out) {
  return NewObject<VirtualRangeObject>(out, store, &item);
}

class VirtualNameObject : public ItemObject<VirtualName>, public IIviVirtualName {
 public:
  using ItemObject::ItemObject;
  static std::span<const InterfaceMapEntry<VirtualNameObject>> GetInterfaceMap() {
    static constexpr InterfaceMapEntry<VirtualNameObject> kMap[] = {InterfaceEntry<VirtualNameObject, IIviVirtualName>()};
    return kMap;
  }
  HRESULT get_Name(BSTR* pVal) override { return GetProperty(pVal, m_item->name); }
  HRESULT get_MapTo(BSTR* pVal) override { return GetProperty(pVal, m_item->mapTo); }
  HRESULT get_VirtualRanges(IIviVirtualRangeCollection** pVal) override {
    return NewCollection(m_store, m_item->ranges, pVal);
  }
};

HRESULT NewItem(const StorePtr& store, const VirtualName& item, IIviVirtualName** out) {
  return NewObject<VirtualNameObject>(out, store, &item);
}

// The key is not a name member, so a string index into a collection of pairs does not match keys;
// a client goes through the positions and compares get_Key.
class NamePairObject : public ItemObject<NamePair>, public IIviNamePair {
 public:
  using ItemObject::ItemObject;
  static std::span<const InterfaceMapEntry<NamePairObject>> GetInterfaceMap() {
    static constexpr InterfaceMapEntry<NamePairObject> kMap[] = {InterfaceEntry<NamePairObject, IIviNamePair>()};
    return kMap;
  }
  HRESULT get_Key(BSTR* pVal) override { return GetProperty(pVal, m_item->key); }
  HRESULT get_Value(BSTR* pVal) override { return GetProperty(pVal, m_item->value); }
};

HRESULT NewItem(const StorePtr& store, const NamePair& item, IIviNamePair** out) {
  return NewObject<NamePairObject>(out, store, &item);
}

// Reached through a session's get_HardwareAsset and not through a collection, which is why there
// is no NewItem overload for it.
class HardwareAssetObject : public ItemObject<HardwareAsset>, public IIviHardwareAsset {
 public:
  using ItemObject::ItemObject;
  static std::span<const InterfaceMapEntry<HardwareAssetObject>> GetInterfaceMap() {
    static constexpr InterfaceMapEntry<HardwareAssetObject> kMap[] = {
        InterfaceEntry<HardwareAssetObject, IIviHardwareAsset>()};
    return kMap;
  }
  HRESULT get_Name(BSTR* pVal) override { return GetProperty(pVal, m_item->name); }
  HRESULT get_IOResourceDescriptor(BSTR* pVal) override { return GetProperty(pVal, m_item->ioResourceDescriptor); }
  HRESULT get_DataComponents(IIviDataComponentCollection** pVal) override {
    return NewCollection(m_store, m_item->dataComponents, pVal);
  }
};

class SoftwareModuleObject : public ItemObject<SoftwareModule>, public IIviSoftwareModule {
 public:
  using ItemObject::ItemObject;
  static std::span<const InterfaceMapEntry<SoftwareModuleObject>> GetInterfaceMap() {
    static constexpr InterfaceMapEntry<SoftwareModuleObject> kMap[] = {
        InterfaceEntry<SoftwareModuleObject, IIviSoftwareModule>()};
    return kMap;
  }
  HRESULT get_Name(BSTR* pVal) override { return GetProperty(pVal, m_item->name); }
  HRESULT get_DataComponents(IIviDataComponentCollection** pVal) override {
    return NewCollection(m_store, m_item->dataComponents, pVal);
  }
  HRESULT get_NamePairs(IIviNamePairCollection** pVal) override { return NewCollection(m_store, m_item->namePairs, pVal); }
};

HRESULT NewItem(const StorePtr& store, const SoftwareModule& item, IIviSoftwareModule** out) {
  return NewObject<SoftwareModuleObject>(out, store, &item);
}

// Joins the session's own settings with the objects it refers to by name. The references are
// resolved against the store's lists at the time of the call.
class DriverSessionObject : public ItemObject<DriverSession>, public IIviDriverSession {
 public:
  using ItemObject::ItemObject;
  static std::span<const InterfaceMapEntry<DriverSessionObject>> GetInterfaceMap() {
    static constexpr InterfaceMapEntry<DriverSessionObject> kMap[] = {
        InterfaceEntry<DriverSessionObject, IIviDriverSession>()};
    return kMap;
  }
  HRESULT get_Name(BSTR* pVal) override { return GetProperty(pVal, m_item->name); }
  HRESULT get_HardwareAsset(IIviHardwareAsset** pVal) override {
    return Referenced<HardwareAssetObject>(m_store->hardwareAssets, m_item->hardwareAsset, pVal);
  }
  HRESULT get_SoftwareModule(IIviSoftwareModule** pVal) override {
    return Referenced<SoftwareModuleObject>(m_store->softwareModules, m_item->softwareModule, pVal);
  }
  HRESULT get_VirtualNames(IIviVirtualNameCollection** pVal) override {
    return NewCollection(m_store, m_item->virtualNames, pVal);
  }
  HRESULT get_DataComponents(IIviDataComponentCollection** pVal) override {
    return NewCollection(m_store, m_item->dataComponents, pVal);
  }
  HRESULT get_Cache(VARIANT_BOOL* pVal) override { return GetProperty(pVal, m_item->cache); }
  HRESULT get_InterchangeCheck(VARIANT_BOOL* pVal) override { return GetProperty(pVal, m_item->interchangeCheck); }
  HRESULT get_QueryInstrStatus(VARIANT_BOOL* pVal) override { return GetProperty(pVal, m_item->queryInstrStatus); }
  HRESULT get_RangeCheck(VARIANT_BOOL* pVal) override { return GetProperty(pVal, m_item->rangeCheck); }
  HRESULT get_RecordCoercions(VARIANT_BOOL* pVal) override { return GetProperty(pVal, m_item->recordCoercions); }
  HRESULT get_Simulate(VARIANT_BOOL* pVal) override { return GetProperty(pVal, m_item->simulate); }
  HRESULT get_DriverSetup(BSTR* pVal) override { return GetProperty(pVal, m_item->driverSetup); }

 private:
  // The item the session names, or null when it names none; the reader made sure a named one is there.
  template <class Object, class Data, class I>
  HRESULT Referenced(const std::vector<Data>& items, const std::u16string& name, I** pVal) {
    // Returned and not thrown, because the getters that call this do not run it inside
    // CallAtBoundary.
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    const Data* found = name.empty() ? nullptr : FindByName(items, name);
    // No reference still counts as success: the caller gets S_OK with a null pointer and has to
    // test the pointer, not just the status.
    return found ? NewObject<Object>(pVal, m_store, found) : S_OK;
  }
};

HRESULT NewItem(const StorePtr& store, const DriverSession& item, IIviDriverSession** out) {
  return NewObject<DriverSessionObject>(out, store, &item);
}

}  // namespace

// A session's own name wins over an equal logical name. Otherwise the logical name is followed one
// step: if "Meter" refers to "Dmm1", the result is the session Dmm1. A logical name that refers to
// another logical name gives null, since the second search covers sessions alone.
const DriverSession* FindDriverSession(const Store& store, std::u16string_view name) {
  if (const DriverSession* session = FindByName(store.driverSessions, name)) return session;
  const LogicalName* logical = FindByName(store.logicalNames, name);
  return logical ? FindByName(store.driverSessions, logical->session) : nullptr;
}

// The list belongs to the same store that the collection holds, so the pointer and its owner
// match.
HRESULT NewDriverSessionCollection(const StorePtr& store, IIviDriverSessionCollection** out) {
  return NewCollection(store, store->driverSessions, out);
}

// Unlike the session collection, this one matches a string index against module names alone;
// logical names play no part.
HRESULT NewSoftwareModuleCollection(const StorePtr& store, IIviSoftwareModuleCollection** out) {
  return NewCollection(store, store->softwareModules, out);
}

}  // namespace ivi_config
