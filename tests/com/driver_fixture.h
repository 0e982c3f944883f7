// A driver object created through the class table, as a client creates it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "comrt/bstr.h"
#include "comrt/class_table.h"
#include "comrt/error_info.h"
#include "quvelle/quvelle_com.h"

inline HRESULT Status(uint32_t code) { return static_cast<HRESULT>(code); }

// The thread's error object, taken: its description, or "" when there is none.
struct TakenError {
  bool present = false;
  std::string description;
  IID iid{};
  std::string source;
  std::string helpFile;
  DWORD helpContext = 0;
};

// GetErrorInfo hands over the thread's error object and clears it, so a second call finds nothing
// until another failure sets one.
inline TakenError TakeError() {
  TakenError taken;
  CComPtr<IErrorInfo> info;
  // Without an error object the call returns S_FALSE, which is a success code; a FAILED test would
  // miss it.
  if (GetErrorInfo(0, &info) != S_OK) return taken;
  taken.present = true;
  CComBSTR text;
  info->GetDescription(&text);
  taken.description = text.ToAnsi();
  info->GetSource(&text);
  taken.source = text.ToAnsi();
  info->GetHelpFile(&text);
  taken.helpFile = text.ToAnsi();
  info->GetGUID(&taken.iid);
  info->GetHelpContext(&taken.helpContext);
  return taken;
}

// Gives each test a new driver object that is not initialized yet; a test that needs a session
// calls Initialize itself.
class DriverTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoCreateInstance(CLSID_Quvelle, nullptr, CLSCTX_INPROC_SERVER, IQuvelle::iid,
                               reinterpret_cast<void**>(&driver)),
              S_OK);
  }

  template <class I>
  CComPtr<I> As() {
    CComPtr<I> result;
    // A missing interface is reported as a test failure here, so callers use the result without a
    // check of their own.
    EXPECT_EQ(driver.QueryInterface(&result), S_OK);
    return result;
  }

  HRESULT Initialize(const char* options = "Simulate=true", VARIANT_BOOL reset = VARIANT_FALSE) {
    CComBSTR resource("TCPIP0::127.0.0.1::5025::SOCKET"), optionString(options);
    return driver->Initialize(resource, VARIANT_FALSE, reset, optionString);
  }

  CComPtr<IQuvelle> driver;
};
