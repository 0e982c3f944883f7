// The enumerations of the IVI DMM class interfaces. They cross every interface as 32-bit values, and the
// driver stores and returns them unchecked, so only their numbers matter here.
#pragma once

#include <cstdint>

enum IviDmmFunctionEnum : int32_t {
  IviDmmFunctionDCVolts = 1,
  IviDmmFunctionACVolts = 2,
  IviDmmFunctionDCCurrent = 3,
  IviDmmFunctionACCurrent = 4,
  IviDmmFunction2WireRes = 5,
  IviDmmFunction4WireRes = 101,
  IviDmmFunctionFrequency = 104,
  IviDmmFunctionPeriod = 105,
  IviDmmFunctionACPlusDCVolts = 106,
  IviDmmFunctionACPlusDCCurrent = 107,
  IviDmmFunctionTemperature = 108,
};

enum IviDmmAutoZeroEnum : int32_t {
  IviDmmAutoZeroOff = 0,
  IviDmmAutoZeroOn = 1,
  IviDmmAutoZeroOnce = 2,
};

enum IviDmmApertureTimeUnitsEnum : int32_t {
  IviDmmApertureTimeUnitsSeconds = 0,
  IviDmmApertureTimeUnitsPowerlineCycles = 1,
};

enum IviDmmTransducerTypeEnum : int32_t {
  IviDmmTransducerTypeThermocouple = 1,
  IviDmmTransducerTypeThermistor = 2,
  IviDmmTransducerType2WireRTD = 3,
  IviDmmTransducerType4WireRTD = 4,
};

enum IviDmmRefJunctionTypeEnum : int32_t {
  IviDmmRefJunctionTypeInternal = 1,
  IviDmmRefJunctionTypeFixed = 2,
};

enum IviDmmThermocoupleTypeEnum : int32_t {
  IviDmmThermocoupleTypeB = 1, IviDmmThermocoupleTypeC = 2, IviDmmThermocoupleTypeD = 3,
  IviDmmThermocoupleTypeE = 4, IviDmmThermocoupleTypeG = 5, IviDmmThermocoupleTypeJ = 6,
  IviDmmThermocoupleTypeK = 7, IviDmmThermocoupleTypeN = 8, IviDmmThermocoupleTypeR = 9,
  IviDmmThermocoupleTypeS = 10, IviDmmThermocoupleTypeT = 11, IviDmmThermocoupleTypeU = 12,
  IviDmmThermocoupleTypeV = 13,
};

enum IviDmmTriggerSlopeEnum : int32_t {
  IviDmmTriggerSlopePositive = 0,
  IviDmmTriggerSlopeNegative = 1,
};

enum IviDmmTriggerSourceEnum : int32_t {
  IviDmmTriggerSourceImmediate = 0,
  IviDmmTriggerSourceExternal = 2,
  IviDmmTriggerSourceSwTrigFunc = 3,
  IviDmmTriggerSourceTTL0 = 111,  // TTL0 to TTL7: 111 to 118
  IviDmmTriggerSourceECL0 = 119,
  IviDmmTriggerSourceECL1 = 120,
  IviDmmTriggerSourcePXIStar = 131,
  IviDmmTriggerSourceRTSI0 = 140,  // RTSI0 to RTSI6: 140 to 146
};

enum IviDmmSampleTriggerEnum : int32_t {
  IviDmmSampleTriggerImmediate = 0,
  IviDmmSampleTriggerExternal = 2,
  IviDmmSampleTriggerSwTrigFunc = 3,
  IviDmmSampleTriggerInterval = 10,
  IviDmmSampleTriggerTTL0 = 111,  // TTL0 to TTL7: 111 to 118
  IviDmmSampleTriggerECL0 = 119,
  IviDmmSampleTriggerECL1 = 120,
  IviDmmSampleTriggerPXIStar = 131,
  IviDmmSampleTriggerRTSI0 = 140,  // RTSI0 to RTSI6: 140 to 146
};

enum IviDmmMeasCompleteDestEnum : int32_t {
  IviDmmMeasCompleteDestNone = -1,
  IviDmmMeasCompleteDestExternal = 2,
  IviDmmMeasCompleteDestTTL0 = 111,  // TTL0 to TTL7: 111 to 118
  IviDmmMeasCompleteDestECL0 = 119,
  IviDmmMeasCompleteDestECL1 = 120,
  IviDmmMeasCompleteDestPXIStar = 131,
  IviDmmMeasCompleteDestRTSI0 = 140,  // RTSI0 to RTSI6: 140 to 146
};
