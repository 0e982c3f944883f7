/*
 * Holds one constant table of the measurement functions: how commands and replies name each, its
 * limits and its default reading. InfoOf uses the enum value as the index of the row, which is
 * right only while the rows follow the order of MeterFunction, so that order is checked during
 * compilation. MeterModel builds its CONF and MEAS commands and its list of readings from the same
 * rows.
 */
#include "meter_emulator/meter_function.h"

#include <array>

namespace quvelle::emulator {

namespace {

using F = MeterFunction;

// clang-format off
constexpr std::array<MeterFunctionInfo, 14> kFunctions{{
    // function            pattern                  word        range  resolution  max range  reading
    {F::Diode,             "DIODe",                 "DIOD",     0,     0,          0,         0.62},
    {F::DCVoltage,         "VOLTage[:DC]",          "VOLT",     10,    3e-6,       1000,      3.3},
    {F::ACVoltage,         "VOLTage:AC",            "VOLT:AC",  10,    1e-5,       750,       230.0},
    {F::DCCurrent,         "CURRent[:DC]",          "CURR",     1,     1e-6,       10,        0.015},
    {F::ACCurrent,         "CURRent:AC",            "CURR:AC",  1,     1e-5,       10,        0.025},
    {F::Resistance,        "RESistance",            "RES",      1e3,   1e-3,       1e9,       1500.0},
    {F::Continuity,        "CONTinuity",            "CONT",     0,     0,          0,         0.2},
    {F::DCVoltageRatio,    "VOLTage[:DC]:RATio",    "VOLT:RAT", 10,    3e-6,       1000,      0.5},
    {F::FResistance,       "FRESistance",           "FRES",     1e3,   1e-3,       1e9,       99.95},
    {F::Frequency,         "FREQuency",             "FREQ",     1e3,   1e-2,       1e6,       50.0},
    {F::Period,            "PERiod",                "PER",      1,     1e-6,       10,        0.02},
    {F::Temperature,       "TEMPerature",           "TEMP",     0,     0,          0,         24.0},
    {F::TCouple,           "TCOuple",               "TCO",      0,     0,          0,         23.5},
    {F::Capacitance,       "CAPacitance",           "CAP",      1e-6,  1e-10,      1,         4.7e-7},
}};
// clang-format on

constexpr bool RowsFollowEnumOrder() {
  // A missing row is noticed too: the array would end in a zeroed entry, whose function is 0
  // (Diode) where 13 is expected.
  for (size_t i = 0; i < kFunctions.size(); ++i) {
    if (static_cast<size_t>(kFunctions[i].function) != i) return false;
  }
  return true;
}
static_assert(RowsFollowEnumOrder());

}  // namespace

std::span<const MeterFunctionInfo> MeterFunctions() { return kFunctions; }

// DCCurrent is 3 and gives row 3; a number above 13 makes at throw std::out_of_range.
const MeterFunctionInfo& InfoOf(MeterFunction function) { return kFunctions.at(static_cast<size_t>(function)); }

}  // namespace quvelle::emulator
