// libFuzzer target of the option string and its DriverSetup part: the input is the option string of an
// Initialize of the driver object. The resource is one the driver refuses without opening anything, so
// only an option string that turns simulation on gets past the options. Every failure must leave an
// error text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "comrt/bstr.h"
#include "comrt/class_table.h"
#include "comrt/error_info.h"
#include "fuzz_check.h"
#include "quvelle/quvelle_com.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CComPtr<IQuvelle> driver;
  FuzzCheck(SUCCEEDED(CoCreateInstance(CLSID_Quvelle, nullptr, CLSCTX_INPROC_SERVER, IQuvelle::iid,
                                       reinterpret_cast<void**>(&driver))),
            "the driver object is created");
  const CComBSTR resource("GPIB0::1::INSTR");
  const CComBSTR options(std::string_view(reinterpret_cast<const char*>(data), size));
  const HRESULT hr = driver->Initialize(resource, VARIANT_TRUE, VARIANT_FALSE, options);
  if (FAILED(hr)) {
    FuzzCheck(!TakeErrorInfoDescription().empty(), "a failed Initialize leaves an error text");
    return 0;
  }
  FuzzCheck(SUCCEEDED(driver->Close()), "a simulated session closes");
  return 0;
}
