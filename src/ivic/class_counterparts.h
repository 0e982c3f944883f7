// The C functions and attributes of the IVI DMM class, which the driver does not implement, and what does
// the job of each instead. A call that ends in the not-implemented status records a text that says so.
#pragma once

#include <string>
#include <string_view>

namespace ivic {

struct ClassCounterpart {
  std::string_view name;         // "Quvelle_Read", "IVIDMM_ATTR_RANGE"
  std::string_view counterpart;  // the driver's own function or attribute; empty: none
};

inline constexpr ClassCounterpart kClassCounterparts[] = {
#define QUVELLE_CLASS_COUNTERPART(Name, counterpart) {#Name, counterpart},
#include "ivic/class_counterparts.def"
};

// Whether a function or attribute name is of the IVI DMM class: it has a row.
constexpr bool HasClassCounterpart(std::string_view name) {
  for (const ClassCounterpart& row : kClassCounterparts)
    if (row.name == name) return true;
  return false;
}

// The row of a function or attribute name; null for a name that is not of the IVI DMM class.
const ClassCounterpart* FindClassCounterpart(std::string_view name);

// The rows whose names start with prefix: "Quvelle_" the functions, "IVIDMM_ATTR_" the attributes.
constexpr int CountClassCounterparts(std::string_view prefix) {
  int count = 0;
  for (const ClassCounterpart& row : kClassCounterparts) count += row.name.starts_with(prefix);
  return count;
}

// "Quvelle_Read is not implemented by this driver: use Quvelle_MeasurementRead.", or the text that no
// function or attribute of the driver's own does the job.
std::string NotImplementedText(const ClassCounterpart& row);

}  // namespace ivic
