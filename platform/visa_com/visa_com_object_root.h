// What every COM class of this library shares: the library's lock count, no aggregation, and the source
// of the error object that each of its failures leaves.
#pragma once

#include <cstddef>

#include "comrt/module.h"
#include "comrt/object_root.h"

class VisaComObjectRoot : public CComObjectRoot {
 public:
  static ComModule& GetModule() {
    static ComModule module;
    return module;
  }
  static constexpr bool kNotAggregatable = true;
};

inline constexpr LPCOLESTR kVisaComErrorSource = u"VISA-COM";

// The most one read of a session holds: a read asked for more stops here as if at its count, and a
// formatted read of a whole response fails here, so a response that never ends cannot grow memory while
// the timeout runs.
inline constexpr size_t kMaxReadBytes = size_t{64} << 20;
