/*
 * Passes when the C round trip reports VI_SUCCESS for all its steps.
 */
#include <gtest/gtest.h>

#include "from_c.h"
#include "support/printers.h"

TEST(FromC, ASessionRoundTripWorks) {
  EXPECT_HR(VI_SUCCESS, RoundTripFromC());
}
