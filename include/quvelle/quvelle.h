/* The Quvelle multimeter driver's C interface: the 108 functions, their status codes, the attribute ids
 * and the enumeration values. Link with -lquvelle. Every function returns a ViStatus: 0 for success, a
 * positive warning (or, for a function that copies a text, the buffer size the whole text needs), or a
 * negative error whose text Quvelle_GetError gives. */
#ifndef QUVELLE_QUVELLE_H
#define QUVELLE_QUVELLE_H

#include "quvelle/vi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. */
#define VI_SUCCESS_TERM_CHAR ((ViStatus)0x3FFF0005u) /* a read ended at the termination character */
#define VI_SUCCESS_MAX_CNT ((ViStatus)0x3FFF0006u)  /* a read filled its buffer; the rest waits */
/* VISA's own errors come through as themselves, with the transport's text: a direct read or write that
 * ran out of time, and a connection the instrument or the network closed. A timeout of any other function
 * is QUVELLE_ERROR_IO_TIMEOUT. */
#define VI_ERROR_TMO ((ViStatus)0xBFFF0015u)
#define VI_ERROR_CONN_LOST ((ViStatus)0xBFFF00A6u)

#define QUVELLE_ERROR_IO_GENERAL ((ViStatus)0xBFFA4214u)
#define QUVELLE_ERROR_IO_TIMEOUT ((ViStatus)0xBFFA4215u)
#define QUVELLE_ERROR_MODEL_NOT_SUPPORTED ((ViStatus)0xBFFA4216u)
#define IVI_ERROR_CANNOT_RECOVER ((ViStatus)0xBFFA0000u)
#define IVI_ERROR_INSTRUMENT_STATUS ((ViStatus)0xBFFA0001u)
#define IVI_ERROR_CANNOT_OPEN_FILE ((ViStatus)0xBFFA0002u)
#define IVI_ERROR_READING_FILE ((ViStatus)0xBFFA0003u)
#define IVI_ERROR_WRITING_FILE ((ViStatus)0xBFFA0004u)
#define IVI_ERROR_INVALID_PATHNAME ((ViStatus)0xBFFA000Bu)
#define IVI_ERROR_INVALID_ATTRIBUTE ((ViStatus)0xBFFA000Cu)
#define IVI_ERROR_ATTR_NOT_WRITABLE ((ViStatus)0xBFFA000Du)
#define IVI_ERROR_ATTR_NOT_READABLE ((ViStatus)0xBFFA000Eu)
#define IVI_ERROR_INVALID_VALUE ((ViStatus)0xBFFA0010u)
#define IVI_ERROR_FUNCTION_NOT_SUPPORTED ((ViStatus)0xBFFA0011u)
#define IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED ((ViStatus)0xBFFA0012u)
#define IVI_ERROR_VALUE_NOT_SUPPORTED ((ViStatus)0xBFFA0013u)
#define IVI_ERROR_TYPES_DO_NOT_MATCH ((ViStatus)0xBFFA0015u)
#define IVI_ERROR_NOT_INITIALIZED ((ViStatus)0xBFFA001Du)
#define IVI_ERROR_UNKNOWN_CHANNEL_NAME ((ViStatus)0xBFFA0020u)
#define IVI_ERROR_TOO_MANY_OPEN_FILES ((ViStatus)0xBFFA0023u)
#define IVI_ERROR_CHANNEL_NAME_REQUIRED ((ViStatus)0xBFFA0044u)
#define IVI_ERROR_MISSING_OPTION_NAME ((ViStatus)0xBFFA0049u)
#define IVI_ERROR_MISSING_OPTION_VALUE ((ViStatus)0xBFFA004Au)
#define IVI_ERROR_BAD_OPTION_NAME ((ViStatus)0xBFFA004Bu)
#define IVI_ERROR_BAD_OPTION_VALUE ((ViStatus)0xBFFA004Cu)
#define IVI_ERROR_OUT_OF_MEMORY ((ViStatus)0xBFFA0056u)
#define IVI_ERROR_OPERATION_PENDING ((ViStatus)0xBFFA0057u)
#define IVI_ERROR_NULL_POINTER ((ViStatus)0xBFFA0058u)
#define IVI_ERROR_UNEXPECTED_RESPONSE ((ViStatus)0xBFFA0059u)
#define IVI_ERROR_FILE_NOT_FOUND ((ViStatus)0xBFFA005Bu)
#define IVI_ERROR_INVALID_FILE_FORMAT ((ViStatus)0xBFFA005Cu)
#define IVI_ERROR_STATUS_NOT_AVAILABLE ((ViStatus)0xBFFA005Du)
#define IVI_ERROR_ID_QUERY_FAILED ((ViStatus)0xBFFA005Eu)
#define IVI_ERROR_RESET_FAILED ((ViStatus)0xBFFA005Fu)
#define IVI_ERROR_RESOURCE_UNKNOWN ((ViStatus)0xBFFA0060u)
#define IVI_ERROR_ALREADY_INITIALIZED ((ViStatus)0xBFFA0061u)
#define IVI_ERROR_CANNOT_CHANGE_SIMULATION_STATE ((ViStatus)0xBFFA0062u)
#define IVI_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR ((ViStatus)0xBFFA0063u)
#define IVI_ERROR_INVALID_RANGE_IN_SELECTOR ((ViStatus)0xBFFA0064u)
#define IVI_ERROR_UNKNOWN_NAME_IN_SELECTOR ((ViStatus)0xBFFA0065u)
#define IVI_ERROR_BADLY_FORMED_SELECTOR ((ViStatus)0xBFFA0066u)
#define IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER ((ViStatus)0xBFFA0067u)
#define IVI_ERROR_INVALID_SESSION_HANDLE ((ViStatus)0xBFFA1190u)
#define IVIDMM_ERROR_MAX_TIME_EXCEEDED ((ViStatus)0xBFFA2003u)
#define IVIDMM_ERROR_TRIGGER_NOT_SOFTWARE ((ViStatus)0xBFFA2001u)
#define IVI_WARN_NSUP_ID_QUERY ((ViStatus)0x3FFA0065)
#define IVI_WARN_NSUP_RESET ((ViStatus)0x3FFA0066)
#define IVI_WARN_NSUP_SELF_TEST ((ViStatus)0x3FFA0067)
#define IVI_WARN_NSUP_ERROR_QUERY ((ViStatus)0x3FFA0068)
#define IVI_WARN_NSUP_REV_QUERY ((ViStatus)0x3FFA0069)
#define IVIDMM_WARN_OVER_RANGE ((ViStatus)0x3FFA2001)

