/*
 * Checks the COM interface declarations against the table they are described in. The table is
 * expanded twice with different macros: first into a stub class template per interface, then into
 * code that creates each stub and calls it through its interface pointer. The other tests walk the
 * row arrays in namespace quvelle and compare slot counts, exempt flags and identifiers with
 * values written out here. A change to the table therefore has to be repeated in the matching list
 * below.
 */
#include "quvelle/quvelle_com.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A stub of every interface, generated from the same table. It compiles only if every slot is declared
// and each row's argument names are exactly its parameters (an unused parameter fails under -Werror).
template <class... Args>
constexpr void Use(Args&&...) {}

template <class I>
struct IUnknownStub : I {
  // Fails without touching the out pointer; no test here asks a stub for another interface.
  HRESULT QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
  // Constant counts: the stubs are local variables, so a release must never delete them.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
};

// The asserts keep the binary layout: a virtual destructor would add vtable entries that COM
// callers do not expect, and a destructor out of reach stops a delete through an interface
// pointer. The struct is left open for the method rows that follow. Its base is Base##Stub, so a
// base interface must come before its derived ones in the table.
#define QUVELLE_INTERFACE(Name, Base, Category, Iid)                                      \
  static_assert(std::is_abstract_v<Name> && std::is_base_of_v<Base, Name>);             \
  static_assert(!std::has_virtual_destructor_v<Name> && !std::is_destructible_v<Name>); \
  template <class I>                                                                    \
  struct Name##Stub : Base##Stub<I> {
// Params and Args come with their own parentheses: pasted after the method name, the first is the
// parameter list, and after Use the second makes a call that names each argument.
#define QUVELLE_METHOD(Interface, Method, Flags, Params, Args) \
  HRESULT Method Params override {                             \
    Use Args;                                                  \
    return S_OK;                                               \
  }
#define QUVELLE_INTERFACE_END(Name) };
#include "quvelle/quvelle_methods.def"

TEST(QuvelleCom, EveryInterfaceCanBeImplementedFromTheTable) {
  int implemented = 0;
// The second pass defines only this macro, so it depends on the table file dropping the first
// pass's definitions and giving the method and end rows a harmless expansion.
#define QUVELLE_INTERFACE(Name, Base, Category, Iid) \
  {                                                  \
    Name##Stub<Name> stub;                           \
    Name* itf = &stub;                               \
    EXPECT_EQ(itf->AddRef(), 1u);                    \
    ++implemented;                                   \
  }
#include "quvelle/quvelle_methods.def"
  EXPECT_EQ(implemented, 25);
}

TEST(QuvelleCom, SlotsPerInterface) {
  // Listed in the table's order, which the loop compares by index. IUnknown's three methods are
  // not counted, as the entries with 2 slots show.
  const struct {
    std::string_view name;
    int slots;
  } cases[] = {
      {"IIviDriver", 6},          {"IQuvelle", 19},
      {"IIviDriverOperation", 20}, {"IIviComponentIdentity", 3},
      {"IIviDriverIdentity", 11}, {"IIviDriverUtility", 7},
      {"IIviDmm", 19},            {"IIviDmmAC", 5},
      {"IIviDmmAdvanced", 7},     {"IIviDmmFrequency", 2},
      {"IIviDmmMeasurement", 8},  {"IIviDmmTemperature", 5},
      {"IIviDmmRTD", 5},          {"IIviDmmThermocouple", 7},
      {"IIviDmmThermistor", 2},   {"IIviDmmTrigger", 8},
      {"IIviDmmMultiPoint", 11},  {"IQuvelleSystem", 7},
      {"IQuvelleConfigure", 16},  {"IQuvelleConfigureCurrent", 4},
      {"IQuvelleConfigureVoltage", 6}, {"IQuvelleTrigger", 10},
      {"IQuvelleMeasure", 16},    {"IQuvelleMeasureCurrent", 4},
      {"IQuvelleMeasureVoltage", 6},
  };
  // Fatal, because the loop indexes both arrays with one counter and would run past the shorter
  // one.
  ASSERT_EQ(std::size(cases), std::size(quvelle::kInterfaceRows));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(cases[i].name));
    EXPECT_EQ(quvelle::kInterfaceRows[i].name, cases[i].name);
    EXPECT_EQ(quvelle::CountSlots(cases[i].name), cases[i].slots);
  }
}

