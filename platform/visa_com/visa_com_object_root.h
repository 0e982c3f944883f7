// What every COM class of this library shares: the library's lock count, no aggregation, and the source
// of the error object that each of its failures leaves.
#pragma once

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