/* Attribute ids: the value type and access of each are those of its Quvelle_GetAttribute and
 * Quvelle_SetAttribute functions. */
#define IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION ((ViAttr)1050514)          /* ViString, read-only */
#define IVI_ATTR_SPECIFIC_DRIVER_PREFIX ((ViAttr)1050302)               /* ViString, read-only */
#define IVI_ATTR_SPECIFIC_DRIVER_VENDOR ((ViAttr)1050513)               /* ViString, read-only */
#define IVI_ATTR_SPECIFIC_DRIVER_REVISION ((ViAttr)1050551)             /* ViString, read-only */
#define IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION ((ViAttr)1050515) /* ViInt32, read-only */
#define IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION ((ViAttr)1050516) /* ViInt32, read-only */
#define IVI_ATTR_RANGE_CHECK ((ViAttr)1050002)                          /* ViBoolean */
#define IVI_ATTR_QUERY_INSTRUMENT_STATUS ((ViAttr)1050003)              /* ViBoolean */
#define IVI_ATTR_CACHE ((ViAttr)1050004)                                /* ViBoolean */
#define IVI_ATTR_SIMULATE ((ViAttr)1050005)                             /* ViBoolean */
#define IVI_ATTR_RECORD_COERCIONS ((ViAttr)1050006)                     /* ViBoolean */
#define IVI_ATTR_INTERCHANGE_CHECK ((ViAttr)1050021)                    /* ViBoolean */
#define IVI_ATTR_LOGICAL_NAME ((ViAttr)1050305)                         /* ViString, read-only */
#define IVI_ATTR_IO_RESOURCE_DESCRIPTOR ((ViAttr)1050304)               /* ViString, read-only */
#define IVI_ATTR_DRIVER_SETUP ((ViAttr)1050007)                         /* ViString, read-only */
#define IVI_ATTR_GROUP_CAPABILITIES ((ViAttr)1050401)                   /* ViString, read-only */
#define IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS ((ViAttr)1050327)          /* ViString, read-only */
#define IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION ((ViAttr)1050510)         /* ViString, read-only */
#define IVI_ATTR_INSTRUMENT_MANUFACTURER ((ViAttr)1050511)              /* ViString, read-only */
#define IVI_ATTR_INSTRUMENT_MODEL ((ViAttr)1050512)                     /* ViString, read-only */
#define IVIDMM_ATTR_FUNCTION ((ViAttr)1250001)                          /* ViInt32 */
#define IVIDMM_ATTR_RANGE ((ViAttr)1250002)                             /* ViReal64 */
#define IVIDMM_ATTR_RESOLUTION_ABSOLUTE ((ViAttr)1250008)               /* ViReal64 */
#define IVIDMM_ATTR_AC_MAX_FREQ ((ViAttr)1250007)                       /* ViReal64 */
#define IVIDMM_ATTR_AC_MIN_FREQ ((ViAttr)1250006)                       /* ViReal64 */
#define IVIDMM_ATTR_AUTO_RANGE_VALUE ((ViAttr)1250331)                  /* ViReal64, read-only */
#define IVIDMM_ATTR_APERTURE_TIME ((ViAttr)1250321)                     /* ViReal64, read-only */
#define IVIDMM_ATTR_APERTURE_TIME_UNITS ((ViAttr)1250322)               /* ViInt32, read-only */
#define IVIDMM_ATTR_AUTO_ZERO ((ViAttr)1250332)                         /* ViInt32 */
#define IVIDMM_ATTR_POWERLINE_FREQ ((ViAttr)1250333)                    /* ViReal64 */
#define IVIDMM_ATTR_FREQ_VOLTAGE_RANGE ((ViAttr)1250101)                /* ViReal64 */
#define IVIDMM_ATTR_TRIGGER_COUNT ((ViAttr)1250304)                     /* ViInt32 */
#define IVIDMM_ATTR_MEAS_COMPLETE_DEST ((ViAttr)1250305)                /* ViInt32 */
#define IVIDMM_ATTR_SAMPLE_COUNT ((ViAttr)1250301)                      /* ViInt32 */
#define IVIDMM_ATTR_SAMPLE_INTERVAL ((ViAttr)1250303)                   /* ViReal64 */
#define IVIDMM_ATTR_SAMPLE_TRIGGER ((ViAttr)1250302)                    /* ViInt32 */
#define IVIDMM_ATTR_TEMP_TRANSDUCER_TYPE ((ViAttr)1250201)              /* ViInt32 */
#define IVIDMM_ATTR_TEMP_RTD_ALPHA ((ViAttr)1250241)                    /* ViReal64 */
#define IVIDMM_ATTR_TEMP_RTD_RES ((ViAttr)1250242)                      /* ViReal64 */
#define IVIDMM_ATTR_TEMP_THERMISTOR_RES ((ViAttr)1250251)               /* ViReal64 */
#define IVIDMM_ATTR_TEMP_TC_FIXED_REF_JUNC ((ViAttr)1250233)            /* ViReal64 */
#define IVIDMM_ATTR_TEMP_TC_REF_JUNC_TYPE ((ViAttr)1250232)             /* ViInt32 */
#define IVIDMM_ATTR_TEMP_TC_TYPE ((ViAttr)1250231)                      /* ViInt32 */
#define IVIDMM_ATTR_TRIGGER_DELAY ((ViAttr)1250005)                     /* ViReal64 */
#define IVIDMM_ATTR_TRIGGER_SLOPE ((ViAttr)1250334)                     /* ViInt32 */
#define IVIDMM_ATTR_TRIGGER_SOURCE ((ViAttr)1250004)                    /* ViInt32 */
#define QUVELLE_ATTR_SYSTEM_IO_TIMEOUT ((ViAttr)1150001)                /* ViInt32 */
#define QUVELLE_ATTR_FUNCTION ((ViAttr)1150002)                         /* ViInt32 */
#define QUVELLE_ATTR_FUNCTION2 ((ViAttr)1150003)                        /* ViInt32 */
#define QUVELLE_ATTR_TRIGGER_COUNT ((ViAttr)1150004)                    /* ViInt32 */
#define QUVELLE_ATTR_TRIGGER_DELAY ((ViAttr)1150005)                    /* ViReal64 */
#define QUVELLE_ATTR_TRIGGER_DELAY_AUTO ((ViAttr)1150006)               /* ViBoolean */
#define QUVELLE_ATTR_TRIGGER_SAMPLE_COUNT ((ViAttr)1150007)             /* ViInt32 */
#define QUVELLE_ATTR_TRIGGER_SOURCE ((ViAttr)1150008)                   /* ViInt32 */

