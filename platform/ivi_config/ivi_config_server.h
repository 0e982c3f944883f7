// The IVI Configuration Server's interfaces, as far as a driver reads them: the store, its driver sessions,
// hardware assets and software modules, their data components, virtual names and name pairs. The store is
// created by class id through the class table and loaded from a configuration store file.
#pragma once

#include "comrt/bstr.h"
#include "comrt/unknown.h"
#include "comrt/variant.h"

inline constexpr CLSID CLSID_IviConfigStore = MakeGuid("EBC90D48-10D2-4E40-AE35-C993E127B815");

namespace ivi_config {

// The server's own failures; each leaves an error object with the details.
inline constexpr HRESULT kErrorStoreNotFound = MakeHResult(0x80046001u);  // no store file at the location
inline constexpr HRESULT kErrorStoreInvalid = MakeHResult(0x80046002u);   // unreadable, malformed or too big
inline constexpr HRESULT kErrorNotInStore = MakeHResult(0x80046003u);     // no item of that name

}  // namespace ivi_config

// A collection of Item, read by count and by 1-based position or name; its IID is Item's collectionIid.
template <class Item>
struct IIviCollection : IUnknown {
  static constexpr IID iid = Item::collectionIid;
  virtual HRESULT get_Count(LONG* pVal) = 0;
  // varIndex: a number (the 1-based position) or a text (the name). DISP_E_BADINDEX outside the
  // collection, ivi_config::kErrorNotInStore for an unknown name.
  virtual HRESULT get_Item(VARIANT varIndex, Item** pVal) = 0;

 protected:
  ~IIviCollection() = default;
};

// Every data component; it answers one of the typed interfaces below by its Type.
struct IIviDataComponent : IUnknown {
  static constexpr IID iid = MakeGuid("5C5A2B61-7F0E-4C39-9A4D-0B1E6D2F3A01");
  static constexpr IID collectionIid = MakeGuid("5C5A2B61-7F0E-4C39-9A4D-0B1E6D2F3A02");
  virtual HRESULT get_Name(BSTR* pVal) = 0;
  // "Structure", "String", "Integer", "Real" or "Boolean".
  virtual HRESULT get_Type(BSTR* pVal) = 0;

 protected:
  ~IIviDataComponent() = default;
};
using IIviDataComponentCollection = IIviCollection<IIviDataComponent>;

struct IIviStructure : IUnknown {
  static constexpr IID iid = MakeGuid("5C5A2B61-7F0E-4C39-9A4D-0B1E6D2F3A03");
  virtual HRESULT get_DataComponents(IIviDataComponentCollection** pVal) = 0;

 protected:
  ~IIviStructure() = default;
};

// The value of a String, Integer, Real or Boolean component.
template <class Value, GUID kIid>
struct IIviValueOf : IUnknown {
  using ValueType = Value;
  static constexpr IID iid = kIid;
  virtual HRESULT get_Value(Value* pVal) = 0;

 protected:
  ~IIviValueOf() = default;
};
using IIviString = IIviValueOf<BSTR, MakeGuid("5C5A2B61-7F0E-4C39-9A4D-0B1E6D2F3A04")>;
using IIviInteger = IIviValueOf<LONG, MakeGuid("5C5A2B61-7F0E-4C39-9A4D-0B1E6D2F3A05")>;
using IIviReal = IIviValueOf<DOUBLE, MakeGuid("5C5A2B61-7F0E-4C39-9A4D-0B1E6D2F3A06")>;
using IIviBoolean = IIviValueOf<VARIANT_BOOL, MakeGuid("5C5A2B61-7F0E-4C39-9A4D-0B1E6D2F3A07")>;

struct IIviVirtualRange : IUnknown {
  static constexpr IID iid = MakeGuid("5C5A2B61-7F0E-4C39-9A4D-0B1E6D2F3A08");
  static constexpr IID collectionIid = MakeGuid("5C5A2B61-7F0E-4C39-9A4D-0B1E6D2F3A09");
  virtual HRESULT get_Min(LONG* pVal) = 0;
  virtual HRESULT get_Max(LONG* pVal) = 0;
  virtual HRESULT get_StartingPhysicalIndex(LONG* pVal) = 0;

 protected:
  ~IIviVirtualRange() = default;
};
using IIviVirtualRangeCollection = IIviCollection<IIviVirtualRange>;

