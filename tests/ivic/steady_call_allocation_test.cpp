// A warm call allocates nothing on the heap: a simulated measurement and property read through the C
// functions and through the COM interfaces. Its own program, since counting replaces malloc for all of it.
#include <gtest/gtest.h>

#include <functional>

#include "comrt/bstr.h"
#include "comrt/class_table.h"
#include "quvelle/quvelle.h"
#include "quvelle/quvelle_com.h"
#include "support/call_counting/call_counting.h"
#include "support/printers.h"

namespace {

// Opens one simulated session through the C functions and one through COM, so that the same kinds
// of call can be counted on both paths.
class SteadyCallAllocations : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HR(Quvelle_InitWithOptions("TCPIP0::127.0.0.1::1::SOCKET", VI_FALSE, VI_FALSE, "Simulate=true", &vi),
              VI_SUCCESS);
    ASSERT_HR(CoCreateInstance(CLSID_Quvelle, nullptr, CLSCTX_INPROC_SERVER, IQuvelle::iid,
                               reinterpret_cast<void**>(&driver)),
              S_OK);
    CComBSTR resource("TCPIP0::127.0.0.1::1::SOCKET"), options("Simulate=true");
    ASSERT_HR(driver->Initialize(resource, VARIANT_FALSE, VARIANT_FALSE, options), S_OK);
  }
  void TearDown() override {
    EXPECT_HR(Quvelle_close(vi), VI_SUCCESS);
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the driver may not have
    // been created.
    if (driver) {
      EXPECT_HR(driver->Close(), S_OK);
    }
  }

  // The reference that QueryInterface hands out is owned by the returned pointer, so each
  // interface is released when the test body ends.
  template <class I>
  CComPtr<I> As() {
    CComPtr<I> face;
    EXPECT_HR(driver.QueryInterface(&face), S_OK);
    return face;
  }

  ViSession vi = VI_NULL;
  CComPtr<IQuvelle> driver;
};

TEST_F(SteadyCallAllocations, WarmSimulatedCallsAllocateNothing) {
  const CComPtr<IQuvelleMeasureVoltage> voltage = As<IQuvelleMeasureVoltage>();
  const CComPtr<IQuvelleTrigger> trigger = As<IQuvelleTrigger>();
  const CComPtr<IIviDmm> dmm = As<IIviDmm>();
  double value = 0;
  // The table, with its std::function objects, is built before counting starts, so its own
  // allocations are not counted. Both kinds of call fit one signature because success is zero on
  // both sides.
  const struct {
    const char* name;
    std::function<HRESULT()> call;
  } kCalls[] = {
      {"C MeasureVoltageDC", [&] { return Quvelle_MeasureVoltageDC(vi, 10.0, 0.001, &value); }},
      {"C MeasureVoltageDCAuto", [&] { return Quvelle_MeasureVoltageDCAuto(vi, &value); }},
      {"C trigger delay", [&] { return Quvelle_GetAttributeViReal64(vi, "", QUVELLE_ATTR_TRIGGER_DELAY, &value); }},
      {"C range", [&] { return Quvelle_GetAttributeViReal64(vi, "", IVIDMM_ATTR_RANGE, &value); }},
      {"COM IQuvelleMeasureVoltage.DC", [&] { return voltage->DC(10.0, 0.001, &value); }},
      {"COM IQuvelleTrigger.Delay", [&] { return trigger->get_Delay(&value); }},
      {"COM IIviDmm.Range", [&] { return dmm->get_Range(&value); }},
  };
  for (const auto& c : kCalls) {
    SCOPED_TRACE(c.name);
    ASSERT_HR(c.call(), S_OK);  // warm: first-use tables and cache entries are made here
    // Declared outside the block so that the result outlives the counter. The comparison, which
    // may allocate for its failure message, then runs after counting has ended.
    CountedCalls counted;
    {
      const CallCounting counting;
      // A hundred repeats also catch an allocation that happens on some calls only, such as a
      // container that grows now and then.
      for (int i = 0; i < 100; ++i) ASSERT_HR(c.call(), S_OK);
      counted = counting.Counted();
    }
    EXPECT_EQ(counted, CountedCalls{});
  }
}

}  // namespace