/* QUVELLE_ATTR_FUNCTION, QUVELLE_ATTR_FUNCTION2 and Quvelle_GetConfiguration's Function. */
#define QUVELLE_VAL_FUNCTION_DIODE 0
#define QUVELLE_VAL_FUNCTION_DC_VOLTAGE 1
#define QUVELLE_VAL_FUNCTION_AC_VOLTAGE 2
#define QUVELLE_VAL_FUNCTION_DC_CURRENT 3
#define QUVELLE_VAL_FUNCTION_AC_CURRENT 4
#define QUVELLE_VAL_FUNCTION_RESISTANCE 5
#define QUVELLE_VAL_FUNCTION_CONTINUITY 6
#define QUVELLE_VAL_FUNCTION_DC_VOLTAGE_RATIO 7
#define QUVELLE_VAL_FUNCTION_FRESISTANCE 8
#define QUVELLE_VAL_FUNCTION_FREQUENCY 9
#define QUVELLE_VAL_FUNCTION_PERIOD 10
#define QUVELLE_VAL_FUNCTION_TEMPERTURE 11
#define QUVELLE_VAL_FUNCTION_TCOUPLE 12

/* QUVELLE_ATTR_TRIGGER_SOURCE. */
#define QUVELLE_VAL_TRIGGER_SOURCE_BUS 0
#define QUVELLE_VAL_TRIGGER_SOURCE_IMMEDIATE 1
#define QUVELLE_VAL_TRIGGER_SOURCE_EXTERNAL 2

