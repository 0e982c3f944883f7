/*
 * Tests the COM side of the driver object: the interfaces it answers, their order and identity,
 * aggregation, ProgID lookup, error-info support and use from several threads. kMappedInterfaces
 * is the expected list for three of the tests, so an interface added to the object's map or moved
 * in it has to change here too. The ComObject tests get a new driver from the DriverTest fixture;
 * the others create their own object or need none.
 */
#include <atomic>
#include <iterator>
#include <span>
#include <thread>
#include <vector>

#include "com_client/driver_fixture.h"
#include "comrt/class_info.h"
#include "dmm/quvelle.h"

namespace {

// Every interface the object answers, in the order of its map.
const IID kMappedInterfaces[] = {
    ISupportErrorInfo::iid, IProvideClassInfo::iid, IProvideClassInfo2::iid, IQuvelle::iid, IIviDriver::iid,
    IIviDriverOperation::iid, IIviDriverIdentity::iid, IIviComponentIdentity::iid, IIviDriverUtility::iid,
    IIviDmm::iid, IIviDmmAC::iid, IIviDmmAdvanced::iid, IIviDmmFrequency::iid, IIviDmmMeasurement::iid,
    IIviDmmTemperature::iid, IIviDmmRTD::iid, IIviDmmThermocouple::iid, IIviDmmThermistor::iid,
    IIviDmmTrigger::iid, IIviDmmMultiPoint::iid, IQuvelleSystem::iid, IQuvelleConfigure::iid,
    IQuvelleConfigureCurrent::iid, IQuvelleConfigureVoltage::iid, IQuvelleTrigger::iid, IQuvelleMeasure::iid,
    IQuvelleMeasureCurrent::iid, IQuvelleMeasureVoltage::iid};

// The result is for comparing only: its reference is given back at once, so the pointer stays good
// just as long as the caller holds the object. COM demands the same IUnknown pointer from each
// interface of one object.
IUnknown* Identity(IUnknown* object) {
  IUnknown* identity = nullptr;
  object->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&identity));
  identity->Release();
  return identity;
}

using ComObject = DriverTest;

TEST_F(ComObject, AnswersEveryMappedInterfaceWithOneIdentity) {
  IUnknown* identity = Identity(driver);
  for (const IID& iid : kMappedInterfaces) {
    SCOPED_TRACE(GuidToString(iid));
    IUnknown* face = nullptr;
    ASSERT_HR(driver->QueryInterface(iid, reinterpret_cast<void**>(&face)), S_OK);
    EXPECT_EQ(Identity(face), identity);
    face->Release();
  }
  // Starts non-null to show that a refused query sets the output to null instead of leaving it
  // alone.
  void* none = reinterpret_cast<void*>(1);
  constexpr IID kIDispatch = MakeGuid("00020400-0000-0000-C000-000000000046");
  EXPECT_HR(driver->QueryInterface(kIDispatch, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
}

// The map generated from the method table keeps this order: QueryInterface walks it.
TEST(ComObjectMap, ListsTheInterfacesInOrder) {
  const std::span<const InterfaceMapEntry<Quvelle>> map = Quvelle::GetInterfaceMap();
  ASSERT_EQ(map.size(), std::size(kMappedInterfaces));
  for (size_t i = 0; i < map.size(); ++i) EXPECT_EQ(GuidToString(map[i].iid), GuidToString(kMappedInterfaces[i])) << i;
}

// Equal addresses after the upcast mean that the base and the derived interface are served by one
// subobject, not by two.
TEST_F(ComObject, DerivedInterfacesShareTheirAdapter) {
  EXPECT_EQ(static_cast<IUnknown*>(As<IIviDriver>().get()), static_cast<IUnknown*>(As<IQuvelle>().get()));
  EXPECT_EQ(static_cast<IUnknown*>(As<IIviComponentIdentity>().get()),
            static_cast<IUnknown*>(As<IIviDriverIdentity>().get()));
}

TEST_F(ComObject, ErrorInfoSupportAndClassInfo) {
  CComPtr<ISupportErrorInfo> support = As<ISupportErrorInfo>();
  for (const IID& iid : kMappedInterfaces)
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), iid == ISupportErrorInfo::iid ? S_FALSE : S_OK);
  EXPECT_HR(support->InterfaceSupportsErrorInfo(IUnknown::iid), S_FALSE);

  CComPtr<IProvideClassInfo2> classInfo = As<IProvideClassInfo2>();
  // Starts non-null, as guid below starts with a real IID, so that the checks prove that the
  // failing calls clear their outputs.
  ITypeInfo* typeInfo = reinterpret_cast<ITypeInfo*>(1);
  EXPECT_EQ(classInfo->GetClassInfo(&typeInfo), TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(typeInfo, nullptr);
  EXPECT_HR(classInfo->GetClassInfo(nullptr), E_POINTER);
  GUID guid = IUnknown::iid;
  EXPECT_HR(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid), E_FAIL);
  EXPECT_EQ(guid, GUID_NULL);
  EXPECT_HR(classInfo->GetGUID(7, &guid), E_INVALIDARG);
  EXPECT_HR(classInfo->GetGUID(1, nullptr), E_POINTER);
}

