// The driver's attributes by id: each row has a value type and a getter, and a setter when it is
// writable. The ten attribute functions look a row up by id, then by type, then by direction.
#pragma once

#include <variant>

#include "quvelle/vi_types.h"

namespace ivic {

// The callbacks of a row of value type T; the repeated-capability identifier is passed on and ignored.
template <class T>
struct AttributeCallbacks {
  ViStatus (*get)(ViSession vi, ViConstString repCap, T* value);
  ViStatus (*set)(ViSession vi, ViConstString repCap, T value);  // null: read-only
};
template <>
struct AttributeCallbacks<ViString> {
  ViStatus (*get)(ViSession vi, ViConstString repCap, ViInt32 bufferSize, ViChar* value);
  ViStatus (*set)(ViSession vi, ViConstString repCap, ViConstString value);
};

using AttributeRow = std::variant<AttributeCallbacks<ViInt32>, AttributeCallbacks<ViReal64>,
                                  AttributeCallbacks<ViBoolean>, AttributeCallbacks<ViSession>,
                                  AttributeCallbacks<ViString>>;

enum class AttributeDirection { GET, SET };

// The row of id when it has type T and the direction; otherwise 0xBFFA000C (unknown id), 0xBFFA0015
// (another type), 0xBFFA000E or 0xBFFA000D (no getter, no setter), recorded in the session with the
// status's text.
template <class T>
ViStatus FindAttribute(ViSession vi, ViAttr id, AttributeDirection direction, AttributeCallbacks<T>* callbacks);

}  // namespace ivic
