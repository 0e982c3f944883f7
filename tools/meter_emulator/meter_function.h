// The meter's measurement functions and what it knows about each.
#pragma once

#include <span>

namespace quvelle::emulator {

// The driver's function numbers 0 to 12, then capacitance, which the driver configures and measures
// but cannot name.
enum class MeterFunction {
  Diode,
  DCVoltage,
  ACVoltage,
  DCCurrent,
  ACCurrent,
  Resistance,
  Continuity,
  DCVoltageRatio,
  FResistance,
  Frequency,
  Period,
  Temperature,
  TCouple,
  Capacitance,
};

struct MeterFunctionInfo {
  MeterFunction function;
  const char* pattern;  // header nodes after "CONF:" and "MEAS:", also the words "FUNC" takes
  const char* word;     // how "FUNC?" and "CONF?" name it
  double defaultRange;  // 0: the function takes no range and resolution
  double defaultResolution;
  double maxRange;  // a range above it, or a resolution above the range, is out of range
  double defaultReading;
};

// One row per function, in the order of MeterFunction.
std::span<const MeterFunctionInfo> MeterFunctions();
const MeterFunctionInfo& InfoOf(MeterFunction function);

}  // namespace quvelle::emulator
