// Enumeration values <-> instrument words for the formatted I/O engine, per running method and model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "comrt/types.h"

class IEnumFormatter {
 public:
  virtual HRESULT FormatEnum(std::string_view enumName, int32_t nVal, std::string* text) = 0;
  // value has the enumeration's width: 16 bits for "VARIANT_BOOL", 32 bits otherwise.
  virtual HRESULT ParseEnum(std::string_view enumName, std::string_view text, void* value) = 0;
  virtual LONG GetMaxEnumTextLength(std::string_view enumName) = 0;

 protected:
  ~IEnumFormatter() = default;
};
