// One error slot: a status and its text, kept until replaced, cleared or handed over.
#pragma once

#include <string>

#include "quvelle/vi_types.h"

namespace ivic_shared {

class ErrorSlot {
 public:
  // A null text is stored as the empty text. May throw std::bad_alloc; the slot is then unchanged.
  void Set(ViStatus code, ViConstString text);
  void Clear();
  // Fills errorCode and description under the rules of IviSession_GetError and returns its status. A call
  // with room for the text hands the error over and clears the slot; one that only asks for the size (no
  // buffer, or no room) keeps it, so that the caller can ask again with a buffer of that size.
  ViStatus Take(ViInt32 bufferSize, ViStatus* errorCode, ViChar* description);

 private:
  ViStatus code_ = VI_SUCCESS;
  std::string text_;
};

}  // namespace ivic_shared
