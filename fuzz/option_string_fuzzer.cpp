// libFuzzer target of the option string and its DriverSetup part: the input is the option string of an
// Initialize of the driver object. The resource is one the driver refuses without opening anything, so
// only an option string that turns simulation on gets past the options. Every failure must leave an
// error text, the name/value pairs must be those a regular expression finds, and the text outside them
// that is more than blanks and commas must be found.
#include <unistd.h>

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>

#include "comrt/bstr.h"
#include "comrt/class_table.h"
#include "comrt/error_info.h"
#include "base/text_util.h"
#include "core/driver.h"
#include "fuzz_check.h"
#include "quvelle/quvelle_com.h"

namespace {

// The pairs by their definition: the leftmost non-overlapping matches of "[^,=]+=[^,=]+", trimmed, a later
// value replacing an earlier one of the same name in its place. outside receives the text between them.
NameValuePairs PairsByRegex(const std::string& text, std::string* outside) {
  static const std::regex kPair("([^,=]+)=([^,=]+)");
  NameValuePairs pairs;
  outside->clear();
  auto after = text.cbegin();
  for (std::sregex_iterator match(text.begin(), text.end(), kPair), end; match != end; ++match) {
    outside->append(after, (*match)[0].first).push_back(',');
    after = (*match)[0].second;
    std::string name = Trim((*match)[1].str()), value = Trim((*match)[2].str());
    auto same = std::find_if(pairs.begin(), pairs.end(), [&](const auto& pair) { return pair.first == name; });
    if (same == pairs.end()) pairs.emplace_back(std::move(name), std::move(value));
    else same->second = std::move(value);
  }
  outside->append(after, text.cend());
  return pairs;
}

// The regular expression library recurses per byte; it is the reference on short texts only.
constexpr size_t kReferenceLength = 256;

// An option string may ask for a trace file, which is written where its name says: the target works in a
// scratch folder of its own, removed at exit, and the names it passes on cannot leave it.
void EnterScratchFolder() {
  static const bool entered = [] {
    char folder[] = "/tmp/quvelle-option-fuzz-XXXXXX";
    FuzzCheck(::mkdtemp(folder) != nullptr && ::chdir(folder) == 0, "a scratch folder is entered");
    static const std::string kept = folder;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(kept, ignored);
    });
    return true;
  }();
  (void)entered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CComPtr<IQuvelle> driver;
  FuzzCheck(SUCCEEDED(CoCreateInstance(CLSID_Quvelle, nullptr, CLSCTX_INPROC_SERVER, IQuvelle::iid,
                                       reinterpret_cast<void**>(&driver))),
            "the driver object is created");
  const CComBSTR resource("GPIB0::1::INSTR");
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (size <= kReferenceLength) {
    std::string stray, outside;
    FuzzCheck(CDriver::ParseNameValuePairs(text, &stray) == PairsByRegex(text, &outside),
              "the pairs are the expression's matches");
    FuzzCheck(stray.empty() == (outside.find_first_not_of(std::string(kWhiteSpace) + ',') == std::string::npos),
              "text outside the pairs is found when it is more than blanks and commas");
    FuzzCheck(outside.find(stray) != std::string::npos, "the text found is outside the pairs");
  }
  EnterScratchFolder();
  std::string confined = text;
  std::replace(confined.begin(), confined.end(), '/', '_');
  const CComBSTR options(confined);
  const HRESULT hr = driver->Initialize(resource, VARIANT_TRUE, VARIANT_FALSE, options);
  if (FAILED(hr)) {
    FuzzCheck(!TakeErrorInfoDescription().empty(), "a failed Initialize leaves an error text");
    return 0;
  }
  FuzzCheck(SUCCEEDED(driver->Close()), "a simulated session closes");
  return 0;
}
