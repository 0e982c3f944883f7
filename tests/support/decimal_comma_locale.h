// A host program that writes "0,5": de_DE.UTF-8 as both the global locale (setlocale) and the calling
// thread's own (uselocale) for the object's lifetime. Shared by the suites that check number texts.
//
//   DecimalCommaLocale locale;
//   if (!locale) GTEST_SKIP() << DecimalCommaLocale::kMissing;
#pragma once

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <string>
#include <utility>

class DecimalCommaLocale {
 public:
  static constexpr const char* kName = "de_DE.UTF-8";
  static constexpr const char* kMissing = "the locale de_DE.UTF-8 is not installed (scripts/setup generates it)";

  DecimalCommaLocale() : m_locale(newlocale(LC_ALL_MASK, kName, locale_t{})) {
    if (!m_locale) return;
    if (std::strcmp(nl_langinfo_l(RADIXCHAR, m_locale), ",") != 0) {
      freelocale(std::exchange(m_locale, locale_t{}));
      return;
    }
    const char* global = std::setlocale(LC_ALL, nullptr);
    m_savedGlobal = global ? global : "C";
    std::setlocale(LC_ALL, kName);
    m_savedThread = uselocale(m_locale);
  }

  ~DecimalCommaLocale() {
    if (!m_locale) return;
    uselocale(m_savedThread);
    std::setlocale(LC_ALL, m_savedGlobal.c_str());
    freelocale(m_locale);
  }

  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

  explicit operator bool() const { return m_locale != locale_t{}; }

 private:
  locale_t m_locale;
  locale_t m_savedThread{};
  std::string m_savedGlobal;
};