struct IIviVirtualName : IUnknown {
  static constexpr IID iid = MakeGuid("5C5A2B61-7F0E-4C39-9A4D-0B1E6D2F3A0A");
  static constexpr IID collectionIid = MakeGuid("5C5A2B61-7F0E-4C39-9A4D-0B1E6D2F3A0B");
  virtual HRESULT get_Name(BSTR* pVal) = 0;
  virtual HRESULT get_MapTo(BSTR* pVal) = 0;
  virtual HRESULT get_VirtualRanges(IIviVirtualRangeCollection** pVal) = 0;

 protected:
  ~IIviVirtualName() = default;
};
using IIviVirtualNameCollection = IIviCollection<IIviVirtualName>;

struct IIviNamePair : IUnknown {
  static constexpr IID iid = MakeGuid("5C5A2B61-7F0E-4C39-9A4D-0B1E6D2F3A0C");
  static constexpr IID collectionIid = MakeGuid("5C5A2B61-7F0E-4C39-9A4D-0B1E6D2F3A0D");
  virtual HRESULT get_Key(BSTR* pVal) = 0;
  virtual HRESULT get_Value(BSTR* pVal) = 0;

 protected:
  ~IIviNamePair() = default;
};
using IIviNamePairCollection = IIviCollection<IIviNamePair>;

struct IIviHardwareAsset : IUnknown {
  static constexpr IID iid = MakeGuid("5C5A2B61-7F0E-4C39-9A4D-0B1E6D2F3A0E");
  virtual HRESULT get_Name(BSTR* pVal) = 0;
  virtual HRESULT get_IOResourceDescriptor(BSTR* pVal) = 0;
  virtual HRESULT get_DataComponents(IIviDataComponentCollection** pVal) = 0;

 protected:
  ~IIviHardwareAsset() = default;
};

struct IIviSoftwareModule : IUnknown {
  static constexpr IID iid = MakeGuid("5C5A2B61-7F0E-4C39-9A4D-0B1E6D2F3A0F");
  static constexpr IID collectionIid = MakeGuid("5C5A2B61-7F0E-4C39-9A4D-0B1E6D2F3A10");
  virtual HRESULT get_Name(BSTR* pVal) = 0;
  virtual HRESULT get_DataComponents(IIviDataComponentCollection** pVal) = 0;
  virtual HRESULT get_NamePairs(IIviNamePairCollection** pVal) = 0;

 protected:
  ~IIviSoftwareModule() = default;
};
using IIviSoftwareModuleCollection = IIviCollection<IIviSoftwareModule>;

struct IIviDriverSession : IUnknown {
  static constexpr IID iid = MakeGuid("5C5A2B61-7F0E-4C39-9A4D-0B1E6D2F3A11");
  static constexpr IID collectionIid = MakeGuid("5C5A2B61-7F0E-4C39-9A4D-0B1E6D2F3A12");
  virtual HRESULT get_Name(BSTR* pVal) = 0;
  // S_OK with null when the session names none.
  virtual HRESULT get_HardwareAsset(IIviHardwareAsset** pVal) = 0;
  virtual HRESULT get_SoftwareModule(IIviSoftwareModule** pVal) = 0;
  virtual HRESULT get_VirtualNames(IIviVirtualNameCollection** pVal) = 0;
  virtual HRESULT get_DataComponents(IIviDataComponentCollection** pVal) = 0;
  virtual HRESULT get_Cache(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT get_InterchangeCheck(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT get_QueryInstrStatus(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT get_RangeCheck(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT get_RecordCoercions(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT get_Simulate(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT get_DriverSetup(BSTR* pVal) = 0;

 protected:
  ~IIviDriverSession() = default;
};
// Its Item by name finds a driver session by its own name or by a logical name that refers to it.
using IIviDriverSessionCollection = IIviCollection<IIviDriverSession>;

struct IIviConfigStore : IUnknown {
  static constexpr IID iid = MakeGuid("CB1A5E7B-AEE1-4967-B8B8-F490CACAC91E");
  // The location this process asked for: the QUVELLE_IVI_CONFIG_STORE setting, empty when unset.
  virtual HRESULT get_ProcessDefaultLocation(BSTR* pVal) = 0;
  // The per-user store when it exists, else the system-wide one.
  virtual HRESULT get_MasterLocation(BSTR* pVal) = 0;
  // Loads the store file at the location, replacing what the store held.
  virtual HRESULT Deserialize(BSTR location) = 0;
  virtual HRESULT get_DriverSessions(IIviDriverSessionCollection** pVal) = 0;
  virtual HRESULT get_SoftwareModules(IIviSoftwareModuleCollection** pVal) = 0;

 protected:
  ~IIviConfigStore() = default;
};
