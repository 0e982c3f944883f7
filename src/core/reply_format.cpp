/*
 * Rewrites a "%d" or "%ld" token in place as "%lf"; width and suppression are untouched, and "%hd"
 * stays an integer.
 */
#include "core/reply_format.h"

void ReadIntegerAsReal(FormatToken* token) {
  FormatDirective& d = token->directive;
  const bool decimalLong = token->kind == static_cast<int32_t>(ScanTokenKind::Integer) && d.radix == 0 &&
                           (d.size == 0 || d.size == 'l') && d.conversion == 'd';
  if (!decimalLong) return;
  token->kind = static_cast<int32_t>(ScanTokenKind::Real);
  d.size = 'l';
  d.conversion = 'f';
}
