#include "ivic_shared/error_slot.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "ivic_shared/ivi_session.h"

namespace ivic_shared {

void ErrorSlot::Set(ViStatus code, ViConstString text) {
  text_.assign(text != nullptr ? text : "");
  code_ = code;
}

void ErrorSlot::Clear() {
  code_ = VI_SUCCESS;
  text_.clear();
}

ViStatus ErrorSlot::Take(ViInt32 bufferSize, ViStatus* errorCode, ViChar* description) {
  if (errorCode == nullptr) return IVI_SESSION_ERROR_NULL_POINTER;
  *errorCode = code_;
  // A text too long for a positive status still reports a size no buffer of ViInt32 size can hold.
  constexpr std::size_t kLargestSize = std::numeric_limits<ViInt32>::max();
  const auto needed = static_cast<ViStatus>(std::min(text_.size(), kLargestSize - 1) + 1);
  if (bufferSize <= 0 || description == nullptr)
    return needed;
  const std::size_t copied = std::min(text_.size(), static_cast<std::size_t>(bufferSize) - 1);
  std::memcpy(description, text_.data(), copied);
  description[copied] = '\0';
  const bool whole = copied == text_.size();
  Clear();
  return whole ? VI_SUCCESS : needed;
}

}  // namespace ivic_shared