TEST(QuvelleCom, ExemptMethodsAreTheIdentityValuesAndChildGetters) {
  const std::set<std::string> expected = {
      "IIviDriver.Initialize", "IIviDriver.get_Initialized",
      "IIviDriverIdentity.get_Identifier", "IIviDriverIdentity.get_SupportedInstrumentModels",
      "IIviDriverIdentity.get_SpecificationMajorVersion", "IIviDriverIdentity.get_SpecificationMinorVersion",
      "IIviComponentIdentity.get_Description", "IIviComponentIdentity.get_Revision",
      "IIviComponentIdentity.get_Vendor",
      "IIviDriver.get_DriverOperation", "IIviDriver.get_Identity", "IIviDriver.get_Utility",
      "IIviDmm.get_AC", "IIviDmm.get_Advanced", "IIviDmm.get_Frequency", "IIviDmm.get_Measurement",
      "IIviDmm.get_Temperature", "IIviDmm.get_Trigger",
      "IIviDmmTemperature.get_RTD", "IIviDmmTemperature.get_Thermocouple", "IIviDmmTemperature.get_Thermistor",
      "IIviDmmTrigger.get_MultiPoint",
      "IQuvelle.get_System", "IQuvelle.get_Configure", "IQuvelle.get_Trigger", "IQuvelle.get_Measure",
      "IQuvelleConfigure.get_Current", "IQuvelleConfigure.get_Voltage",
      "IQuvelleMeasure.get_Current", "IQuvelleMeasure.get_Voltage",
  };
  std::set<std::string> exempt;
  // EXEMPT is tested as a bit, so a row may carry other flags too.
  for (const quvelle::MethodRow& row : quvelle::kMethodRows)
    if (row.flags & quvelle::EXEMPT) exempt.insert(std::string(row.interfaceName) + "." + std::string(row.methodName));
  // Comparing whole sets catches both a missing exemption and an extra one, whatever the order of
  // the rows.
  EXPECT_EQ(exempt, expected);
}

TEST(QuvelleCom, IviInterfacesCarryTheStandardIids) {
  const struct {
    IID iid;
    const char* text;
  } cases[] = {
      {IID_IIviDriver, "{47ED5184-A398-11D4-BA58-000064657374}"},
      {IID_IIviComponentIdentity, "{47ED5185-A398-11D4-BA58-000064657374}"},
      {IID_IIviDriverIdentity, "{47ED5186-A398-11D4-BA58-000064657374}"},
      {IID_IIviDriverOperation, "{47ED5188-A398-11D4-BA58-000064657374}"},
      {IID_IIviDriverUtility, "{47ED5189-A398-11D4-BA58-000064657374}"},
      {IID_IIviDmm, "{47ED51E8-A398-11D4-BA58-000064657374}"},
      {IID_IIviDmmMeasurement, "{47ED51E9-A398-11D4-BA58-000064657374}"},
      {IID_IIviDmmTrigger, "{47ED51EA-A398-11D4-BA58-000064657374}"},
      {IID_IIviDmmMultiPoint, "{47ED51EB-A398-11D4-BA58-000064657374}"},
      {IID_IIviDmmAC, "{47ED51EC-A398-11D4-BA58-000064657374}"},
      {IID_IIviDmmAdvanced, "{47ED51ED-A398-11D4-BA58-000064657374}"},
      {IID_IIviDmmFrequency, "{47ED51EE-A398-11D4-BA58-000064657374}"},
      {IID_IIviDmmTemperature, "{47ED51EF-A398-11D4-BA58-000064657374}"},
      {IID_IIviDmmRTD, "{47ED51F0-A398-11D4-BA58-000064657374}"},
      {IID_IIviDmmThermocouple, "{47ED51F1-A398-11D4-BA58-000064657374}"},
      {IID_IIviDmmThermistor, "{47ED51F2-A398-11D4-BA58-000064657374}"},
  };
  for (const auto& c : cases) EXPECT_EQ(GuidToString(c.iid), c.text);

  int ivi = 0;
  for (const quvelle::InterfaceRow& row : quvelle::kInterfaceRows) {
    SCOPED_TRACE(std::string(row.name));
    // Checked in both directions: a standard interface must end in the common IVI suffix and an
    // own one must not.
    const bool standard = row.category != quvelle::InterfaceCategory::OWN;
    EXPECT_EQ(GuidToString(row.iid).ends_with("-A398-11D4-BA58-000064657374}"), standard);
    ivi += standard ? 1 : 0;
  }
  // Ties the two halves together: a standard interface added to the table but not to the list
  // above makes the counts differ.
  EXPECT_EQ(ivi, static_cast<int>(std::size(cases)));
}

TEST(QuvelleCom, OwnIdsAreDistinct) {
  // The class, library and application ids join the 25 interface ids, and each of the 378 pairs is
  // compared, so an id copied from another row is found.
  std::vector<GUID> ids = {CLSID_Quvelle, LIBID_QuvelleLib, APPID_Quvelle};
  for (const quvelle::InterfaceRow& row : quvelle::kInterfaceRows) ids.push_back(row.iid);
  for (size_t i = 0; i < ids.size(); ++i)
    for (size_t j = i + 1; j < ids.size(); ++j) EXPECT_NE(ids[i], ids[j]) << GuidToString(ids[i]);
  // Wrapped in u16string so that the characters are compared, not the addresses.
  EXPECT_EQ(std::u16string(PROGID_Quvelle), u"Quvelle.Quvelle.1");
  EXPECT_EQ(std::u16string(PROGID_QuvelleVersionIndependent), u"Quvelle.Quvelle");
}

}  // namespace
