// The array conversions: integer, real, string and enumeration arrays on the print side, lists of them on
// the scan side.
//
// Separators: "," or letters in parentheses, "," ";" ":" for themselves, "n" line feed, "r" carriage
// return, "s" blank, "t" tab; the print side writes one byte between elements, the scan side accepts any
// of its separators between elements, and a white-space separator is tested before white space is
// skipped, so "1 2 3" with a blank separator gives three numbers. The count is written, a "*" argument
// (print) or a "#" argument (scan, which receives the elements read); 0 is no element, a count below 0 is
// refused. Element type by size letter as for the single values ("b" BYTE, "h" 16-bit, "I" 64-bit, else
// 32-bit integers; "l" or "L" double, else float: a real array without it holds 4-byte floats). String
// arrays: const char* elements, "$C" std::string, "$B" BSTR; enumeration arrays 16-bit for
// "VARIANT_BOOL", else 32-bit values. "$S" passes a SAFEARRAY* to print, or a SAFEARRAY** that receives
// a new array of the elements read (not for char* and std::string elements: E_UNEXPECTED). A char list
// reads into one buffer of count elements of width + 1 bytes each.
#pragma once

#include "comrt/types.h"
#include "formatted_io/conversion_context.h"
#include "formatted_io/format_token.h"

HRESULT PrintIntegerArray(CConversionContext& ctx, const FormatToken& token);
HRESULT PrintRealArray(CConversionContext& ctx, const FormatToken& token);
HRESULT PrintStringArray(CConversionContext& ctx, const FormatToken& token);
HRESULT PrintEnumArray(CConversionContext& ctx, const FormatToken& token);
HRESULT ScanIntegerArray(CConversionContext& ctx, const FormatToken& token);
HRESULT ScanRealArray(CConversionContext& ctx, const FormatToken& token);
HRESULT ScanStringArray(CConversionContext& ctx, const FormatToken& token);
HRESULT ScanEnumArray(CConversionContext& ctx, const FormatToken& token);
