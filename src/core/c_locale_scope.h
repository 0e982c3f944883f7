// The "C" locale for number texts, whatever locale the host program set: "0.1" never becomes "0,1".
#pragma once

#include <locale.h>

// The process's "C" locale object, made on first use; null when it cannot be made.
locale_t CLocale();

// Switches the calling thread to the "C" locale for its lifetime (a missing locale object changes nothing).
class CCLocaleScope {
 public:
  CCLocaleScope();
  ~CCLocaleScope();
  CCLocaleScope(const CCLocaleScope&) = delete;
  CCLocaleScope& operator=(const CCLocaleScope&) = delete;

 private:
  locale_t m_previous;
};
