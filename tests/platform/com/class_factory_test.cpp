/*
 * Creates toy objects by class id and through their factory, and watches the construction counts
 * and the module's unload answer. The fixture adds the class entry before each test and removes it
 * afterwards, which is what lets CoCreateInstance and CoGetClassObject find the class. Some tests
 * call GetClassObject directly; both routes must lead to the same factory.
 */
#include "comrt/class_factory.h"

#include <gtest/gtest.h>

#include "toy_object.h"

namespace {

class ClassFactory : public ToyTest {
 protected:
  void SetUp() override {
    ToyTest::SetUp();
    CoAddClassEntry({kToyClsid, u"Toy.Toy.1", u"Toy.Toy", &GetClassObject<Toy>});
  }
  void TearDown() override {
    CoRemoveClassEntry(kToyClsid);
    ToyTest::TearDown();
  }
};

TEST_F(ClassFactory, CoCreateInstanceCreatesPlainAndAggregatedObjects) {
  void* out = nullptr;
  ASSERT_EQ(CoCreateInstance(kToyClsid, nullptr, CLSCTX_INPROC_SERVER, IToyCounter::iid, &out), S_OK);
  auto* counter = static_cast<IToyCounter*>(out);
  LONG value = 0;
  EXPECT_EQ(counter->Next(&value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(counter->Release(), 0u);

  ToyOuter outer;
  // A non-null start value shows that the refused call itself clears the output.
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(kToyClsid, &outer, CLSCTX_INPROC_SERVER, IToyCounter::iid, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  // Still 1, from the first object: the refusal comes before another Toy is built.
  EXPECT_EQ(Toy::events.constructed, 1);

  ASSERT_EQ(CoCreateInstance(kToyClsid, &outer, CLSCTX_INPROC_SERVER, IUnknown::iid, &out), S_OK);
  auto* inner = static_cast<IUnknown*>(out);
  EXPECT_NE(inner, static_cast<IUnknown*>(&outer));
  EXPECT_EQ(inner->Release(), 0u);
  EXPECT_EQ(Toy::events.destroyed, 2);
}

TEST_F(ClassFactory, FactoryIsOneObjectAndChecksItsArguments) {
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(CoGetClassObject(kToyClsid, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::iid, &first), S_OK);
  ASSERT_EQ(GetClassObject<Toy>(kToyClsid, IUnknown::iid, &second), S_OK);
  EXPECT_EQ(first, second);
  auto* factory = static_cast<IClassFactory*>(first);

  EXPECT_EQ(factory->CreateInstance(nullptr, IToyCounter::iid, nullptr), E_POINTER);
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(GetClassObject<Toy>(kToyClsid, kNotImplementedIid, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(GetClassObject<Toy>(kToyClsid, IClassFactory::iid, nullptr), E_POINTER);
  EXPECT_EQ(Toy::events.constructed, 0);
  // One release for each pointer obtained above, although both name the same object.
  factory->Release();
  factory->Release();
}

TEST_F(ClassFactory, LockServerAndFactoryReferencesHoldTheModule) {
  void* out = nullptr;
  ASSERT_EQ(GetClassObject<Toy>(kToyClsid, IClassFactory::iid, &out), S_OK);
  auto* factory = static_cast<IClassFactory*>(out);
  EXPECT_EQ(Toy::GetModule().CanUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->LockServer(1), S_OK);
  factory->Release();
  EXPECT_EQ(Toy::GetModule().CanUnloadNow(), S_FALSE);
  // Only out is refilled; factory stays usable because the same factory is handed out again. Once
  // the server lock is dropped, this reference alone keeps the module loaded.
  ASSERT_EQ(GetClassObject<Toy>(kToyClsid, IClassFactory::iid, &out), S_OK);
  EXPECT_EQ(factory->LockServer(0), S_OK);
  EXPECT_EQ(Toy::GetModule().CanUnloadNow(), S_FALSE);
  factory->Release();
  EXPECT_EQ(Toy::GetModule().CanUnloadNow(), S_OK);
}

}  // namespace