/* IVIDMM_ATTR_FUNCTION and Quvelle_ConfigureMeasurement's Function. */
#define IVIDMM_VAL_DC_VOLTS 1
#define IVIDMM_VAL_AC_VOLTS 2
#define IVIDMM_VAL_DC_CURRENT 3
#define IVIDMM_VAL_AC_CURRENT 4
#define IVIDMM_VAL_2_WIRE_RES 5
#define IVIDMM_VAL_4_WIRE_RES 101
#define IVIDMM_VAL_FREQ 104
#define IVIDMM_VAL_PERIOD 105
#define IVIDMM_VAL_AC_PLUS_DC_VOLTS 106
#define IVIDMM_VAL_AC_PLUS_DC_CURRENT 107
#define IVIDMM_VAL_TEMPERATURE 108

/* IVIDMM_ATTR_AUTO_ZERO. */
#define IVIDMM_VAL_AUTO_ZERO_OFF 0
#define IVIDMM_VAL_AUTO_ZERO_ON 1
#define IVIDMM_VAL_AUTO_ZERO_ONCE 2

/* IVIDMM_ATTR_APERTURE_TIME_UNITS. */
#define IVIDMM_VAL_SECONDS 0
#define IVIDMM_VAL_POWER_LINE_CYCLES 1

