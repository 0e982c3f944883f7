/*
 * Keeps number text independent of the host's locale through one shared "C" locale object, made
 * once and never freed.
 */
#include "base/c_locale.h"

#include <cstdlib>

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

CCLocaleScope::CCLocaleScope() : m_previous(CLocale() ? uselocale(CLocale()) : nullptr) {}

CCLocaleScope::~CCLocaleScope() {
  // A null m_previous means nothing was switched, so there is nothing to restore.
  if (m_previous) uselocale(m_previous);
}

double StrtodInCLocale(std::string_view text, size_t* used) {
  const std::string copy(text);
  char* end = nullptr;
  const double value = CLocale() ? strtod_l(copy.c_str(), &end, CLocale()) : std::strtod(copy.c_str(), &end);
  *used = static_cast<size_t>(end - copy.c_str());
  return value;
}
