/*
 * Registers class ids under category ids and reads them back through an enumerator. One manager
 * object serves both sides: registrar writes the associations and information queries them.
 * Tear-down removes them again, so that one test's registrations do not show up in the next.
 */
#include "comrt/component_categories.h"

#include <gtest/gtest.h>

#include <vector>

#include "comrt/class_table.h"
#include "support/printers.h"

namespace {

constexpr CATID kListeners = MakeGuid("6E0B9C41-2F7A-4D53-8B1E-90C4A7D2E615");
constexpr CATID kOther = MakeGuid("1D8F3A62-4B9C-4E07-A5D1-3C7E2B9F8046");
constexpr CLSID kFirst = MakeGuid("0A4E7B93-6C21-4F58-9D0E-B3A1C5F7E2D4");
constexpr CLSID kSecond = MakeGuid("5C2D8E17-9A3B-4061-B7F4-E8D0A6C3B159");

// The category manager as a client reaches it: by its class id, with both interfaces.
class ComponentCategories : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                     ICatRegister::iid, reinterpret_cast<void**>(&registrar)));
    ASSERT_HR(S_OK, registrar.QueryInterface(&information));
  }
  void TearDown() override {
    CATID both[] = {kListeners, kOther};
    // Covers every pair of class and category, whether or not the test registered it, so the
    // results are not checked.
    for (const CLSID& clsid : {kFirst, kSecond}) registrar->UnRegisterClassImplCategories(clsid, 2, both);
  }

  // The classes that implement every one of categories, fetched batch at a time.
  std::vector<CLSID> ClassesOf(std::vector<CATID> categories, ULONG batch = 64) {
    CComPtr<IEnumCLSID> classes;
    EXPECT_HR(S_OK, information->EnumClassesOfCategories(static_cast<ULONG>(categories.size()), categories.data(),
                                                          0, nullptr, &classes));
    std::vector<CLSID> found;
    std::vector<CLSID> chunk(batch);
    // Starts equal to batch so that the loop is entered. A short chunk marks the end: with batch 1
    // and two classes the calls fetch 1, 1 and 0.
    ULONG fetched = batch;
    while (classes && fetched == batch) {
      fetched = 0;
      classes->Next(batch, chunk.data(), &fetched);
      // Only the first fetched elements are new; the rest of chunk may still hold ids from the
      // round before.
      found.insert(found.end(), chunk.begin(), chunk.begin() + fetched);
    }
    return found;
  }

  CComPtr<ICatRegister> registrar;
  CComPtr<ICatInformation> information;
};

TEST_F(ComponentCategories, ClassesOfACategoryInRegistrationOrder) {
  CATID listeners[] = {kListeners};
  CATID both[] = {kListeners, kOther};
  // kSecond goes in first although its id sorts after kFirst, so an enumeration in id order would
  // fail the checks below.
  ASSERT_HR(S_OK, registrar->RegisterClassImplCategories(kSecond, 2, both));
  ASSERT_HR(S_OK, registrar->RegisterClassImplCategories(kFirst, 1, listeners));
  ASSERT_HR(S_OK, registrar->RegisterClassImplCategories(kFirst, 1, listeners));  // once is enough
  EXPECT_EQ(ClassesOf({kListeners}), (std::vector<CLSID>{kSecond, kFirst}));
  EXPECT_EQ(ClassesOf({kListeners}, 1), (std::vector<CLSID>{kSecond, kFirst}));
  // A class must implement all the given categories; kFirst has only kListeners and drops out.
  EXPECT_EQ(ClassesOf({kListeners, kOther}), std::vector<CLSID>{kSecond});
  EXPECT_HR(S_OK, information->IsClassOfCategories(kFirst, 1, listeners, 0, nullptr));
  EXPECT_HR(S_FALSE, information->IsClassOfCategories(kFirst, 2, both, 0, nullptr));

  ASSERT_HR(S_OK, registrar->UnRegisterClassImplCategories(kSecond, 1, listeners));
  EXPECT_EQ(ClassesOf({kListeners}), std::vector<CLSID>{kFirst});
  EXPECT_EQ(ClassesOf({kOther}), std::vector<CLSID>{kSecond});
}

TEST_F(ComponentCategories, EnumeratorSkipsResetsAndClones) {
  CATID listeners[] = {kListeners};
  ASSERT_HR(S_OK, registrar->RegisterClassImplCategories(kFirst, 1, listeners));
  ASSERT_HR(S_OK, registrar->RegisterClassImplCategories(kSecond, 1, listeners));
  CComPtr<IEnumCLSID> classes;
  ASSERT_HR(S_OK, information->EnumClassesOfCategories(1, listeners, 0, nullptr, &classes));
  EXPECT_HR(S_OK, classes->Skip(1));
  CComPtr<IEnumCLSID> copy;
  // The clone starts at the original's current position, past kFirst, so it has one item left.
  ASSERT_HR(S_OK, classes->Clone(&copy));
  CLSID next{};
  EXPECT_HR(S_OK, copy->Next(1, &next, nullptr));
  EXPECT_EQ(next, kSecond);
  EXPECT_HR(S_FALSE, copy->Next(1, &next, nullptr));
  // The copy is exhausted by now, yet the original still moves on its own and starts again at
  // kFirst.
  EXPECT_HR(S_OK, classes->Reset());
  EXPECT_HR(S_OK, classes->Next(1, &next, nullptr));
  EXPECT_EQ(next, kFirst);
  EXPECT_HR(E_POINTER, information->EnumClassesOfCategories(1, listeners, 0, nullptr, nullptr));
}

}  // namespace