/* IVIDMM_ATTR_TEMP_TRANSDUCER_TYPE. */
#define IVIDMM_VAL_THERMOCOUPLE 1
#define IVIDMM_VAL_THERMISTOR 2
#define IVIDMM_VAL_2_WIRE_RTD 3
#define IVIDMM_VAL_4_WIRE_RTD 4

/* IVIDMM_ATTR_TEMP_TC_REF_JUNC_TYPE. */
#define IVIDMM_VAL_TEMP_REF_JUNC_INTERNAL 1
#define IVIDMM_VAL_TEMP_REF_JUNC_FIXED 2

/* IVIDMM_ATTR_TEMP_TC_TYPE. */
#define IVIDMM_VAL_TEMP_TC_B 1
#define IVIDMM_VAL_TEMP_TC_C 2
#define IVIDMM_VAL_TEMP_TC_D 3
#define IVIDMM_VAL_TEMP_TC_E 4
#define IVIDMM_VAL_TEMP_TC_G 5
#define IVIDMM_VAL_TEMP_TC_J 6
#define IVIDMM_VAL_TEMP_TC_K 7
#define IVIDMM_VAL_TEMP_TC_N 8
#define IVIDMM_VAL_TEMP_TC_R 9
#define IVIDMM_VAL_TEMP_TC_S 10
#define IVIDMM_VAL_TEMP_TC_T 11
#define IVIDMM_VAL_TEMP_TC_U 12
#define IVIDMM_VAL_TEMP_TC_V 13

/* IVIDMM_ATTR_TRIGGER_SLOPE. */
#define IVIDMM_VAL_POSITIVE 0
#define IVIDMM_VAL_NEGATIVE 1

/* IVIDMM_ATTR_TRIGGER_SOURCE, IVIDMM_ATTR_SAMPLE_TRIGGER and IVIDMM_ATTR_MEAS_COMPLETE_DEST share these
 * numbers; TTLn is IVIDMM_VAL_TTL0 + n (n to 7), RTSIn is IVIDMM_VAL_RTSI_0 + n (n to 6). */
#define IVIDMM_VAL_NONE (-1)
#define IVIDMM_VAL_IMMEDIATE 0
#define IVIDMM_VAL_EXTERNAL 2
#define IVIDMM_VAL_SOFTWARE_TRIG 3
#define IVIDMM_VAL_INTERVAL 10
#define IVIDMM_VAL_TTL0 111
#define IVIDMM_VAL_ECL0 119
#define IVIDMM_VAL_ECL1 120
#define IVIDMM_VAL_PXI_STAR 131
#define IVIDMM_VAL_RTSI_0 140

/* Sessions. IdQuery checks the meter's identity, Reset resets it; OptionString is as in
 * "Simulate=true, DriverSetup=Model:Q100". */
ViStatus Quvelle_init(ViConstRsrc ResourceName, ViBoolean IdQuery, ViBoolean Reset, ViSession* Vi);
ViStatus Quvelle_InitWithOptions(ViConstRsrc ResourceName, ViBoolean IdQuery, ViBoolean Reset,
                                 ViConstString OptionString, ViSession* Vi);
ViStatus Quvelle_close(ViSession Vi);

/* Errors and locks. A text parameter with a buffer size follows one rule: a null buffer or a size of 0
 * writes nothing and returns the size the whole text needs; a size too small writes as much as fits and a
 * terminating zero and returns the size needed; a negative size writes the whole text; else 0. The
 * buffers shown with 256 bytes must hold 256. */
ViStatus Quvelle_error_message(ViSession Vi, ViStatus ErrorCode, ViChar ErrorMessage[256]);
ViStatus Quvelle_GetError(ViSession Vi, ViStatus* ErrorCode, ViInt32 ErrorDescriptionBufferSize,
                          ViChar ErrorDescription[]);
ViStatus Quvelle_ClearError(ViSession Vi);
ViStatus Quvelle_LockSession(ViSession Vi, ViBoolean* CallerHasLock);
ViStatus Quvelle_UnlockSession(ViSession Vi, ViBoolean* CallerHasLock);

