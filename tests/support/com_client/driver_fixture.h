// A driver object created through the class table, as a client creates it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "comrt/bstr.h"
#include "comrt/class_table.h"
#include "quvelle/quvelle_com.h"
#include "support/printers.h"
#include "support/taken_error.h"

class DriverTest : public testing::Test {
 protected:
  void SetUp() override {
    // ASSERT_HR makes this a fatal failure, on which gtest skips the test body, so a body runs
    // only after creation returned S_OK.
    ASSERT_HR(CoCreateInstance(CLSID_Quvelle, nullptr, CLSCTX_INPROC_SERVER, IQuvelle::iid,
                               reinterpret_cast<void**>(&driver)),
              S_OK);
  }

  template <class I>
  CComPtr<I> As() {
    // A failed query is recorded without ending the test.
    CComPtr<I> result;
    EXPECT_HR(driver.QueryInterface(&result), S_OK);
    return result;
  }

  HRESULT Initialize(const char* options = "Simulate=true", VARIANT_BOOL reset = VARIANT_FALSE) {
    // Both strings are locals, so the arguments stay allocated until the call returns.
    CComBSTR resource("TCPIP0::127.0.0.1::5025::SOCKET"), optionString(options);
    return driver->Initialize(resource, VARIANT_FALSE, reset, optionString);
  }

  CComPtr<IQuvelle> driver;
};
