// The calling thread's error object, taken: GetErrorInfo hands it over and clears it, so each test step
// sees only what its own call left.
#pragma once

#include <string>

#include "comrt/error_info.h"

struct TakenError {
  bool present = false;  // false: there was none, and every field is empty
  IID iid{};
  std::string source;
  std::string description;
  std::string helpFile;
  DWORD helpContext = 0;
};

TakenError TakeError();