/* Attributes by id. */
ViStatus Quvelle_GetAttributeViInt32(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID,
                                     ViInt32* AttributeValue);
ViStatus Quvelle_GetAttributeViReal64(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID,
                                      ViReal64* AttributeValue);
ViStatus Quvelle_GetAttributeViBoolean(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID,
                                       ViBoolean* AttributeValue);
ViStatus Quvelle_GetAttributeViSession(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID,
                                       ViSession* AttributeValue);
ViStatus Quvelle_GetAttributeViString(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID,
                                      ViInt32 AttributeValueBufferSize, ViChar AttributeValue[]);
ViStatus Quvelle_SetAttributeViInt32(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID,
                                     ViInt32 AttributeValue);
ViStatus Quvelle_SetAttributeViReal64(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID,
                                      ViReal64 AttributeValue);
ViStatus Quvelle_SetAttributeViBoolean(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID,
                                       ViBoolean AttributeValue);
ViStatus Quvelle_SetAttributeViSession(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID,
                                       ViSession AttributeValue);
ViStatus Quvelle_SetAttributeViString(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID,
                                      ViConstString AttributeValue);

/* Utility and operation. */
ViStatus Quvelle_reset(ViSession Vi);
ViStatus Quvelle_ResetWithDefaults(ViSession Vi);
ViStatus Quvelle_Disable(ViSession Vi);
ViStatus Quvelle_self_test(ViSession Vi, ViInt16* TestResult, ViChar TestMessage[256]);
ViStatus Quvelle_error_query(ViSession Vi, ViInt32* ErrorCode, ViChar ErrorMessage[256]);
ViStatus Quvelle_revision_query(ViSession Vi, ViChar DriverRev[256], ViChar InstrRev[256]);
ViStatus Quvelle_InvalidateAllAttributes(ViSession Vi);
ViStatus Quvelle_ClearInterchangeWarnings(ViSession Vi);
ViStatus Quvelle_ResetInterchangeCheck(ViSession Vi);
ViStatus Quvelle_GetNextInterchangeWarning(ViSession Vi, ViInt32 InterchangeWarningBufferSize,
                                           ViChar InterchangeWarning[]);
ViStatus Quvelle_GetNextCoercionRecord(ViSession Vi, ViInt32 CoercionRecordBufferSize, ViChar CoercionRecord[]);

/* The IVI DMM class. */
ViStatus Quvelle_ConfigureMeasurement(ViSession Vi, ViInt32 Function, ViReal64 Range, ViReal64 Resolution);
ViStatus Quvelle_ConfigureACBandwidth(ViSession Vi, ViReal64 MinFreq, ViReal64 MaxFreq);
ViStatus Quvelle_ConfigureFrequencyVoltageRange(ViSession Vi, ViReal64 VoltageRange);
ViStatus Quvelle_ConfigureTransducerType(ViSession Vi, ViInt32 TransducerType);
ViStatus Quvelle_ConfigureFixedRefJunction(ViSession Vi, ViReal64 FixedRefJunction);
ViStatus Quvelle_ConfigureThermocouple(ViSession Vi, ViInt32 Type, ViInt32 RefJunctionType);
ViStatus Quvelle_ConfigureThermistor(ViSession Vi, ViReal64 Resistance);
ViStatus Quvelle_ConfigureRTD(ViSession Vi, ViReal64 Alpha, ViReal64 Resistance);
ViStatus Quvelle_ConfigureTrigger(ViSession Vi, ViInt32 TriggerSource, ViReal64 TriggerDelay);
ViStatus Quvelle_ConfigureTriggerSlope(ViSession Vi, ViInt32 Slope);
ViStatus Quvelle_ConfigureAutoZeroMode(ViSession Vi, ViInt32 AutoZeroMode);
ViStatus Quvelle_ConfigurePowerLineFrequency(ViSession Vi, ViReal64 PowerLineFrequency);
ViStatus Quvelle_ConfigureMeasCompleteDest(ViSession Vi, ViInt32 MeasCompleteDest);
ViStatus Quvelle_ConfigureMultiPoint(ViSession Vi, ViInt32 TriggerCount, ViInt32 SampleCount, ViInt32 SampleTrigger,
                                     ViReal64 SampleInterval);
