/*
 * Checks the driver's attribute cache on a simulated driver. An entry is found by a string key and
 * a value type; SetValue fills it and makes it valid, and while it is not valid GetValue returns
 * false and leaves the caller's variable alone. Each test starts from a freshly initialized
 * driver, and most then invalidate or close it, or look up another key or type, to see what a
 * later lookup returns.
 */
#include <gtest/gtest.h>

#include "quvelle/quvelle_enums.h"
#include "test_driver.h"

namespace {

const CCallContext kContext(GUID_NULL, "IIviDriverUtility", "Reset");

class AttributeCache : public testing::Test {
 protected:
  void SetUp() override {
    CComBSTR resource("SIM"), options("Simulate=true");
    ASSERT_HR(driver.Initialize(resource, VARIANT_FALSE, VARIANT_FALSE, options), S_OK);
  }
  // Reports an entry that is not valid as 0.0, so tests store values other than 0 to tell the two
  // apart.
  double ReadRange() {
    double value = -1;
    return driver.GetCacheEntry<double>("IIviDmm.Range")->GetValue(&value) ? value : 0.0;
  }

  TestDriver driver;
  // Declared after driver, so the context is on the driver's stack before SetUp runs and is popped
  // before driver is destroyed.
  CCallContextGuard context{&driver, &kContext};
};

TEST_F(AttributeCache, NewEntryIsNotValidAndWritesNothing) {
  double value = 42;
  EXPECT_FALSE(driver.GetCacheEntry<double>("IIviDmm.Range")->GetValue(&value));
  EXPECT_EQ(value, 42);
}

TEST_F(AttributeCache, StoredValueReadsBackUncheckedUntilInvalidated) {
  struct {
    const char* name;
    HRESULT (CDriver::*invalidate)();
  } invalidations[] = {{"Reset", &CDriver::Reset},
                       {"InvalidateAllAttributes", &CDriver::InvalidateAllAttributes}};
  for (const auto& invalidation : invalidations) {
    SCOPED_TRACE(invalidation.name);
    // A negative range goes in and comes back as it is: the cache does no range check. On the
    // second pass this also shows that an entry works again after Reset.
    driver.GetCacheEntry<double>("IIviDmm.Range")->SetValue(-10);
    EXPECT_EQ(ReadRange(), -10);
    EXPECT_HR((driver.*invalidation.invalidate)(), S_OK);
    EXPECT_EQ(ReadRange(), 0);
  }
}

TEST_F(AttributeCache, CacheOffInvalidatesCacheOnDoesNot) {
  driver.GetCacheEntry<double>("IIviDmm.Range")->SetValue(10);
  EXPECT_HR(driver.put_Cache(VARIANT_TRUE), S_OK);
  EXPECT_EQ(ReadRange(), 10);
  EXPECT_HR(driver.put_Cache(VARIANT_FALSE), S_OK);
  EXPECT_EQ(ReadRange(), 0);
}

TEST_F(AttributeCache, InvalidationKeepsTheEntryAndCloseDestroysIt) {
  CCacheEntry<LONG>* count = driver.GetCacheEntry<LONG>("IQuvelleTrigger.Count");
  count->SetValue(5);
  driver.InvalidateAllAttributes();
  EXPECT_EQ(driver.GetCacheEntry<LONG>("IQuvelleTrigger.Count"), count);
  EXPECT_FALSE(count->IsValid());
  EXPECT_EQ(count->m_value, 5);  // kept, just not visible
  // Makes the entry valid again, as otherwise the last check would pass even if Close left the
  // cache alone.
  count->SetValue(6);
  ASSERT_HR(driver.Close(), S_OK);
  LONG value = 0;
  EXPECT_FALSE(driver.GetCacheEntry<LONG>("IQuvelleTrigger.Count")->GetValue(&value));
}

TEST_F(AttributeCache, KeysAreCaseSensitiveAndDistinct) {
  driver.GetCacheEntry<double>("IIviDmm.Range")->SetValue(1);
  double value = 0;
  EXPECT_FALSE(driver.GetCacheEntry<double>("iividmm.range")->GetValue(&value));
  EXPECT_FALSE(driver.GetCacheEntry<double>("IIviDmm.Resolution")->GetValue(&value));
}

TEST_F(AttributeCache, OneKeyWithTwoTypesIsUnexpected) {
  driver.GetCacheEntry<QuvelleFunctionEnum>("IQuvelle.Function")->SetValue(QuvelleFunctionFrequency);
  try {
    driver.GetCacheEntry<double>("IQuvelle.Function");
    FAIL() << "a second value type for one key must be refused";
  } catch (const CAtlException& e) {
    EXPECT_HR(e.m_hr, E_UNEXPECTED);
  }
  QuvelleFunctionEnum function = QuvelleFunctionDiode;
  EXPECT_TRUE(driver.GetCacheEntry<QuvelleFunctionEnum>("IQuvelle.Function")->GetValue(&function));
  EXPECT_EQ(function, QuvelleFunctionFrequency);
}

}  // namespace
