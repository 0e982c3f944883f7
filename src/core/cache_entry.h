// Attribute-cache entries: a typed value with a valid flag.
#pragma once

#include "comrt/types.h"

class CCacheEntryBase {
 public:
  virtual ~CCacheEntryBase() = default;
  // Returns the validity the entry had; the value stays in place.
  virtual bool Invalidate() {
    const bool was = m_bValid;
    m_bValid = false;
    return was;
  }
  virtual void Validate() { m_bValid = true; }
  virtual bool IsValid() const { return m_bValid; }

  bool m_bValid = false;
};

template <class T>
struct CacheEntryTraits {
  T m_value{};
};

template <class T>
class CCacheEntry : public CCacheEntryBase, public CacheEntryTraits<T> {
 public:
  // False (and nothing written) while the entry holds no valid value.
  bool GetValue(T* out) const {
    if (!m_bValid) return false;
    *out = this->m_value;
    return true;
  }
  void SetValue(T value) {
    this->m_value = value;
    Validate();
  }
};
