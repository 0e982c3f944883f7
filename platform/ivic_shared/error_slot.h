// One error slot: a status and its text, kept until replaced or cleared.
#pragma once

#include <string>

#include "quvelle/vi_types.h"

namespace ivic_shared {

class ErrorSlot {
 public:
  // A null text is stored as the empty text. May throw std::bad_alloc; the slot is then unchanged.
  void Set(ViStatus code, ViConstString text);
  void Clear();
  // Fills errorCode and description under the rules of IviSession_GetError and returns its status.
  ViStatus Read(ViInt32 bufferSize, ViStatus* errorCode, ViChar* description) const;

 private:
  ViStatus code_ = VI_SUCCESS;
  std::string text_;
};

}  // namespace ivic_shared
