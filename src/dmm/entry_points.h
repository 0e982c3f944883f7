// One entry point per COM method: a call on the driver object that runs the method frame around the
// method's implementation. Named after the interface that declares the method and the method.
#pragma once

#include "quvelle/quvelle_com.h"

class Quvelle;

namespace entry {
#define QUVELLE_METHOD(Interface, Method, Flags, Params, Args) \
  struct Interface##_##Method {                                \
    Quvelle* driver;                                           \
    HRESULT operator() Params const;                           \
  };
#include "quvelle/quvelle_methods.def"
}  // namespace entry
