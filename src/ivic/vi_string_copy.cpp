/*
 * Copies a text into a caller's buffer and reports a cut by returning the size needed: "abcd" into
 * 3 bytes stores "ab" and a zero and returns 5.
 */
#include "ivic/vi_string_copy.h"

#include <algorithm>
#include <cstring>
#include <limits>

ViStatus CopyToViString(std::string_view text, ViInt32 bufferSize, ViChar* buffer) {
  if (text.size() >= static_cast<size_t>(std::numeric_limits<ViStatus>::max())) return VI_ERROR;
  const auto needed = static_cast<ViStatus>(text.size() + 1);
  if (!buffer || bufferSize == 0) return needed;
  const size_t copied = bufferSize < 0 ? text.size() : std::min(text.size(), static_cast<size_t>(bufferSize) - 1);
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  return copied == text.size() ? VI_SUCCESS : needed;
}