ViStatus Quvelle_GetAutoRangeValue(ViSession Vi, ViReal64* AutoRangeValue);
ViStatus Quvelle_Initiate(ViSession Vi);
ViStatus Quvelle_Abort(ViSession Vi);
ViStatus Quvelle_SendSoftwareTrigger(ViSession Vi);
ViStatus Quvelle_Read(ViSession Vi, ViInt32 MaxTimeMilliseconds, ViReal64* Reading);
ViStatus Quvelle_Fetch(ViSession Vi, ViInt32 MaxTimeMilliseconds, ViReal64* Reading);
ViStatus Quvelle_IsOverRange(ViSession Vi, ViReal64 MeasurementValue, ViBoolean* IsOverRange);
/* Copies at most ArraySize readings into ReadingArray and their number into ActualPts. */
ViStatus Quvelle_ReadMultiPoint(ViSession Vi, ViInt32 MaxTimeMilliseconds, ViInt32 ArraySize,
                                ViReal64 ReadingArray[], ViInt32* ActualPts);
ViStatus Quvelle_FetchMultiPoint(ViSession Vi, ViInt32 MaxTimeMilliseconds, ViInt32 ArraySize,
                                 ViReal64 ReadingArray[], ViInt32* ActualPts);
/* Returns 0 and writes nothing. */
ViStatus Quvelle_GetApertureTimeInfo(ViSession Vi, ViReal64* ApertureTime, ViInt32* ApertureTimeUnits);

/* The meter's own measurement functions. */
ViStatus Quvelle_MeasurementInitiate(ViSession Vi);
ViStatus Quvelle_AbortDmm(ViSession Vi);
ViStatus Quvelle_MeasurementFetch(ViSession Vi, ViReal64* Val);
ViStatus Quvelle_MeasurementRead(ViSession Vi, ViReal64* Val);
ViStatus Quvelle_GetConfiguration(ViSession Vi, ViInt32* Function, ViReal64* Range, ViReal64* Resolution);

/* Configure a measurement: with a range and resolution, or with the meter's automatic choice. */
ViStatus Quvelle_Capacitance(ViSession Vi, ViReal64 Range, ViReal64 Resolution);
ViStatus Quvelle_CapacitanceAuto(ViSession Vi);
ViStatus Quvelle_Continuity(ViSession Vi);
ViStatus Quvelle_Diode(ViSession Vi);
ViStatus Quvelle_Frequency(ViSession Vi, ViReal64 Range, ViReal64 Resolution);
ViStatus Quvelle_FrequencyAuto(ViSession Vi);
ViStatus Quvelle_FResistance(ViSession Vi, ViReal64 Range, ViReal64 Resolution);
ViStatus Quvelle_FResistanceAuto(ViSession Vi);
ViStatus Quvelle_Period(ViSession Vi, ViReal64 Range, ViReal64 Resolution);
ViStatus Quvelle_PeriodAuto(ViSession Vi);
ViStatus Quvelle_Resistance(ViSession Vi, ViReal64 Range, ViReal64 Resolution);
ViStatus Quvelle_ResistanceAuto(ViSession Vi);
ViStatus Quvelle_TCouple(ViSession Vi);
ViStatus Quvelle_Temperture(ViSession Vi);
ViStatus Quvelle_CurrentAC(ViSession Vi, ViReal64 Range, ViReal64 Resolution);
ViStatus Quvelle_CurrentACAuto(ViSession Vi);
ViStatus Quvelle_CurrentDC(ViSession Vi, ViReal64 Range, ViReal64 Resolution);
ViStatus Quvelle_CurrentDCAuto(ViSession Vi);
ViStatus Quvelle_VoltageDC(ViSession Vi, ViReal64 Range, ViReal64 Resolution);
ViStatus Quvelle_VoltageAC(ViSession Vi, ViReal64 Range, ViReal64 Resolution);
ViStatus Quvelle_VoltageDCAuto(ViSession Vi);
ViStatus Quvelle_ACAuto(ViSession Vi); /* AC voltage */
ViStatus Quvelle_VoltageDCRatio(ViSession Vi, ViReal64 Range, ViReal64 Resolution);
ViStatus Quvelle_VoltageDCRatioAuto(ViSession Vi);

