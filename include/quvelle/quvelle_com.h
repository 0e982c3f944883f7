// The driver's COM face: the 25 interfaces of the Quvelle class (IVI inherent, IVI DMM class and the
// driver's own), declared from quvelle_methods.def, their IIDs, the ids of the class, the type library and
// the application, and the ProgIDs.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>
#include <type_traits>

#include "comrt/safearray.h"
#include "comrt/unknown.h"
#include "quvelle/ividmm_enums.h"
#include "quvelle/quvelle_enums.h"

// VISA-COM's formatted I/O interface, which IQuvelleSystem::get_DirectIO hands out.
struct IFormattedIO488;

#define QUVELLE_INTERFACE(Name, Base, Category, Iid) struct Name;
#include "quvelle/quvelle_methods.def"

namespace quvelle {

// Flag of a method row.
enum MethodFlag : uint32_t {
  EXEMPT = 1,              // runs without the initialization check
  INPUT_BY_REFERENCE = 2,  // the first parameter is an input passed by reference, not an output
  DIRECT_IO = 4,           // direct I/O: VISA-COM's own statuses, its timeout's among them, pass up unchanged
};

// Where an interface is defined: the IVI inherent capabilities, the IVI DMM class, or the driver itself.
enum class InterfaceCategory { INHERENT, CLASS, OWN };

}  // namespace quvelle

// Abstract classes in slot order; a row placed in the wrong interface block fails to compile.
#define QUVELLE_INTERFACE(Name, Base, Category, Iid)                                  \
  struct Name : Base {                                                                 \
   protected:                                                                          \
    using ThisInterface = Name;                                                        \
                                                                                       \
   public:                                                                             \
    using BaseInterface = Base;                                                        \
    static constexpr IID iid = MakeGuid(Iid);                                          \
    static constexpr quvelle::InterfaceCategory category = quvelle::InterfaceCategory::Category;
#define QUVELLE_METHOD(Interface, Method, Flags, Params, Args)                                       \
  static_assert(std::is_same_v<ThisInterface, Interface>, #Interface "::" #Method " outside its block"); \
  virtual HRESULT Method Params = 0;
#define QUVELLE_INTERFACE_END(Name) \
 protected:                         \
  ~Name() = default;                \
  };
#include "quvelle/quvelle_methods.def"

#define QUVELLE_INTERFACE(Name, Base, Category, Iid) inline constexpr IID IID_##Name = Name::iid;
#include "quvelle/quvelle_methods.def"

inline constexpr CLSID CLSID_Quvelle = MakeGuid("E2DEEA70-9F28-43F0-B0E5-8BDAE3E713F3");
inline constexpr GUID LIBID_QuvelleLib = MakeGuid("1147E6C0-9478-471F-9322-AC9A5DE6C53B");
inline constexpr GUID APPID_Quvelle = MakeGuid("73FFE2E7-CE59-4A11-9449-47658757C58F");
inline constexpr char16_t PROGID_Quvelle[] = u"Quvelle.Quvelle.1";
inline constexpr char16_t PROGID_QuvelleVersionIndependent[] = u"Quvelle.Quvelle";

namespace quvelle {

struct InterfaceRow {
  std::string_view name;
  std::string_view base;
  InterfaceCategory category;
  IID iid;
};

struct MethodRow {
  std::string_view interfaceName;
  std::string_view methodName;
  uint32_t flags;
  InterfaceCategory category;  // the declaring interface's
};

inline constexpr InterfaceRow kInterfaceRows[] = {
#define QUVELLE_INTERFACE(Name, Base, Category, Iid) {#Name, #Base, Name::category, Name::iid},
#include "quvelle/quvelle_methods.def"
};

inline constexpr MethodRow kMethodRows[] = {
#define QUVELLE_METHOD(Interface, Method, Flags, Params, Args) {#Interface, #Method, Flags, Interface::category},
#include "quvelle/quvelle_methods.def"
};

// Methods declared by the interfaces of the category.
constexpr int CountMethods(InterfaceCategory category) {
  int count = 0;
  for (const MethodRow& row : kMethodRows) count += row.category == category ? 1 : 0;
  return count;
}

// Slots of an interface after IUnknown's three, its bases' included: what its adapter implements.
constexpr int CountSlots(std::string_view name) {
  int count = 0;
  for (const MethodRow& row : kMethodRows) count += row.interfaceName == name ? 1 : 0;
  for (const InterfaceRow& row : kInterfaceRows)
    if (row.name == name && row.base != "IUnknown") count += CountSlots(row.base);
  return count;
}

constexpr int CountAdapterSlots() {
  int count = 0;
  for (const InterfaceRow& row : kInterfaceRows) count += CountSlots(row.name);
  return count;
}

constexpr int CountExemptMethods() {
  int count = 0;
  for (const MethodRow& row : kMethodRows) count += (row.flags & EXEMPT) ? 1 : 0;
  return count;
}

static_assert(std::size(kInterfaceRows) == 25);
static_assert(std::size(kMethodRows) == 199, "one entry point per method");
static_assert(CountMethods(InterfaceCategory::OWN) == 82, "the nine own interfaces");
static_assert(CountMethods(InterfaceCategory::CLASS) == 73, "the IVI DMM class interfaces");
static_assert(CountMethods(InterfaceCategory::INHERENT) == 44, "the IVI inherent interfaces");
static_assert(CountAdapterSlots() == 214, "the 25 adapters");
static_assert(CountExemptMethods() == 30);

}  // namespace quvelle
