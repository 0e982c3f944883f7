// The scan handlers of literal text and single values: integers, reals, characters, strings (line, to
// the end, word, set) and enumerations. Each returns MoreDataStatus when the response continues after
// what it consumed, S_OK when the response ended with it, or a failure; a failed conversion stores
// nothing. The target is taken before reading, a suppressed conversion ("*") takes none.
#pragma once

#include <cstdint>

#include "comrt/types.h"
#include "formatted_io/conversion_context.h"
#include "formatted_io/format_token.h"

HRESULT ScanLiteral(CConversionContext& ctx, const FormatToken& token);
HRESULT ScanInteger(CConversionContext& ctx, const FormatToken& token);
HRESULT ScanReal(CConversionContext& ctx, const FormatToken& token);
HRESULT ScanChar(CConversionContext& ctx, const FormatToken& token);
HRESULT ScanLine(CConversionContext& ctx, const FormatToken& token);
HRESULT ScanToEnd(CConversionContext& ctx, const FormatToken& token);
HRESULT ScanWord(CConversionContext& ctx, const FormatToken& token);
HRESULT ScanCharSet(CConversionContext& ctx, const FormatToken& token);
HRESULT ScanEnum(CConversionContext& ctx, const FormatToken& token);
HRESULT ScanEnumCharSet(CConversionContext& ctx, const FormatToken& token);

// A scan specifier whose "#" arguments were taken (left to right: width, then count). A "#" pointer must
// not be null nor point to a negative value (E_INVALIDARG); the last one receives what was read.
struct ScanSpec {
  bool suppressed = false;
  int32_t width = -1;  // -1: none (a width of 0 written in the format is none too)
  bool widthFromArgument = false;
  int32_t count = -1;  // -1: none
  int32_t* countTarget = nullptr;
};

HRESULT PrepareScanSpec(const FormatDirective& directive, FormatArgs& args, ScanSpec* spec);
