/*
 * Finds the table row of a class name by linear scan and words the not-implemented text from it.
 */
#include "ivic/class_counterparts.h"

#include <algorithm>
#include <iterator>

namespace ivic {

const ClassCounterpart* FindClassCounterpart(std::string_view name) {
  const auto row = std::find_if(std::begin(kClassCounterparts), std::end(kClassCounterparts),
                                [&](const ClassCounterpart& candidate) { return candidate.name == name; });
  // The row lies in a constant table of static storage, so the pointer stays valid and nobody
  // frees it.
  return row == std::end(kClassCounterparts) ? nullptr : row;
}

std::string NotImplementedText(const ClassCounterpart& row) {
  std::string text(row.name);
  if (row.counterpart.empty())
    return text.append(" is not implemented by this driver, and no function or attribute of its own does the job.");
  return text.append(" is not implemented by this driver: use ").append(row.counterpart).append(".");
}

}  // namespace ivic
