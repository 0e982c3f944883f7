// The format grammar: splits a format into literal runs and parsed conversion specifiers.
//
// From the current position the leftmost match wins: any byte other than "%" starts a literal run, "%%"
// is a literal "%", and at another "%" the rows of the side's grammar are tried in order, the first that
// matches giving the token's kind. A "%" that begins no specifier is dropped and tokenizing goes on after
// it; a lone "%" at the very end makes the whole format invalid (E_UNEXPECTED). A number in a specifier
// beyond 32 bits gives E_INVALIDARG. The work is linear in the length of the format.
#pragma once

#include <string_view>
#include <vector>

#include "comrt/types.h"
#include "formatted_io/format_token.h"

HRESULT TokenizePrintFormat(std::string_view format, std::vector<FormatToken>* tokens);
HRESULT TokenizeScanFormat(std::string_view format, std::vector<FormatToken>* tokens);
// A caller's number format in the C library's printf dialect: flags (also "#"), width, precision, the size
// letters "I32" and "l" on integers, "l" and "L" on reals, and the letters d i o u x X or f F e E g G a A.
// The tokens are print tokens (Literal, Integer, Real), so the print handlers run them.
HRESULT TokenizePrintfNumberFormat(std::string_view format, std::vector<FormatToken>* tokens);
