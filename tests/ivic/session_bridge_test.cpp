// How the C functions start COM on the calling thread: a thread without COM joins the multithreaded
// apartment and stays; a thread with COM of its own keeps its apartment and its count.
#include <gtest/gtest.h>

#include <thread>

#include "c_session.h"
#include "comrt/apartment.h"

namespace {

using support::PrintTo;

// Opens a simulated session, measures and closes it on the calling thread.
void UseASession() {
  const ViSession vi = ivic_test::Open("TCPIP0::127.0.0.1::1::SOCKET", "Simulate=true");
  ViReal64 volts = 0;
  EXPECT_HR(VI_SUCCESS, Quvelle_MeasureVoltageDCAuto(vi, &volts));
  EXPECT_HR(VI_SUCCESS, Quvelle_close(vi));
}

HRESULT ApartmentOfThisThread(APTTYPE* type) {
  APTTYPEQUALIFIER qualifier{};
  return CoGetApartmentType(type, &qualifier);
}

TEST(ComStartUp, AThreadWithoutComJoinsTheMultithreadedApartmentAndStays) {
  std::thread([] {
    UseASession();
    APTTYPE type{};
    EXPECT_HR(S_OK, ApartmentOfThisThread(&type));
    EXPECT_EQ(type, APTTYPE_MTA);
  }).join();
}

TEST(ComStartUp, AThreadInASingleThreadedApartmentKeepsIt) {
  std::thread([] {
    ASSERT_HR(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    UseASession();
    APTTYPE type{};
    EXPECT_HR(S_OK, ApartmentOfThisThread(&type));
    EXPECT_EQ(type, APTTYPE_STA);
    CoUninitialize();
  }).join();
}

TEST(ComStartUp, AThreadWithComOfItsOwnKeepsItsCount) {
  std::thread([] {
    ASSERT_HR(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    for (int i = 0; i < 3; ++i) UseASession();
    CoUninitialize();  // its one initialization: the thread leaves the apartment
    APTTYPE type{};
    EXPECT_HR(CO_E_NOTINITIALIZED, ApartmentOfThisThread(&type));
  }).join();
}

}  // namespace