/* Configure and take one reading. */
ViStatus Quvelle_MeasureCapacitance(ViSession Vi, ViReal64 Range, ViReal64 Resolution, ViReal64* Val);
ViStatus Quvelle_MeasureCapacitanceAuto(ViSession Vi, ViReal64* Val);
ViStatus Quvelle_MeasureContinuity(ViSession Vi, ViReal64* Val);
ViStatus Quvelle_MeasureDiode(ViSession Vi, ViReal64* Val);
ViStatus Quvelle_MeasureFrequency(ViSession Vi, ViReal64 Range, ViReal64 Resolution, ViReal64* Val);
ViStatus Quvelle_MeasureFrequencyAuto(ViSession Vi, ViReal64* Val);
ViStatus Quvelle_MeasureFResistance(ViSession Vi, ViReal64 Range, ViReal64 Resolution, ViReal64* Val);
ViStatus Quvelle_MeasureFResistanceAuto(ViSession Vi, ViReal64* Val);
ViStatus Quvelle_MeasurePeriod(ViSession Vi, ViReal64 Range, ViReal64 Resolution, ViReal64* Val);
ViStatus Quvelle_MeasurePeriodAuto(ViSession Vi, ViReal64* Val);
ViStatus Quvelle_MeasureResistance(ViSession Vi, ViReal64 Range, ViReal64 Resolution, ViReal64* Val);
ViStatus Quvelle_MeasureResistanceAuto(ViSession Vi, ViReal64* Val);
ViStatus Quvelle_MeasureTCouple(ViSession Vi, ViReal64* Val);
ViStatus Quvelle_MeasureTemperture(ViSession Vi, ViReal64* Val);
ViStatus Quvelle_MeasureCurrentAC(ViSession Vi, ViReal64 Range, ViReal64 Resolution, ViReal64* Val);
ViStatus Quvelle_MeasureCurrentACAuto(ViSession Vi, ViReal64* Val);
ViStatus Quvelle_MeasureCurrentDC(ViSession Vi, ViReal64 Range, ViReal64 Resolution, ViReal64* Val);
ViStatus Quvelle_MeasureCurrentDCAuto(ViSession Vi, ViReal64* Val);
ViStatus Quvelle_MeasureVoltageAC(ViSession Vi, ViReal64 Range, ViReal64 Resolution, ViReal64* Val);
ViStatus Quvelle_MeasureVoltageACAuto(ViSession Vi, ViReal64* Val);
ViStatus Quvelle_MeasureVoltageDC(ViSession Vi, ViReal64 Range, ViReal64 Resolution, ViReal64* Val);
ViStatus Quvelle_MeasureVoltageDCAuto(ViSession Vi, ViReal64* Val);
ViStatus Quvelle_MeasureVoltageDCRatio(ViSession Vi, ViReal64 Range, ViReal64 Resolution, ViReal64* Val);
ViStatus Quvelle_MeasureVoltageDCRatioAuto(ViSession Vi, ViReal64* Val);

/* Direct I/O: raw bytes to and from the meter. Quvelle_viRead copies at most Count bytes; the rest of the
 * reply waits for the next Quvelle_viRead, which VI_SUCCESS_MAX_CNT announces. */
ViStatus Quvelle_viRead(ViSession Vi, ViInt64 Count, ViByte Buffer[], ViInt64* ReturnCount);
ViStatus Quvelle_viWrite(ViSession Vi, ViInt64 Count, const ViByte Buffer[], ViInt64* ReturnCount);

#ifdef __cplusplus
}
#endif

#endif