TEST(ComCreation, AggregatedOnlyThroughIUnknown) {
  // Lives on the stack, so Release only counts and must not delete.
  struct Outer : IUnknown {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
  } outer;
  void* object = reinterpret_cast<void*>(1);
  // COM allows aggregation only when IUnknown is asked for, because the outer object has to hold
  // the inner object's own, non-delegating IUnknown.
  EXPECT_HR(CoCreateInstance(CLSID_Quvelle, &outer, CLSCTX_INPROC_SERVER, IQuvelle::iid, &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);

  IUnknown* inner = nullptr;
  ASSERT_HR(CoCreateInstance(CLSID_Quvelle, &outer, CLSCTX_INPROC_SERVER, IUnknown::iid,
                             reinterpret_cast<void**>(&inner)),
            S_OK);
  IQuvelle* face = nullptr;
  ASSERT_HR(inner->QueryInterface(IQuvelle::iid, reinterpret_cast<void**>(&face)), S_OK);
  // Read after QueryInterface has taken its reference, so the difference below is that of AddRef
  // alone.
  const ULONG outerRefs = outer.refs;
  face->AddRef();  // the contained object's counts are the outer object's
  EXPECT_EQ(outer.refs, outerRefs + 1);
  face->Release();
  // Gives back the reference from QueryInterface; only the inner object's own count is left, and
  // it drops to 0 below.
  face->Release();
  EXPECT_EQ(inner->Release(), 0u);
}

TEST(ComCreation, ProgIdIsRegisteredWithTheClass) {
  LPOLESTR progId = nullptr;
  ASSERT_HR(ProgIDFromCLSID(CLSID_Quvelle, &progId), S_OK);
  EXPECT_EQ(ToAnsi(progId), "Quvelle.Quvelle.1");
  CoTaskMemFree(progId);
  CLSID clsid{};
  EXPECT_HR(CLSIDFromProgID(u"Quvelle.Quvelle", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_Quvelle);
}

TEST_F(ComObject, TwoObjectsAreIndependent) {
  CComPtr<IQuvelle> other;
  ASSERT_HR(CoCreateInstance(CLSID_Quvelle, nullptr, CLSCTX_INPROC_SERVER, IQuvelle::iid,
                             reinterpret_cast<void**>(&other)),
            S_OK);
  ASSERT_HR(Initialize(), S_OK);
  // Starts true, so false must have been written by the call.
  VARIANT_BOOL initialized = VARIANT_TRUE;
  EXPECT_HR(other->get_Initialized(&initialized), S_OK);
  EXPECT_EQ(initialized, VARIANT_FALSE);
  other.Release();  // releasing one leaves the other working
  EXPECT_HR(driver->Close(), S_OK);
}

TEST_F(ComObject, ManyThreadsOnOneObject) {
  ASSERT_HR(Initialize(), S_OK);
  CComPtr<IIviDmm> dmm = As<IIviDmm>();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        double range = 0;
        // A read may return a value another thread wrote, so only failed calls are counted and
        // ranges are not compared. The values run from 0 to 3199 (3 * 1000 + 199) and do not
        // overlap between threads.
        if (FAILED(dmm->put_Range(t * 1000 + i)) || FAILED(dmm->get_Range(&range))) ++failures;
        CComBSTR model;
        if (FAILED(As<IIviDriverIdentity>()->get_InstrumentModel(&model))) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
}

}  // namespace
