/*
 * Registers toy objects in the global interface table, fetches them by cookie and revokes them, on
 * one thread and across several. CreateTable asks for the table anew on each call, yet a cookie
 * obtained through one pointer works through another, as the registrations are shared. A
 * registration holds one reference to its object until it is revoked. Reference counts and
 * Toy::events make this visible, and each test revokes what it registered so that its toy can be
 * destroyed.
 */
#include "comrt/global_interface_table.h"

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "comrt/class_table.h"
#include "support/printers.h"
#include "toy_object.h"

namespace {

CComPtr<IGlobalInterfaceTable> CreateTable() {
  CComPtr<IGlobalInterfaceTable> table;
  EXPECT_HR(S_OK, CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IGlobalInterfaceTable::iid,
                                   reinterpret_cast<void**>(&table)));
  return table;
}

CComPtr<IToyCounter> CreateToy() {
  CComPtr<IToyCounter> toy;
  EXPECT_HR(S_OK, CreateComObject<Toy>(nullptr, IToyCounter::iid, reinterpret_cast<void**>(&toy)));
  return toy;
}

// The object's reference count, read by taking and dropping one.
ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// Takes the interface id from the pointer's type, so the id asked for and the pointer that
// receives the result cannot disagree.
template <class I>
HRESULT Get(IGlobalInterfaceTable* table, DWORD cookie, I** out) {
  return table->GetInterfaceFromGlobal(cookie, I::iid, reinterpret_cast<void**>(out));
}

using GlobalInterfaceTable = ToyTest;

TEST_F(GlobalInterfaceTable, HoldsTheObjectFromRegistrationToRevocation) {
  const CComPtr<IGlobalInterfaceTable> table = CreateTable();
  CComPtr<IToyCounter> toy = CreateToy();
  DWORD cookie = 0;
  ASSERT_HR(S_OK, table->RegisterInterfaceInGlobal(toy, IToyCounter::iid, &cookie));
  EXPECT_NE(cookie, 0u);
  EXPECT_EQ(References(toy), 2u);
  // Gives up the test's own reference; from here on the registration alone keeps the toy alive.
  toy.Release();
  EXPECT_EQ(Toy::events.destroyed, 0);

  // Another interface of the same object, with a reference of its own.
  CComPtr<IToyNamedEx> named;
  ASSERT_HR(S_OK, Get(table.get(), cookie, &named));
  ASSERT_TRUE(named);
  EXPECT_EQ(References(named), 2u);
  EXPECT_HR(S_OK, named->Rename(7));
  // Has to go before the revocation, or this reference would keep the toy alive and the destroyed
  // count would stay 0.
  named.Release();

  ASSERT_HR(S_OK, table->RevokeInterfaceFromGlobal(cookie));
  EXPECT_EQ(Toy::events.destroyed, 1);
  CComPtr<IToyCounter> gone;
  EXPECT_HR(E_INVALIDARG, Get(table.get(), cookie, &gone));
  EXPECT_FALSE(gone);
  EXPECT_HR(E_INVALIDARG, table->RevokeInterfaceFromGlobal(cookie));
}

TEST_F(GlobalInterfaceTable, EveryInstanceWorksOnTheOneTable) {
  CComPtr<IToyCounter> toy = CreateToy();
  DWORD cookie = 0;
  // The temporary table pointer is released at the end of this statement, and the registration
  // must outlast it.
  ASSERT_HR(S_OK, CreateTable()->RegisterInterfaceInGlobal(toy, IToyCounter::iid, &cookie));
  CComPtr<IToyCounter> taken;
  ASSERT_HR(S_OK, Get(CreateTable().get(), cookie, &taken));
  EXPECT_EQ(taken.get(), toy.get());
  EXPECT_HR(S_OK, CreateTable()->RevokeInterfaceFromGlobal(cookie));
}

TEST_F(GlobalInterfaceTable, RefusesBadArgumentsAndUnknownCookies) {
  const CComPtr<IGlobalInterfaceTable> table = CreateTable();
  CComPtr<IToyCounter> toy = CreateToy();
  DWORD registered = 0;
  ASSERT_HR(S_OK, table->RegisterInterfaceInGlobal(toy, IToyCounter::iid, &registered));
  DWORD revoked = 0;
  ASSERT_HR(S_OK, table->RegisterInterfaceInGlobal(toy, IToyCounter::iid, &revoked));
  // Leaves one cookie that is live and one that used to be, both for the same toy.
  ASSERT_HR(S_OK, table->RevokeInterfaceFromGlobal(revoked));

  struct Case {
    const char* name;
    DWORD cookie;
    IID iid;
    HRESULT expected;
  };
  for (const Case& c : {
           Case{"cookie 0", 0, IToyCounter::iid, E_INVALIDARG},
           Case{"cookie never issued", registered + 1000, IToyCounter::iid, E_INVALIDARG},
           Case{"revoked cookie", revoked, IToyCounter::iid, E_INVALIDARG},
           Case{"interface the object lacks", registered, kNotImplementedIid, E_NOINTERFACE},
       }) {
    SCOPED_TRACE(c.name);
    // Starts as a non-null address, so the check below shows that each refusal clears the output.
    void* out = &registered;
    EXPECT_HR(c.expected, table->GetInterfaceFromGlobal(c.cookie, c.iid, &out));
    EXPECT_EQ(out, nullptr);
    // The case with the missing interface uses the live registration, which must survive the loop
    // for the checks after it.
    if (c.expected == E_INVALIDARG) {
      EXPECT_HR(E_INVALIDARG, table->RevokeInterfaceFromGlobal(c.cookie));
    }
  }

  DWORD cookie = 5;
  EXPECT_HR(E_INVALIDARG, table->RegisterInterfaceInGlobal(nullptr, IToyCounter::iid, &cookie));
  EXPECT_EQ(cookie, 0u);
  // Without a place for the cookie nobody could revoke the registration, so none may be made; the
  // reference count below confirms it.
  EXPECT_HR(E_INVALIDARG, table->RegisterInterfaceInGlobal(toy, IToyCounter::iid, nullptr));
  EXPECT_HR(E_INVALIDARG, table->GetInterfaceFromGlobal(registered, IToyCounter::iid, nullptr));
  EXPECT_EQ(References(toy), 2u);  // ours and the one registration left
  EXPECT_HR(S_OK, table->RevokeInterfaceFromGlobal(registered));
}

