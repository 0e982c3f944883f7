// Printers that make failure messages read well. An HRESULT is an int32_t, which gtest prints as a negative
// decimal: a comparison of statuses goes through the Status wrapper (EXPECT_HR wraps both sides) and reads
// "0x80004005". Interface and class ids read "{8-4-4-4-12}". A case of a parameterized table reads as its
// label or its name, not as the bytes of the struct; gtest looks for PrintTo beside the case type, so a
// test file brings that one into the case's namespace:
//
//   using support::PrintTo;
#pragma once

#include <ostream>

#include "comrt/guid.h"
#include "comrt/types.h"

struct Status {
  HRESULT value;
  bool operator==(const Status&) const = default;
};
void PrintTo(const Status& status, std::ostream* os);

// Either side may be a code written in hexadecimal (an unsigned literal).
#define EXPECT_HR(expected, actual) EXPECT_EQ(Status(expected), Status(actual))
#define ASSERT_HR(expected, actual) ASSERT_EQ(Status(expected), Status(actual))

void PrintTo(const GUID& guid, std::ostream* os);

namespace support {

template <class Case>
concept LabelledCase = requires(const Case& c, std::ostream& os) { os << c.label; };
template <class Case>
concept NamedCase = requires(const Case& c, std::ostream& os) { os << c.name; };

// More constrained than gtest's own PrintTo template, so it is the one chosen.
template <class Case>
  requires LabelledCase<Case> || NamedCase<Case>
void PrintTo(const Case& c, std::ostream* os) {
  if constexpr (LabelledCase<Case>)
    *os << c.label;
  else
    *os << c.name;
}

}  // namespace support
