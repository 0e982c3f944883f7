/*
 * Checks the per-thread bookkeeping of COM apartments: what CoInitializeEx answers, which calls
 * count, and when the thread is outside again. A table row gives a series of calls and the
 * apartment expected after them; the test then undoes the counted calls one by one. Apartment
 * state belongs to the thread, so tests that enter an apartment do so on a thread of their own and
 * join it, which keeps the state away from the test runner's thread.
 */
#include "comrt/apartment.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/printers.h"

namespace {

using support::PrintTo;

struct InitializeCall {
  DWORD flags;
  HRESULT expected;
  // COM reserves this pointer and requires null.
  void* reserved = nullptr;
};

struct ApartmentCase {
  const char* name;
  std::vector<InitializeCall> calls;
  HRESULT typeStatus;  // of CoGetApartmentType after the calls
  // Compared when typeStatus is a success; in the other rows the value is a filler.
  APTTYPE type;
};

// Its address alone is used, as a pointer that is not null.
int reservedWord;

const ApartmentCase kApartmentCases[] = {
    {"MultithreadedTwiceCounts", {{COINIT_MULTITHREADED, S_OK}, {COINIT_MULTITHREADED, S_FALSE}}, S_OK, APTTYPE_MTA},
    {"SingleThreadedTwiceCounts",
     {{COINIT_APARTMENTTHREADED, S_OK}, {COINIT_APARTMENTTHREADED, S_FALSE}},
     S_OK,
     APTTYPE_STA},
    {"SingleThreadedRefusesMultithreaded",
     {{COINIT_APARTMENTTHREADED, S_OK}, {COINIT_MULTITHREADED, RPC_E_CHANGED_MODE}},
     S_OK,
     APTTYPE_STA},
    {"MultithreadedRefusesSingleThreaded",
     {{COINIT_MULTITHREADED, S_OK}, {COINIT_APARTMENTTHREADED, RPC_E_CHANGED_MODE}, {COINIT_MULTITHREADED, S_FALSE}},
     S_OK,
     APTTYPE_MTA},
    {"ExtraFlagsKeepTheKind",
     {{COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE, S_OK},
      {COINIT_APARTMENTTHREADED | COINIT_SPEED_OVER_MEMORY, S_FALSE}},
     S_OK,
     APTTYPE_STA},
    {"ReservedPointerIsRefused", {{COINIT_MULTITHREADED, E_INVALIDARG, &reservedWord}}, CO_E_NOTINITIALIZED,
     APTTYPE_MTA},
    {"UnknownFlagIsRefused", {{0x100, E_INVALIDARG}}, CO_E_NOTINITIALIZED, APTTYPE_MTA},
    {"NoCallLeavesTheThreadOutside", {}, CO_E_NOTINITIALIZED, APTTYPE_MTA},
};

class Apartment : public ::testing::TestWithParam<ApartmentCase> {};

// Runs on a thread of its own, so that it starts outside any apartment.
TEST_P(Apartment, InitializationsAnswerAndCountByKind) {
  const ApartmentCase& c = GetParam();
  // Capturing by reference is fine because the thread is joined in the same statement.
  std::thread([&] {
    int counted = 0;
    for (const InitializeCall& call : c.calls) {
      const HRESULT hr = CoInitializeEx(call.reserved, call.flags);
      EXPECT_HR(call.expected, hr);
      // S_FALSE means that the thread was already in an apartment of this kind, and it still needs
      // its CoUninitialize. A refusal adds nothing: MTA, STA, MTA gives S_OK, RPC_E_CHANGED_MODE,
      // S_FALSE and a count of 2.
      if (hr == S_OK || hr == S_FALSE) ++counted;
    }
    APTTYPE type = APTTYPE_MTA;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
    EXPECT_HR(c.typeStatus, CoGetApartmentType(&type, &qualifier));
    if (SUCCEEDED(c.typeStatus)) {
      EXPECT_EQ(type, c.type);
    }

    // Every counted initialization needs its own CoUninitialize; the last one leaves the apartment.
    for (; counted > 0; --counted) {
      // Asked before the call that undoes one count, so leaving too early shows.
      EXPECT_HR(S_OK, CoGetApartmentType(&type, &qualifier));
      CoUninitialize();
    }
    EXPECT_HR(CO_E_NOTINITIALIZED, CoGetApartmentType(&type, &qualifier));
  }).join();
}

INSTANTIATE_TEST_SUITE_P(Calls, Apartment, ::testing::ValuesIn(kApartmentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ApartmentBookkeeping, AThreadMayChangeKindOnceItHasLeftAndAnUnmatchedUninitializeDoesNothing) {
  std::thread([] {
    CoUninitialize();
    EXPECT_HR(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    CoUninitialize();
    CoUninitialize();
    // S_OK, not S_FALSE or RPC_E_CHANGED_MODE: the thread had left, and the surplus calls did not
    // upset the count.
    EXPECT_HR(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    // Starts as the other kind, so the check below cannot pass on an untouched variable.
    APTTYPE type = APTTYPE_STA;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
    EXPECT_HR(S_OK, CoGetApartmentType(&type, &qualifier));
    EXPECT_EQ(type, APTTYPE_MTA);
    EXPECT_EQ(qualifier, APTTYPEQUALIFIER_NONE);
    CoUninitialize();
  }).join();
}

TEST(ApartmentBookkeeping, EachThreadHasItsOwnApartment) {
  std::thread([] {
    ASSERT_HR(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    std::thread([] {
      // Succeeds while the outer thread is still in its single-threaded apartment; shared state
      // would answer RPC_E_CHANGED_MODE.
      EXPECT_HR(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
      CoUninitialize();
    }).join();
    APTTYPE type = APTTYPE_MTA;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
    EXPECT_HR(S_OK, CoGetApartmentType(&type, &qualifier));
    EXPECT_EQ(type, APTTYPE_STA);
    CoUninitialize();
  }).join();
}

TEST(ApartmentBookkeeping, QueryRefusesNullOutputs) {
  APTTYPE type = APTTYPE_MTA;
  APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
  // This thread has entered no apartment here, yet the answer is E_INVALIDARG: the pointers are
  // checked before the apartment.
  EXPECT_HR(E_INVALIDARG, CoGetApartmentType(nullptr, &qualifier));
  EXPECT_HR(E_INVALIDARG, CoGetApartmentType(&type, nullptr));
}

}  // namespace
