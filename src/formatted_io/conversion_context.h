// What every conversion handler works with: the buffer, the enumeration formatter and the running
// argument list.
#pragma once

#include "formatted_io/format_arg.h"

class IEnumFormatter;
class IIoBuffer;

struct CConversionContext {
  IIoBuffer* buffer;
  IEnumFormatter* enums;  // may be null: the enumeration conversions then fail with E_INVALIDARG
  FormatArgs& args;
};
