#include "comrt/exception.h"

#include <new>

HRESULT HResultFromCurrentException() noexcept {
  try {
    throw;
  } catch (const CAtlException& e) {
    return e.m_hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}
