// A SAFEARRAY owned by its holder: destroyed when the holder goes or takes another.
#pragma once

#include <memory>

#include "comrt/safearray.h"

struct SafeArrayDestroyer {
  void operator()(SAFEARRAY* array) const { SafeArrayDestroy(array); }
};

using OwnedSafeArray = std::unique_ptr<SAFEARRAY, SafeArrayDestroyer>;
