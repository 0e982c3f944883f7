// Sessions of the C interface for the tests: one in simulation, or one on a meter emulator of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "meter_emulator/meter_emulator.h"
#include "quvelle/quvelle.h"
#include "support/printers.h"

namespace ivic_test {

// A handle the session library never issued.
inline constexpr ViSession kNeverIssued = 0x7A5E0001u;

struct SessionError {
  ViStatus status;
  std::string text;
};

// What the session's error slot holds (VI_NULL: the calling thread's).
inline SessionError LastError(ViSession vi) {
  SessionError error{};
  char text[1024] = {};
  Quvelle_GetError(vi, &error.status, sizeof text, text);
  error.text = text;
  return error;
}

// A string attribute of the session.
inline std::string StringAttribute(ViSession vi, ViAttr id) {
  ViChar text[256] = {};
  EXPECT_HR(VI_SUCCESS, Quvelle_GetAttributeViString(vi, "", id, sizeof text, text));
  return text;
}

inline ViSession Open(const std::string& resource, const std::string& options) {
  ViSession vi = VI_NULL;
  EXPECT_HR(VI_SUCCESS, Quvelle_InitWithOptions(resource.c_str(), VI_TRUE, VI_TRUE, options.c_str(), &vi));
  return vi;
}

// Opens the session in SetUp and closes it in TearDown.
template <class Base = testing::Test>
class SimulatedSessionOf : public Base {
 protected:
  void SetUp() override { vi = Open("TCPIP0::127.0.0.1::1::SOCKET", "Simulate=true"); }
  void TearDown() override {
    if (vi != VI_NULL) {
      EXPECT_HR(VI_SUCCESS, Quvelle_close(vi));
    }
  }
  ViSession vi = VI_NULL;
};
using SimulatedSession = SimulatedSessionOf<>;

template <class Base = testing::Test>
class MeterSessionOf : public Base {
 protected:
  void SetUp() override { vi = Open(meter.ResourceName(), ""); }
  void TearDown() override {
    if (vi != VI_NULL) {
      EXPECT_HR(VI_SUCCESS, Quvelle_close(vi));
    }
  }
  quvelle::emulator::MeterEmulator meter;
  ViSession vi = VI_NULL;
};
using MeterSession = MeterSessionOf<>;

}  // namespace ivic_test
