#include "formatted_io/c_locale.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

CCLocaleScope::CCLocaleScope() : m_previous(CLocale() ? uselocale(CLocale()) : nullptr) {}

CCLocaleScope::~CCLocaleScope() {
  if (m_previous) uselocale(static_cast<locale_t>(m_previous));
}

double StrtodInCLocale(std::string_view text, size_t* used) {
  const std::string copy(text);
  char* end = nullptr;
  const double value = CLocale() ? strtod_l(copy.c_str(), &end, CLocale()) : std::strtod(copy.c_str(), &end);
  *used = static_cast<size_t>(end - copy.c_str());
  return value;
}
