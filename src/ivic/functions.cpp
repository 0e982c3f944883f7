// The exported functions of the generated shapes, one body per row of the function table; the special
// ones live beside what they do.
#include <type_traits>

#include "ivic/call_shapes.h"

#define QUVELLE_ARGUMENTS(...) __VA_ARGS__
#define QUVELLE_SHAPE_ACTION CallMember
#define QUVELLE_SHAPE_VALUE CallMember
#define QUVELLE_SHAPE_TEXT CallTextMember
#define QUVELLE_SHAPE_ARRAY CallArrayMember

#define QUVELLE_C_FUNCTION(Name, Shape, Interface, Member, Params, Args)                          \
  extern "C" ViStatus Name Params {                                                               \
    return ivic::QUVELLE_SHAPE_##Shape<Interface>(ivic::CallSite{#Name, #Args}, &Interface::Member, \
                                                  QUVELLE_ARGUMENTS Args);                          \
  }
#include "ivic/functions.def"

// The functions of the IVI DMM class are those of the counterpart table, each once.
#define QUVELLE_C_FUNCTION(Name, Shape, Interface, Member, Params, Args)                                  \
  static_assert((Interface::category == quvelle::InterfaceCategory::CLASS) == ivic::HasClassCounterpart(#Name), \
                #Name " and the counterpart table differ");
#include "ivic/functions.def"
namespace {
constexpr int kClassFunctions = 0
#define QUVELLE_C_FUNCTION(Name, Shape, Interface, Member, Params, Args) \
  +(Interface::category == quvelle::InterfaceCategory::CLASS)
#include "ivic/functions.def"
    ;
static_assert(kClassFunctions == ivic::CountClassCounterparts("Quvelle_"));
}  // namespace

// Every row's parameters are those of the public header, and there is a row for each of the 108.
#define QUVELLE_C_FUNCTION(Name, Shape, Interface, Member, Params, Args) \
  static_assert(std::is_same_v<decltype(Name), ViStatus Params>, #Name " differs from the header");
#define QUVELLE_C_SPECIAL(Name, Params) \
  static_assert(std::is_same_v<decltype(Name), ViStatus Params>, #Name " differs from the header");
#include "ivic/functions.def"

namespace {
constexpr int kRows = 0
#define QUVELLE_C_FUNCTION(Name, Shape, Interface, Member, Params, Args) +1
#define QUVELLE_C_SPECIAL(Name, Params) +1
#include "ivic/functions.def"
    ;
static_assert(kRows == 108, "one row per exported function");
}  // namespace
