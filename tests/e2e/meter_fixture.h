// A driver object talking to a meter emulator of its own on 127.0.0.1, as a client program uses them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "com_client/driver_fixture.h"
#include "meter_emulator/meter_emulator.h"
#include "support/hang_bound.h"

namespace e2e {

using quvelle::emulator::Fault;
using quvelle::emulator::MeterEmulator;
using quvelle::emulator::MeterSettings;

inline constexpr HRESULT kInstrumentError = static_cast<HRESULT>(0x80047001);  // message 3
inline constexpr HRESULT kIdQueryFailed = static_cast<HRESULT>(0x8004705E);    // message 27
inline constexpr HRESULT kIoError = static_cast<HRESULT>(0x80044214);          // message 42
inline constexpr HRESULT kIoTimeout = static_cast<HRESULT>(0x80044215);        // message 43
inline constexpr HRESULT kUnexpectedResponse = static_cast<HRESULT>(0x80047059);  // message 23
// A lost connection passes up from VISA-COM unchanged, with its error object.
inline constexpr HRESULT kVisaConnectionLost = static_cast<HRESULT>(0xBFFF00A6);
inline constexpr char kInstrumentErrorText[] =
    "Quvelle: Instrument error detected.  Use ErrorQuery() to determine error(s).";

// The meter's readings as its replies carry them ("+3.30000000E+00").
inline constexpr double kDCVoltageReading = 3.3;
inline constexpr double kResistanceReading = 1500.0;

// Every interface of one driver object that a test calls.
struct Faces {
  CComPtr<IQuvelle> root;
  CComPtr<IQuvelleSystem> system;
  CComPtr<IQuvelleConfigure> configure;
  CComPtr<IQuvelleConfigureCurrent> configureCurrent;
  CComPtr<IQuvelleConfigureVoltage> configureVoltage;
  CComPtr<IQuvelleTrigger> trigger;
  CComPtr<IQuvelleMeasure> measure;
  CComPtr<IQuvelleMeasureCurrent> measureCurrent;
  CComPtr<IQuvelleMeasureVoltage> measureVoltage;
  CComPtr<IIviDriverOperation> operation;
  CComPtr<IIviDriverIdentity> identity;
  CComPtr<IIviDriverUtility> utility;
};

// Base is testing::Test or a testing::TestWithParam.
template <class Base = testing::Test>
class MeterTestOf : public Base {
 protected:
  void SetUp() override {
    ASSERT_HR(CoCreateInstance(CLSID_Quvelle, nullptr, CLSCTX_INPROC_SERVER, IQuvelle::iid,
                               reinterpret_cast<void**>(&faces.root)),
              S_OK);
    Face(&faces.system);
    Face(&faces.configure);
    Face(&faces.configureCurrent);
    Face(&faces.configureVoltage);
    Face(&faces.trigger);
    Face(&faces.measure);
    Face(&faces.measureCurrent);
    Face(&faces.measureVoltage);
    Face(&faces.operation);
    Face(&faces.identity);
    Face(&faces.utility);
  }

  // On the emulator's socket, with the identity query and the reset asked for.
  HRESULT InitializeOnMeter(const std::string& options = "") {
    return InitializeOn(meter.ResourceName(), options);
  }
  HRESULT InitializeOn(const std::string& resource, const std::string& options) {
    return faces.root->Initialize(CComBSTR(resource), VARIANT_TRUE, VARIANT_TRUE, CComBSTR(options));
  }

  // The session's I/O timeout, as a client sets it.
  void SetIoTimeout(LONG milliseconds) { ASSERT_HR(faces.system->put_IOTimeout(milliseconds), S_OK); }

  // Forgets what the meter received so far. Only after an exchange that ended in a reply: a line without
  // one may still be on its way.
  void ForgetCommands() { meter.ClearReceivedCommands(); }

  // The lines the meter received since they were last forgotten are `expected`; forgets them. A command
  // without a reply reaches the meter after the call has returned: waits (bounded) for as many lines.
  void ExpectCommands(const std::vector<std::string>& expected) {
    meter.WaitForReceivedCommands(expected.size(), std::chrono::seconds(2));  // a hang bound
    EXPECT_EQ(meter.ReceivedCommands(), expected);
    meter.ClearReceivedCommands();
  }

  // Members go in reverse order: the driver object is released while its meter still listens.
  MeterEmulator meter;
  Faces faces;

 private:
  template <class I>
  void Face(I** face) {
    ASSERT_HR(faces.root->QueryInterface(I::iid, reinterpret_cast<void**>(face)), S_OK);
  }
};

using MeterTest = MeterTestOf<>;

// The time a call takes.
template <class Call>
std::chrono::milliseconds Timed(Call&& call) {
  const auto start = std::chrono::steady_clock::now();
  call();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace e2e
