/*
 * Keeps one shared "C" locale object and swaps it in per thread with uselocale, restoring on
 * destruction.
 */
#include "core/c_locale_scope.h"

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

CCLocaleScope::CCLocaleScope() : m_previous(CLocale() ? uselocale(CLocale()) : nullptr) {}

CCLocaleScope::~CCLocaleScope() {
  if (m_previous) uselocale(m_previous);
}
