/*
 * Takes arguments that may arrive in more than one kind, moving the position on only after
 * success.
 */
#include "formatted_io/format_arg.h"

#include <cstring>

HRESULT FormatArgs::TakeInt64(int64_t* value) {
  int32_t narrow = 0;
  // A failed Take consumes nothing, so the same argument can be tried again as an int64_t.
  if (SUCCEEDED(Take(&narrow))) {
    *value = narrow;
    return S_OK;
  }
  return Take(value);
}

HRESULT FormatArgs::TakeText(std::string_view* text) {
  if (m_next >= m_args.size()) return E_INVALIDARG;
  const FormatArg::Value& held = m_args[m_next].value();
  if (const auto* view = std::get_if<std::string_view>(&held)) {
    *text = *view;
  } else if (const auto* cString = std::get_if<const char*>(&held); cString && *cString) {
    *text = *cString;
  } else if (const auto* buffer = std::get_if<std::span<char>>(&held); buffer && buffer->data()) {
    *text = std::string_view(buffer->data(), strnlen(buffer->data(), buffer->size()));
  } else {
    return E_INVALIDARG;
  }
  // A null or unsuitable argument returned above and stays next.
  ++m_next;
  return S_OK;
}
