/*
 * Converts through a NUL-terminated copy, since a view may lack the terminator strtod_l needs;
 * *used counts bytes.
 */
#include "formatted_io/c_locale.h"

#include <cstdlib>

double StrtodInCLocale(std::string_view text, size_t* used) {
  const std::string copy(text);
  char* end = nullptr;
  const double value = CLocale() ? strtod_l(copy.c_str(), &end, CLocale()) : std::strtod(copy.c_str(), &end);
  *used = static_cast<size_t>(end - copy.c_str());
  return value;
}
