// What a session test needs around a CVisaComSession: the driver's three interfaces (a counting poller,
// the real error reporter over a fixed running method, an enumeration formatter without words) and a
// scripted instrument to talk to.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/call_context.h"
#include "dmm/quvelle_error_reporter.h"
#include "formatted_io/enum_formatter.h"
#include "io/instr_error_poller.h"
#include "io/visa_com_session.h"
#include "scripted_instrument.h"
#include "support/printers.h"
#include "support/taken_error.h"

// Statuses of the message table that the session reports.
inline constexpr HRESULT kNotConnected = MakeHResult(0x8004701Du);     // message 12
inline constexpr HRESULT kNullPointer = MakeHResult(0x80047058u);      // message 22
inline constexpr HRESULT kUnknownResource = MakeHResult(0x80047060u);  // message 29
inline constexpr HRESULT kIoError = MakeHResult(0x80044214u);          // message 42
inline constexpr HRESULT kIoTimeout = MakeHResult(0x80044215u);        // message 43

class CountingPoller final : public IInstrErrorPoller {
 public:
  // Distinct from every status a transfer returns, so a test sees whose status came back.
  static constexpr HRESULT kPollStatus = MakeHResult(0x00040999u);
  HRESULT PollForErrors() override {
    ++polls;
    return kPollStatus;
  }
  int polls = 0;
};

class FixedCallContext final : public ICallContextProvider {
 public:
  const CCallContext* GetCallContext() override { return &m_context; }

 private:
  CCallContext m_context{GUID_NULL, "IQuvelleSystem", "Test"};
};

class NoEnumFormatter final : public IEnumFormatter {
 public:
  HRESULT FormatEnum(std::string_view, int32_t, std::string*) override { return E_INVALIDARG; }
  HRESULT ParseEnum(std::string_view, std::string_view, void*) override { return E_INVALIDARG; }
  LONG GetMaxEnumTextLength(std::string_view) override { return 0; }
};

template <class Body>
std::chrono::milliseconds TimeOf(Body&& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

class SessionTest : public ::testing::Test {
 protected:
  HRESULT OpenSession(const std::string& resource) { return session.Open(resource, &poller, &reporter, &formatter); }
  void SetUp() override { ASSERT_HR(S_OK, OpenSession(instrument.ResourceName())); }

  ScriptedInstrument instrument;
  CountingPoller poller;
  FixedCallContext callContext;
  CQuvelleErrorReporter reporter{GUID_NULL, &callContext};
  NoEnumFormatter formatter;
  CVisaComSession session;
};
