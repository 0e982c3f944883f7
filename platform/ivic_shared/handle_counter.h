// Hands out session handles: a 32-bit counter that skips 0 (VI_NULL) and handles still in use, so a disposed
// handle comes back only after the counter has gone all the way round.
#pragma once

#include <concepts>

#include "quvelle/vi_types.h"

namespace ivic_shared {

class HandleCounter {
 public:
  explicit HandleCounter(ViSession last = VI_NULL) : last_(last) {}

  // The caller keeps fewer than 2^32 - 1 handles in use, so the search ends.
  template <std::predicate<ViSession> InUse>
  ViSession Next(InUse inUse) {
    do {
      ++last_;
    } while (last_ == VI_NULL || inUse(last_));
    return last_;
  }

 private:
  ViSession last_;
};

}  // namespace ivic_shared
