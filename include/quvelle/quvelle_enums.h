// The enumerations of the QuvelleLib type library.
#pragma once

#include <cstdint>

enum QuvelleFunctionEnum : int32_t {
  QuvelleFunctionDiode = 0,
  QuvelleFunctionDCVoltage = 1,
  QuvelleFunctionACVoltage = 2,
  QuvelleFunctionDCCurrent = 3,
  QuvelleFunctionACCurrent = 4,
  QuvelleFunctionResistance = 5,
  QuvelleFunctionContinuity = 6,
  QuvelleFunctionDCVoltageRatio = 7,
  QuvelleFunctionFResistance = 8,
  QuvelleFunctionFrequency = 9,
  QuvelleFunctionPeriod = 10,
  QuvelleFunctionTemperture = 11,
  QuvelleFunctionTCouple = 12,
};

enum QuvelleTriggerSourceEnum : int32_t {
  QuvelleTriggerSourceBus = 0,
  QuvelleTriggerSourceImmediate = 1,
  QuvelleTriggerSourceExternal = 2,
};

// The status codes of messages 42 to 44; the message table checks them against its rows when it is built.
enum QuvelleErrorCodesEnum : int32_t {
  E_QUVELLE_IO_GENERAL = static_cast<int32_t>(0x80044214u),
  E_QUVELLE_IO_TIMEOUT = static_cast<int32_t>(0x80044215u),
  E_QUVELLE_MODEL_NOT_SUPPORTED = static_cast<int32_t>(0x80044216u),
};