TEST_F(GlobalInterfaceTable, CookiesAreNotReusedAfterRevocation) {
  const CComPtr<IGlobalInterfaceTable> table = CreateTable();
  CComPtr<IToyCounter> toy = CreateToy();
  std::set<DWORD> issued;
  // Each round gives its cookie back before the next registration, which is when a table that
  // recycles cookies would repeat one.
  for (int i = 0; i < 100; ++i) {
    DWORD cookie = 0;
    ASSERT_HR(S_OK, table->RegisterInterfaceInGlobal(toy, IToyCounter::iid, &cookie));
    EXPECT_NE(cookie, 0u);
    EXPECT_TRUE(issued.insert(cookie).second) << cookie;
    ASSERT_HR(S_OK, table->RevokeInterfaceFromGlobal(cookie));
  }
}

TEST_F(GlobalInterfaceTable, IsNotAggregatable) {
  ToyOuter outer;
  void* out = &outer;
  EXPECT_HR(CLASS_E_NOAGGREGATION,
            CoCreateInstance(CLSID_StdGlobalInterfaceTable, &outer, CLSCTX_ALL, IUnknown::iid, &out));
  EXPECT_EQ(out, nullptr);
  // The refused creation must not keep a reference to the outer object.
  EXPECT_EQ(outer.references, 1u);
}

// An object registered on one thread is used and revoked on others while its registrar waits.
TEST_F(GlobalInterfaceTable, AnyThreadUsesAnObjectRegisteredOnAnother) {
  CComPtr<IToyCounter> toy = CreateToy();
  DWORD cookie = 0;
  // The latches fix the order: the user waits until the cookie is written, and the registrar stays
  // alive until the user has revoked it. Passing the first latch also makes the write to cookie
  // visible to the user thread.
  std::latch registered(1), used(1);
  std::thread registrar([&] {
    EXPECT_HR(S_OK, CreateTable()->RegisterInterfaceInGlobal(toy, IToyCounter::iid, &cookie));
    registered.count_down();
    used.wait();
  });
  std::thread user([&] {
    registered.wait();
    CComPtr<IToyCounter> counter;
    EXPECT_HR(S_OK, Get(CreateTable().get(), cookie, &counter));
    LONG value = 0;
    // A failed EXPECT_HR does not stop the thread, hence the null test. The thread has to reach
    // count_down in every case, or the registrar would wait forever.
    if (counter) {
      EXPECT_HR(S_OK, counter->Next(&value));
    }
    EXPECT_EQ(value, 1);
    EXPECT_HR(S_OK, CreateTable()->RevokeInterfaceFromGlobal(cookie));
    used.count_down();
  });
  registrar.join();
  user.join();
  EXPECT_EQ(References(toy), 1u);
}

TEST_F(GlobalInterfaceTable, ThreadsRegisteringTogetherGetDistinctCookiesAndBalancedReferences) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 500;
  CComPtr<IToyCounter> toy = CreateToy();
  // Sized before the threads start, and each thread appends only to its own inner vector, so no
  // lock is needed.
  std::vector<std::vector<DWORD>> cookies(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const CComPtr<IGlobalInterfaceTable> table = CreateTable();
      // Holds each thread until all four have their table, so that the registrations overlap.
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        DWORD cookie = 0;
        ASSERT_HR(S_OK, table->RegisterInterfaceInGlobal(toy, IToyCounter::iid, &cookie));
        cookies[t].push_back(cookie);
        CComPtr<IToyNamed> named;
        EXPECT_HR(S_OK, Get(table.get(), cookie, &named));
        // Even rounds revoke at once and odd rounds leave the registration in place, 250 of 500
        // for each thread.
        if (i % 2 == 0) {
          EXPECT_HR(S_OK, table->RevokeInterfaceFromGlobal(cookie));
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::set<DWORD> distinct;
  for (const std::vector<DWORD>& ofThread : cookies) distinct.insert(ofThread.begin(), ofThread.end());
  EXPECT_EQ(distinct.size(), size_t{kThreads * kRounds});
  EXPECT_EQ(distinct.count(0), 0u);
  // The test's own reference plus one for each registration left: 1 + 4 * 500 / 2 = 1001.
  EXPECT_EQ(References(toy), 1u + kThreads * kRounds / 2);
  const CComPtr<IGlobalInterfaceTable> table = CreateTable();
  // The odd positions are the rounds not revoked above, so each leftover is revoked exactly once.
  for (const std::vector<DWORD>& ofThread : cookies)
    for (size_t i = 1; i < ofThread.size(); i += 2) EXPECT_HR(S_OK, table->RevokeInterfaceFromGlobal(ofThread[i]));
  EXPECT_EQ(References(toy), 1u);
}

}  // namespace
