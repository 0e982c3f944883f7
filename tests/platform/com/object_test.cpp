/*
 * Tests object creation, reference counting, interface lookup, aggregation and locking by means of
 * Toy. The tests work on raw pointers, so each successful Query or CreateToy yields a reference
 * that must be released by hand. Toy::events counts the steps of an object's life, and the
 * module's lock count shows whether an object still holds the module.
 */
#include "comrt/object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "toy_object.h"

namespace {

// Asks for I and returns the raw pointer (with its reference), null on failure.
template <class I>
I* Query(IUnknown* object) {
  // The cast back from void* is valid because QueryInterface stores a pointer of the very type
  // that I::iid names.
  void* out = nullptr;
  return SUCCEEDED(object->QueryInterface(I::iid, &out)) ? static_cast<I*>(out) : nullptr;
}

// With an outer object the result is the aggregate's own unknown, whose reference the caller must
// release separately from those on the outer object.
IUnknown* CreateToy(IUnknown* outer = nullptr) {
  void* out = nullptr;
  EXPECT_EQ(CreateComObject<Toy>(outer, IUnknown::iid, &out), S_OK);
  return static_cast<IUnknown*>(out);
}

using ComObject = ToyTest;

TEST_F(ComObject, PlainObjectCountsReferencesAndHoldsTheModuleWhileAlive) {
  void* out = nullptr;
  ASSERT_EQ(CreateComObject<Toy>(nullptr, IToyCounter::iid, &out), S_OK);
  auto* counter = static_cast<IToyCounter*>(out);
  EXPECT_EQ(Toy::events.finalConstructs, 1);
  EXPECT_EQ(Toy::GetModule().GetLockCount(), 1);
  EXPECT_EQ(Toy::GetModule().CanUnloadNow(), S_FALSE);

  LONG value = 0;
  EXPECT_EQ(counter->Next(&value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(counter->AddRef(), 2u);
  EXPECT_EQ(counter->Release(), 1u);
  EXPECT_EQ(Toy::events.destroyed, 0);
  EXPECT_EQ(counter->Release(), 0u);
  EXPECT_EQ(Toy::events.finalReleases, 1);
  EXPECT_EQ(Toy::events.destroyed, 1);
  EXPECT_EQ(Toy::GetModule().CanUnloadNow(), S_OK);
}

TEST_F(ComObject, QueryInterfaceWalksTheMapInOrder) {
  IUnknown* identity = CreateToy();
  ASSERT_NE(identity, nullptr);

  // Each query adds a reference, so the toy has five until the loop near the end gives four back.
  auto* errorInfo = Query<ISupportErrorInfo>(identity);
  auto* counter = Query<IToyCounter>(identity);
  auto* named = Query<IToyNamed>(identity);
  auto* namedEx = Query<IToyNamedEx>(identity);
  ASSERT_TRUE(errorInfo && counter && named && namedEx);
  // The first entry is the identity; the first of the two IToyNamed entries wins.
  EXPECT_EQ(static_cast<IUnknown*>(errorInfo), identity);
  EXPECT_EQ(static_cast<void*>(named), static_cast<void*>(namedEx));
  // Renaming through one interface and reading through the other shows that both reach the same
  // state.
  EXPECT_EQ(namedEx->Rename(7), S_OK);
  LONG id = 0;
  EXPECT_EQ(named->Name(&id), S_OK);
  EXPECT_EQ(id, 7);

  for (IUnknown* itf : std::vector<IUnknown*>{errorInfo, counter, named, namedEx}) {
    // COM identity requires the same IUnknown pointer whichever interface is asked; callers
    // compare these pointers to tell objects apart.
    IUnknown* unknown = Query<IUnknown>(itf);
    EXPECT_EQ(unknown, identity);
    unknown->Release();
  }

  // Only the whole identifier answers: one that shares a mapped identifier's first word does not.
  IID sameFirstWord = IToyCounter::iid;
  // Flips one bit in the last byte, so that only a comparison of all 16 bytes tells the two
  // identifiers apart.
  sameFirstWord.Data4[7] ^= 1;
  for (const IID& iid : {kNotImplementedIid, sameFirstWord}) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(identity->QueryInterface(iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(identity->QueryInterface(IToyCounter::iid, nullptr), E_POINTER);

  for (IUnknown* itf : std::vector<IUnknown*>{errorInfo, counter, named, namedEx}) itf->Release();
  EXPECT_EQ(Toy::events.destroyed, 0);
  EXPECT_EQ(identity->Release(), 0u);
  EXPECT_EQ(Toy::events.destroyed, 1);
}

TEST_F(ComObject, FailedCreationDestroysTheObjectAndReleasesTheModule) {
  const HRESULT kRefused = MakeHResult(0x80041234u);
  struct Case {
    const char* name;
    ToyBehaviour behaviour;
    REFIID riid;
    HRESULT expected;
    int finalReleases;  // the object was built, so it is torn down like any other
  };
  const Case cases[] = {
      {"final construction fails", {false, kRefused, false}, IUnknown::iid, kRefused, 1},
      {"constructor runs out of memory", {true, S_OK, false}, IUnknown::iid, E_OUTOFMEMORY, 0},
      {"interface not offered", {}, kNotImplementedIid, E_NOINTERFACE, 1},
  };
  for (const Case& c : cases) {
    for (const bool aggregated : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (aggregated ? ", aggregated" : ", plain"));
      // Aggregated creation accepts only IUnknown, so this combination would fail with
      // CLASS_E_NOAGGREGATION and never reach the expected E_NOINTERFACE.
      if (aggregated && c.riid != IUnknown::iid) continue;
      // Both are static and carry over between rounds: the behaviour must be in place before
      // creation, and old counts would spoil the checks.
      Toy::behaviour = c.behaviour;
      Toy::events = {};
      ToyOuter outer;
      void* out = reinterpret_cast<void*>(1);
      EXPECT_EQ(CreateComObject<Toy>(aggregated ? &outer : nullptr, c.riid, &out), c.expected);
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(Toy::events.constructed, Toy::events.destroyed);
      // Final release is expected only once the constructor has finished, hence 0 for the case
      // that runs out of memory there.
      EXPECT_EQ(Toy::events.finalReleases, c.finalReleases);
      EXPECT_EQ(Toy::GetModule().GetLockCount(), 0);
      EXPECT_EQ(outer.references, 1u);
    }
  }
}

TEST_F(ComObject, ReferencesTakenDuringFinalConstructionAndReleaseDoNotDestroyTheObject) {
  // References taken and dropped inside these two steps could bring the count to zero at the wrong
  // moment, destroying the toy during its creation or a second time during its release.
  Toy::behaviour.selfReferenceInFinal = true;
  IUnknown* toy = CreateToy();
  ASSERT_NE(toy, nullptr);
  EXPECT_EQ(Toy::events.destroyed, 0);
  EXPECT_EQ(toy->Release(), 0u);
  EXPECT_EQ(Toy::events.finalReleases, 1);
  EXPECT_EQ(Toy::events.destroyed, 1);
}

TEST_F(ComObject, AggregatedObjectDelegatesToTheOuterObject) {
  ToyOuter outer;
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateComObject<Toy>(&outer, IToyCounter::iid, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Toy::events.constructed, 0);

  // Kept in outer so that the query on outer further down can find the toy's interfaces.
  outer.inner = CreateToy(&outer);
  ASSERT_NE(outer.inner, nullptr);
  EXPECT_NE(outer.inner, static_cast<IUnknown*>(&outer));
  EXPECT_EQ(Toy::GetModule().GetLockCount(), 1);

  // Interfaces of the aggregate count their references on the outer object and name it as identity.
  auto* counter = Query<IToyCounter>(outer.inner);
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(outer.references, 2u);
  IUnknown* identity = Query<IUnknown>(counter);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  identity->Release();
  auto* namedEx = Query<IToyNamedEx>(&outer);
  ASSERT_NE(namedEx, nullptr);
  // One reference from the start, one for counter and one for namedEx; identity has already been
  // released.
  EXPECT_EQ(outer.references, 3u);
  namedEx->Release();
  counter->Release();
  EXPECT_EQ(outer.references, 1u);

  // Only the aggregate's own unknown answers IUnknown with itself.
  IUnknown* own = Query<IUnknown>(outer.inner);
  EXPECT_EQ(own, outer.inner);
  // Leaves 1, the reference in outer.inner: counter and namedEx were counted on the outer object
  // and never touched this count.
  EXPECT_EQ(own->Release(), 1u);

  EXPECT_EQ(outer.inner->Release(), 0u);
  EXPECT_EQ(Toy::events.finalReleases, 1);
  EXPECT_EQ(Toy::events.destroyed, 1);
}

TEST_F(ComObject, SupportErrorInfoAnswersForItsListOnly) {
  IUnknown* toy = CreateToy();
  auto* support = Query<ISupportErrorInfo>(toy);
  ASSERT_NE(support, nullptr);
  const struct {
    const char* name;
    REFIID iid;
    HRESULT expected;
  } cases[] = {
      {"IToyCounter", IToyCounter::iid, S_OK},
      {"IToyNamedEx", IToyNamedEx::iid, S_OK},
      {"IToyNamed", IToyNamed::iid, S_FALSE},
      {"IUnknown", IUnknown::iid, S_FALSE},
      {"ISupportErrorInfo", ISupportErrorInfo::iid, S_FALSE},
  };
  // IToyNamed can be queried from the toy and still gets S_FALSE, so offering an interface is not
  // enough to be on the list.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(c.iid), c.expected);
  }
  support->Release();
  toy->Release();
}

TEST_F(ComObject, ObjectLockIsRecursiveAndExcludesOtherThreads) {
  auto* counter = Query<IToyCounter>(CreateToy());
  ASSERT_NE(counter, nullptr);
  // CreateToy's pointer was not kept, but the interfaces of a plain object share one count, so its
  // reference can be dropped through counter.
  counter->Release();  // the reference of CreateToy
  Toy* toy = static_cast<Toy*>(counter);

  std::atomic<bool> otherHasLock = false;
  std::thread other;
  {
    Toy::ObjectLock outerLock(toy);
    // A lock that is not recursive would block this thread forever here.
    Toy::ObjectLock innerLock(toy);
    other = std::thread([&] {
      Toy::ObjectLock lock(toy);
      otherHasLock = true;
    });
    // Gives the other thread time to reach the lock, where it has to wait until this scope ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(otherHasLock);
  }
  // Must stay outside the scope above: joining while the locks are held would wait forever for a
  // thread that is itself waiting for them.
  other.join();
  EXPECT_TRUE(otherHasLock);
  counter->Release();
}

TEST_F(ComObject, ReferencesFromManyThreadsDestroyTheObjectOnce) {
  // This reference is held throughout, so the 40,000 balanced pairs never bring the count to zero.
  // A lost update would show as an early destruction or as a non-zero result from the last
  // Release.
  IUnknown* toy = CreateToy();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([toy] {
      for (int i = 0; i < 10000; ++i) {
        toy->AddRef();
        toy->Release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Toy::events.destroyed, 0);
  EXPECT_EQ(toy->Release(), 0u);
  EXPECT_EQ(Toy::events.destroyed, 1);
}

}  // namespace
