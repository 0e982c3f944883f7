/* The Quvelle multimeter driver's C interface (IVI-C), for C99 and C++: the 108 functions, their status
 * codes, the attribute ids and the enumeration values. Build with `pkg-config --cflags --libs quvelle`, or
 * link -lquvelle.
 *
 * Quvelle_init or Quvelle_InitWithOptions opens a session on a meter, or in simulation; the other functions
 * take its handle Vi; Quvelle_close ends it. Any thread may use any session; the calls on one session run one
 * after the other.
 *
 * Every function returns a ViStatus: 0 for success, a positive warning (or, for a function that copies a
 * text, the buffer size the whole text needs), or a negative error whose text Quvelle_GetError gives. A text
 * output with a buffer size, Quvelle_GetError's aside, follows one rule: a null buffer or a size of 0 writes
 * nothing and returns the size the whole text needs; a size too small writes as much as fits and a
 * terminating zero and returns the size needed; a negative size writes the whole text; else 0. The buffers
 * shown with 256 bytes must hold 256.
 *
 * No function checks a range or coerces a value: the meter judges what it receives. Readings and settings are
 * in the unit of their function: volts, amperes, ohms, hertz, seconds, farads, degrees Celsius.
 *
 * In simulation (the option Simulate=true) nothing reaches the meter: a measurement gives the fixed value
 * named at its function, the configure functions return 0, the meter's own attributes (QUVELLE_ATTR_*) read
 * back what was last set, and direct I/O is refused with QUVELLE_ERROR_IO_GENERAL. */
#ifndef QUVELLE_QUVELLE_H
#define QUVELLE_QUVELLE_H

#include "quvelle/version.h"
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
#define IVI_SESSION_ERROR_LOCK_NOT_HELD ((ViStatus)0xBFFA1191u) /* unlock by a thread without the lock */
#define IVIDMM_ERROR_MAX_TIME_EXCEEDED ((ViStatus)0xBFFA2003u)
#define IVIDMM_ERROR_TRIGGER_NOT_SOFTWARE ((ViStatus)0xBFFA2001u)
#define IVI_WARN_NSUP_ID_QUERY ((ViStatus)0x3FFA0065)
#define IVI_WARN_NSUP_RESET ((ViStatus)0x3FFA0066)
#define IVI_WARN_NSUP_SELF_TEST ((ViStatus)0x3FFA0067)
#define IVI_WARN_NSUP_ERROR_QUERY ((ViStatus)0x3FFA0068)
#define IVI_WARN_NSUP_REV_QUERY ((ViStatus)0x3FFA0069)
#define IVIDMM_WARN_OVER_RANGE ((ViStatus)0x3FFA2001)

/* Attribute ids, each with the value type and access of its Quvelle_GetAttribute and Quvelle_SetAttribute
 * functions. */

/* The driver's identity, fixed and readable with Vi = VI_NULL too: "IVI Driver for Quvelle", "Quvelle",
 * "VANTORIX", the driver's revision "1.1.0.0", and the IVI DMM class version 4.1. */
#define IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION ((ViAttr)1050514)          /* ViString, read-only */
#define IVI_ATTR_SPECIFIC_DRIVER_PREFIX ((ViAttr)1050302)               /* ViString, read-only */
#define IVI_ATTR_SPECIFIC_DRIVER_VENDOR ((ViAttr)1050513)               /* ViString, read-only */
#define IVI_ATTR_SPECIFIC_DRIVER_REVISION ((ViAttr)1050551)             /* ViString, read-only */
#define IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION ((ViAttr)1050515) /* ViInt32, read-only */
#define IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION ((ViAttr)1050516) /* ViInt32, read-only */
/* The operation flags: each set at the open by the option of its name (QueryInstrStatus for
 * IVI_ATTR_QUERY_INSTRUMENT_STATUS), and back to that value by Quvelle_ResetWithDefaults. */
/* Default VI_TRUE; the driver checks no range either way. */
#define IVI_ATTR_RANGE_CHECK ((ViAttr)1050002)                          /* ViBoolean */
/* Default VI_FALSE. VI_TRUE: after each command the driver reads the meter's event status ("*ESR?") and
 * returns IVI_ERROR_INSTRUMENT_STATUS when it shows an error, which Quvelle_error_query then gives; when
 * the read itself fails, its own status (QUVELLE_ERROR_IO_TIMEOUT, VI_ERROR_CONN_LOST ...). */
#define IVI_ATTR_QUERY_INSTRUMENT_STATUS ((ViAttr)1050003)              /* ViBoolean */
/* Default VI_TRUE; VI_FALSE returns the simulated attributes to their defaults. */
#define IVI_ATTR_CACHE ((ViAttr)1050004)                                /* ViBoolean */
/* Default VI_FALSE. A session opened in simulation stays in it (IVI_ERROR_CANNOT_CHANGE_SIMULATION_STATE). */
#define IVI_ATTR_SIMULATE ((ViAttr)1050005)                             /* ViBoolean */
/* Default VI_FALSE; the driver coerces no value, so there is no record to give. */
#define IVI_ATTR_RECORD_COERCIONS ((ViAttr)1050006)                     /* ViBoolean */
/* VI_FALSE: interchange checking is not supported, and VI_TRUE is refused (IVI_ERROR_VALUE_NOT_SUPPORTED; at
 * the open IVI_ERROR_BAD_OPTION_VALUE). */
#define IVI_ATTR_INTERCHANGE_CHECK ((ViAttr)1050021)                    /* ViBoolean */
/* The configuration store's name that the session was opened with, else empty. */
#define IVI_ATTR_LOGICAL_NAME ((ViAttr)1050305)                         /* ViString, read-only */
/* The meter's address, "TCPIP0::host::port::SOCKET"; for a name of the configuration store, the one it gives. */
#define IVI_ATTR_IO_RESOURCE_DESCRIPTOR ((ViAttr)1050304)               /* ViString, read-only */
/* The DriverSetup part of the option string, or of the configuration store's session. */
#define IVI_ATTR_DRIVER_SETUP ((ViAttr)1050007)                         /* ViString, read-only */
/* The 14 IVI DMM capability groups of the driver, separated by commas; needs an open session. */
#define IVI_ATTR_GROUP_CAPABILITIES ((ViAttr)1050401)                   /* ViString, read-only */
/* "Quvelle"; readable with Vi = VI_NULL too. */
#define IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS ((ViAttr)1050327)          /* ViString, read-only */
/* The meter's identity, from its "*IDN?" reply at the open. In simulation "Sim1.1.0.0", "VANTORIX" and the
 * DriverSetup's Model ("Quvelle" by default). */
#define IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION ((ViAttr)1050510)         /* ViString, read-only */
#define IVI_ATTR_INSTRUMENT_MANUFACTURER ((ViAttr)1050511)              /* ViString, read-only */
#define IVI_ATTR_INSTRUMENT_MODEL ((ViAttr)1050512)                     /* ViString, read-only */
/* The IVI DMM class attributes are not implemented by this driver: outside simulation their attribute
 * functions return VI_ERROR with a text that says so and names what does the job (given at each); in
 * simulation they keep the value set and read it back, and the read-only ones read 0. */
/* ViInt32. Use QUVELLE_ATTR_FUNCTION. */
#define IVIDMM_ATTR_FUNCTION ((ViAttr)1250001)
/* ViReal64. Use the configure functions and Quvelle_GetConfiguration. */
#define IVIDMM_ATTR_RANGE ((ViAttr)1250002)
/* ViReal64. Use the configure functions and Quvelle_GetConfiguration. */
#define IVIDMM_ATTR_RESOLUTION_ABSOLUTE ((ViAttr)1250008)
/* ViReal64. No counterpart in this driver. */
#define IVIDMM_ATTR_AC_MAX_FREQ ((ViAttr)1250007)
/* ViReal64. No counterpart in this driver. */
#define IVIDMM_ATTR_AC_MIN_FREQ ((ViAttr)1250006)
/* ViReal64, read-only. Use Quvelle_GetConfiguration. */
#define IVIDMM_ATTR_AUTO_RANGE_VALUE ((ViAttr)1250331)
/* ViReal64, read-only. No counterpart in this driver. */
#define IVIDMM_ATTR_APERTURE_TIME ((ViAttr)1250321)
/* ViInt32, read-only. No counterpart in this driver. */
#define IVIDMM_ATTR_APERTURE_TIME_UNITS ((ViAttr)1250322)
/* ViInt32. No counterpart in this driver. */
#define IVIDMM_ATTR_AUTO_ZERO ((ViAttr)1250332)
/* ViReal64. No counterpart in this driver. */
#define IVIDMM_ATTR_POWERLINE_FREQ ((ViAttr)1250333)
/* ViReal64. No counterpart in this driver. */
#define IVIDMM_ATTR_FREQ_VOLTAGE_RANGE ((ViAttr)1250101)
/* ViInt32. Use QUVELLE_ATTR_TRIGGER_COUNT. */
#define IVIDMM_ATTR_TRIGGER_COUNT ((ViAttr)1250304)
/* ViInt32. No counterpart in this driver. */
#define IVIDMM_ATTR_MEAS_COMPLETE_DEST ((ViAttr)1250305)
/* ViInt32. Use QUVELLE_ATTR_TRIGGER_SAMPLE_COUNT. */
#define IVIDMM_ATTR_SAMPLE_COUNT ((ViAttr)1250301)
/* ViReal64. No counterpart in this driver. */
#define IVIDMM_ATTR_SAMPLE_INTERVAL ((ViAttr)1250303)
/* ViInt32. No counterpart in this driver. */
#define IVIDMM_ATTR_SAMPLE_TRIGGER ((ViAttr)1250302)
/* ViInt32. No counterpart in this driver. */
#define IVIDMM_ATTR_TEMP_TRANSDUCER_TYPE ((ViAttr)1250201)
/* ViReal64. No counterpart in this driver. */
#define IVIDMM_ATTR_TEMP_RTD_ALPHA ((ViAttr)1250241)
/* ViReal64. No counterpart in this driver. */
#define IVIDMM_ATTR_TEMP_RTD_RES ((ViAttr)1250242)
/* ViReal64. No counterpart in this driver. */
#define IVIDMM_ATTR_TEMP_THERMISTOR_RES ((ViAttr)1250251)
/* ViReal64. No counterpart in this driver. */
#define IVIDMM_ATTR_TEMP_TC_FIXED_REF_JUNC ((ViAttr)1250233)
/* ViInt32. No counterpart in this driver. */
#define IVIDMM_ATTR_TEMP_TC_REF_JUNC_TYPE ((ViAttr)1250232)
/* ViInt32. No counterpart in this driver. */
#define IVIDMM_ATTR_TEMP_TC_TYPE ((ViAttr)1250231)
/* ViReal64. Use QUVELLE_ATTR_TRIGGER_DELAY. */
#define IVIDMM_ATTR_TRIGGER_DELAY ((ViAttr)1250005)
/* ViInt32. No counterpart in this driver. */
#define IVIDMM_ATTR_TRIGGER_SLOPE ((ViAttr)1250334)
/* ViInt32. Use QUVELLE_ATTR_TRIGGER_SOURCE. */
#define IVIDMM_ATTR_TRIGGER_SOURCE ((ViAttr)1250004)
/* Milliseconds an exchange with the meter may take: 0 no wait, -1 no limit; default 2000. A call that must
 * first get back in step with the meter (a reply before it came late, was not read or was cut) gives that a
 * timeout of its own, so it may take up to twice this. Quvelle_self_test, Quvelle_reset (and the reset at
 * the open) and Quvelle_Disable have fixed timeouts instead, whatever this is: 2000 ms at most for their
 * reply, and as long to get back in step first; the status query of QueryInstrStatus after them has this.
 * Refused in simulation (QUVELLE_ERROR_IO_GENERAL). */
#define QUVELLE_ATTR_SYSTEM_IO_TIMEOUT ((ViAttr)1150001)                /* ViInt32 */
/* The meter's own settings, read from it or sent to it at each get or set (the command in parentheses). In
 * simulation a get gives what was last set, unchecked, and before that the simulated default named. */
/* The measurement function, a QUVELLE_VAL_FUNCTION_* value ("FUNC"); simulated default 0, DIODE. */
#define QUVELLE_ATTR_FUNCTION ((ViAttr)1150002)                         /* ViInt32 */
/* The secondary display's function ("FUNC2"); simulated default 0, DIODE. */
#define QUVELLE_ATTR_FUNCTION2 ((ViAttr)1150003)                        /* ViInt32 */
/* Triggers the meter takes before it returns to idle ("TRIG:COUN"); simulated default 0. */
#define QUVELLE_ATTR_TRIGGER_COUNT ((ViAttr)1150004)                    /* ViInt32 */
/* Seconds from a trigger to each sample after it ("TRIG:DEL"); simulated default 0.0. */
#define QUVELLE_ATTR_TRIGGER_DELAY ((ViAttr)1150005)                    /* ViReal64 */
/* The meter chooses the trigger delay itself ("TRIG:DEL:AUTO"); simulated default VI_TRUE. */
#define QUVELLE_ATTR_TRIGGER_DELAY_AUTO ((ViAttr)1150006)               /* ViBoolean */
/* Readings per trigger ("SAMP:COUN"); simulated default 0. */
#define QUVELLE_ATTR_TRIGGER_SAMPLE_COUNT ((ViAttr)1150007)             /* ViInt32 */
/* Where triggers come from, a QUVELLE_VAL_TRIGGER_SOURCE_* value ("TRIG:SOUR"); simulated default 0, BUS. */
#define QUVELLE_ATTR_TRIGGER_SOURCE ((ViAttr)1150008)                   /* ViInt32 */

/* QUVELLE_ATTR_FUNCTION, QUVELLE_ATTR_FUNCTION2 and Quvelle_GetConfiguration's Function, each with the meter's
 * word for it. */
#define QUVELLE_VAL_FUNCTION_DIODE 0             /* "DIOD" */
#define QUVELLE_VAL_FUNCTION_DC_VOLTAGE 1        /* "VOLT" */
#define QUVELLE_VAL_FUNCTION_AC_VOLTAGE 2        /* "VOLT:AC" */
#define QUVELLE_VAL_FUNCTION_DC_CURRENT 3        /* "CURR" */
#define QUVELLE_VAL_FUNCTION_AC_CURRENT 4        /* "CURR:AC" */
#define QUVELLE_VAL_FUNCTION_RESISTANCE 5        /* "RES" */
#define QUVELLE_VAL_FUNCTION_CONTINUITY 6        /* "CONT" */
#define QUVELLE_VAL_FUNCTION_DC_VOLTAGE_RATIO 7  /* "VOLT:RAT" */
#define QUVELLE_VAL_FUNCTION_FRESISTANCE 8       /* "FRES", 4-wire resistance */
#define QUVELLE_VAL_FUNCTION_FREQUENCY 9         /* "FREQ" */
#define QUVELLE_VAL_FUNCTION_PERIOD 10           /* "PER" */
#define QUVELLE_VAL_FUNCTION_TEMPERTURE 11       /* "TEMP" */
#define QUVELLE_VAL_FUNCTION_TCOUPLE 12          /* "TCO", thermocouple */

/* QUVELLE_ATTR_TRIGGER_SOURCE: a software trigger, at once, or the meter's trigger input. */
#define QUVELLE_VAL_TRIGGER_SOURCE_BUS 0        /* "BUS" */
#define QUVELLE_VAL_TRIGGER_SOURCE_IMMEDIATE 1  /* "IMM" */
#define QUVELLE_VAL_TRIGGER_SOURCE_EXTERNAL 2   /* "EXT" */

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

/* Opens a session: Quvelle_InitWithOptions with an empty option string. */
ViStatus Quvelle_init(ViConstRsrc ResourceName, ViBoolean IdQuery, ViBoolean Reset, ViSession* Vi);
/* Opens a session and gives its handle in Vi; on failure Vi is VI_NULL, and Quvelle_GetError with VI_NULL
 * gives the text.
 * ResourceName: "TCPIP0::host::port::SOCKET", or a name of the IVI configuration store (see the README), whose
 *   settings apply first and the option string's over them. Not opened in simulation. A name that is neither
 *   fails with IVI_ERROR_RESOURCE_UNKNOWN, its text saying which part of it is wrong.
 * IdQuery: VI_TRUE fails the open with IVI_ERROR_ID_QUERY_FAILED unless the meter's model is "Quvelle".
 * Reset: VI_TRUE resets the meter as Quvelle_reset does.
 * OptionString: Name=Value pairs separated by commas, in any letter case: Simulate, QueryInstrStatus, Cache,
 *   RangeCheck, RecordCoercions, InterchangeCheck (defaults at their IVI_ATTR_* above), each true or false
 *   (or VI_TRUE, VI_FALSE, 1, 0); an unknown name fails with IVI_ERROR_BAD_OPTION_NAME, a bad value
 *   with IVI_ERROR_BAD_OPTION_VALUE, and text that is no pair ("Simulate", "Simulate:true", "Simulate=")
 *   with IVI_ERROR_MISSING_OPTION_VALUE, or IVI_ERROR_MISSING_OPTION_NAME when it starts with "=", all
 *   before anything is opened; blanks around pairs and empty pieces between commas are fine. Last,
 *   DriverSetup= takes the rest of the string: Key=Value pairs separated by commas, Model (the model in
 *   simulation, default "Quvelle") and the trace keys Trace, TraceName, TraceSizeMax, TraceArray,
 *   TraceArraySizeMax, TraceSaveInterval, TraceTransform (see the README); other keys and text that is no pair
 *   are passed over. Example:
 *
 *   ViSession vi = VI_NULL;
 *   const char* options = "Simulate=true, QueryInstrStatus=true, DriverSetup=Model=Quvelle";
 *   ViStatus status = Quvelle_InitWithOptions("TCPIP0::192.168.1.20::5025::SOCKET", VI_TRUE, VI_TRUE, options, &vi);
 */
ViStatus Quvelle_InitWithOptions(ViConstRsrc ResourceName, ViBoolean IdQuery, ViBoolean Reset,
                                 ViConstString OptionString, ViSession* Vi);
/* Ends the session, even when closing the connection to the meter fails; Vi is invalid afterwards. */
ViStatus Quvelle_close(ViSession Vi);

/* The text of a status, without a session (Vi is not used); the empty text for a status the driver does not
 * know. The texts keep their placeholders ("%1"). */
ViStatus Quvelle_error_message(ViSession Vi, ViStatus ErrorCode, ViChar ErrorMessage[256]);
/* Hands over the session's last error, its status and its text, and clears it; with VI_NULL, the calling
 * thread's last error, of a failed open or of a call made with VI_NULL. Only a size query keeps the error:
 * a buffer size of 0 or less, or a null buffer, writes no text, gives the status and returns the size the
 * text needs. A buffer too small takes the start of the text and clears the error all the same. */
ViStatus Quvelle_GetError(ViSession Vi, ViStatus* ErrorCode, ViInt32 ErrorDescriptionBufferSize,
                          ViChar ErrorDescription[]);
/* Clears the session's last error, or with VI_NULL the calling thread's, without handing it over: the next
 * Quvelle_GetError gives VI_SUCCESS and the empty text. */
ViStatus Quvelle_ClearError(ViSession Vi);
/* The session's lock, to keep the calls of other threads out of a sequence of calls: every function that
 * reaches the session's driver holds it for the whole call, so the calls of other threads wait until the
 * sequence is unlocked. Quvelle_LockSession waits until the calling thread holds it; a thread may take it
 * again and then unlocks as often. A call still waiting for it when the session is closed returns
 * IVI_ERROR_INVALID_SESSION_HANDLE. CallerHasLock, which may be VI_NULL, tells whether the calling thread
 * holds the lock after the call. */
ViStatus Quvelle_LockSession(ViSession Vi, ViBoolean* CallerHasLock);
ViStatus Quvelle_UnlockSession(ViSession Vi, ViBoolean* CallerHasLock);

/* Get or set an attribute by its id (above, with its value type). RepCapIdentifier is not used: pass "". An
 * unknown id gives IVI_ERROR_INVALID_ATTRIBUTE, the function of another value type
 * IVI_ERROR_TYPES_DO_NOT_MATCH, a set of a read-only one IVI_ERROR_ATTR_NOT_WRITABLE; no attribute is a
 * ViSession. */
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

/* Resets the meter ("*RST;*OPC?", 2000 ms at most) and returns the simulated attributes to their defaults. */
ViStatus Quvelle_reset(ViSession Vi);
/* Quvelle_reset, then the operation flags back to their values at the open. */
ViStatus Quvelle_ResetWithDefaults(ViSession Vi);
/* Puts the meter in a quiet state ("*RST;*OPC?", 2000 ms at most). */
ViStatus Quvelle_Disable(ViSession Vi);
/* Runs the meter's self test ("*TST?", 2000 ms at most): TestResult 0 and "Selftest passed", else the meter's
 * code and "Selftest failed". In simulation 0 and "Selftest passed". */
ViStatus Quvelle_self_test(ViSession Vi, ViInt16* TestResult, ViChar TestMessage[256]);
/* Takes the oldest error of the meter's queue (":SYST:ERR?"): its code, 0 for none, and its message. In
 * simulation 0 and "No error.". */
ViStatus Quvelle_error_query(ViSession Vi, ViInt32* ErrorCode, ViChar ErrorMessage[256]);
/* The driver's revision, "1.1.0.0", and the meter's firmware revision (IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION). */
ViStatus Quvelle_revision_query(ViSession Vi, ViChar DriverRev[256], ViChar InstrRev[256]);
/* Returns the simulated attributes to their defaults; the meter's settings are never cached. */
ViStatus Quvelle_InvalidateAllAttributes(ViSession Vi);
/* Interchange checking is not supported: these three return IVI_ERROR_FUNCTION_NOT_SUPPORTED. */
ViStatus Quvelle_ClearInterchangeWarnings(ViSession Vi);
ViStatus Quvelle_ResetInterchangeCheck(ViSession Vi);
ViStatus Quvelle_GetNextInterchangeWarning(ViSession Vi, ViInt32 InterchangeWarningBufferSize,
                                           ViChar InterchangeWarning[]);
/* The driver coerces no value: always the empty text. */
ViStatus Quvelle_GetNextCoercionRecord(ViSession Vi, ViInt32 CoercionRecordBufferSize, ViChar CoercionRecord[]);

/* The IVI DMM class: not implemented by this driver. Each function here but Quvelle_GetApertureTimeInfo
 * returns VI_ERROR with a text that says so and names the driver's own function or attribute that does the
 * job (given at each). In simulation the functions that set one setting succeed and only keep it for its
 * IVIDMM_ATTR_* attribute to read back, and Quvelle_GetAutoRangeValue gives 0. */
/* Use the configure functions, such as Quvelle_VoltageDC. */
ViStatus Quvelle_ConfigureMeasurement(ViSession Vi, ViInt32 Function, ViReal64 Range, ViReal64 Resolution);
/* No counterpart in this driver. */
ViStatus Quvelle_ConfigureACBandwidth(ViSession Vi, ViReal64 MinFreq, ViReal64 MaxFreq);
/* No counterpart in this driver. */
ViStatus Quvelle_ConfigureFrequencyVoltageRange(ViSession Vi, ViReal64 VoltageRange);
/* No counterpart in this driver. */
ViStatus Quvelle_ConfigureTransducerType(ViSession Vi, ViInt32 TransducerType);
/* No counterpart in this driver. */
ViStatus Quvelle_ConfigureFixedRefJunction(ViSession Vi, ViReal64 FixedRefJunction);
/* Use Quvelle_TCouple. */
ViStatus Quvelle_ConfigureThermocouple(ViSession Vi, ViInt32 Type, ViInt32 RefJunctionType);
/* No counterpart in this driver. */
ViStatus Quvelle_ConfigureThermistor(ViSession Vi, ViReal64 Resistance);
/* No counterpart in this driver. */
ViStatus Quvelle_ConfigureRTD(ViSession Vi, ViReal64 Alpha, ViReal64 Resistance);
/* Use QUVELLE_ATTR_TRIGGER_SOURCE and QUVELLE_ATTR_TRIGGER_DELAY. */
ViStatus Quvelle_ConfigureTrigger(ViSession Vi, ViInt32 TriggerSource, ViReal64 TriggerDelay);
/* No counterpart in this driver. */
ViStatus Quvelle_ConfigureTriggerSlope(ViSession Vi, ViInt32 Slope);
/* No counterpart in this driver. */
ViStatus Quvelle_ConfigureAutoZeroMode(ViSession Vi, ViInt32 AutoZeroMode);
/* No counterpart in this driver. */
ViStatus Quvelle_ConfigurePowerLineFrequency(ViSession Vi, ViReal64 PowerLineFrequency);
/* No counterpart in this driver. */
ViStatus Quvelle_ConfigureMeasCompleteDest(ViSession Vi, ViInt32 MeasCompleteDest);
/* Use QUVELLE_ATTR_TRIGGER_COUNT and QUVELLE_ATTR_TRIGGER_SAMPLE_COUNT. */
ViStatus Quvelle_ConfigureMultiPoint(ViSession Vi, ViInt32 TriggerCount, ViInt32 SampleCount, ViInt32 SampleTrigger,
                                     ViReal64 SampleInterval);
/* Use Quvelle_GetConfiguration. */
ViStatus Quvelle_GetAutoRangeValue(ViSession Vi, ViReal64* AutoRangeValue);
/* Use Quvelle_MeasurementInitiate. */
ViStatus Quvelle_Initiate(ViSession Vi);
/* Use Quvelle_AbortDmm. */
ViStatus Quvelle_Abort(ViSession Vi);
/* No counterpart in this driver. */
ViStatus Quvelle_SendSoftwareTrigger(ViSession Vi);
/* Use Quvelle_MeasurementRead. */
ViStatus Quvelle_Read(ViSession Vi, ViInt32 MaxTimeMilliseconds, ViReal64* Reading);
/* Use Quvelle_MeasurementFetch. */
ViStatus Quvelle_Fetch(ViSession Vi, ViInt32 MaxTimeMilliseconds, ViReal64* Reading);
/* No counterpart in this driver. */
ViStatus Quvelle_IsOverRange(ViSession Vi, ViReal64 MeasurementValue, ViBoolean* IsOverRange);
/* Use Quvelle_viWrite of "READ?\n", then Quvelle_viRead until it returns VI_SUCCESS. */
ViStatus Quvelle_ReadMultiPoint(ViSession Vi, ViInt32 MaxTimeMilliseconds, ViInt32 ArraySize,
                                ViReal64 ReadingArray[], ViInt32* ActualPts);
/* Use Quvelle_viWrite of "INIT\n" and of "FETC?\n", then Quvelle_viRead until it returns VI_SUCCESS. */
ViStatus Quvelle_FetchMultiPoint(ViSession Vi, ViInt32 MaxTimeMilliseconds, ViInt32 ArraySize,
                                 ViReal64 ReadingArray[], ViInt32* ActualPts);
/* Returns 0 and writes nothing. */
ViStatus Quvelle_GetApertureTimeInfo(ViSession Vi, ViReal64* ApertureTime, ViInt32* ApertureTimeUnits);

/* The meter's own measurement functions. A function that reads a reply waits QUVELLE_ATTR_SYSTEM_IO_TIMEOUT
 * for it, then returns QUVELLE_ERROR_IO_TIMEOUT. */

/* Starts a measurement ("INIT"): the meter takes its readings as its triggers come (QUVELLE_ATTR_TRIGGER_*),
 * and Quvelle_MeasurementFetch gives them. */
ViStatus Quvelle_MeasurementInitiate(ViSession Vi);
/* Stops the measurement that Quvelle_MeasurementInitiate started ("ABOR"). */
ViStatus Quvelle_AbortDmm(ViSession Vi);
/* The first reading of the measurement that Quvelle_MeasurementInitiate started ("FETC?"). In simulation
 * 0.001. */
ViStatus Quvelle_MeasurementFetch(ViSession Vi, ViReal64* Val);
/* Starts a measurement and gives its first reading ("READ?"). In simulation 10.005.
 * With several readings per trigger (QUVELLE_ATTR_TRIGGER_SAMPLE_COUNT or QUVELLE_ATTR_TRIGGER_COUNT above 1)
 * the meter replies with a list separated by commas, of which this function and Quvelle_MeasurementFetch give
 * the first. To read them all, use direct I/O: Quvelle_viRead returns VI_SUCCESS_MAX_CNT while the reply goes
 * on and VI_SUCCESS with its end. Below, status ends VI_SUCCESS with n readings in ViReal64 readings[size],
 * or the failure; it needs <stdlib.h>. Example:
 *
 *   char *reply = NULL, *next;
 *   size_t length = 0;
 *   ViInt64 count = 0;
 *   int n = 0;
 *   ViStatus status = Quvelle_viWrite(vi, 6, (const ViByte*)"READ?\n", &count);
 *   if (status == VI_SUCCESS) {
 *     do {
 *       if (!(next = realloc(reply, 2 * length + 4097))) { status = IVI_ERROR_OUT_OF_MEMORY; break; }
 *       reply = next;
 *       status = Quvelle_viRead(vi, (ViInt64)length + 4096, (ViByte*)reply + length, &count);
 *       if (status >= VI_SUCCESS) length += (size_t)count;
 *     } while (status == VI_SUCCESS_MAX_CNT);
 *   }
 *   if (status == VI_SUCCESS) {
 *     reply[length] = '\0';
 *     for (next = reply; n < size; ++next) {
 *       readings[n++] = strtod(next, &next);
 *       if (*next != ',') break;
 *     }
 *   }
 *   free(reply);
 */
ViStatus Quvelle_MeasurementRead(ViSession Vi, ViReal64* Val);
/* The meter's configuration ("CONF?"): its function, a QUVELLE_VAL_FUNCTION_* value, with its Range and
 * Resolution (0 for a function without them). In simulation QUVELLE_VAL_FUNCTION_DC_VOLTAGE, 10.0 and 0.001. */
ViStatus Quvelle_GetConfiguration(ViSession Vi, ViInt32* Function, ViReal64* Range, ViReal64* Resolution);

/* Configure a measurement without taking it: "CONF:<function> Range,Resolution", the two as given, in the
 * reading's unit; the Auto forms send "CONF:<function>" alone and leave both to the meter; a reading
 * follows with Quvelle_MeasurementRead. In simulation nothing is sent. */
/* Capacitance, farads ("CONF:CAP"). */
ViStatus Quvelle_Capacitance(ViSession Vi, ViReal64 Range, ViReal64 Resolution);
ViStatus Quvelle_CapacitanceAuto(ViSession Vi);
/* Continuity, ohms ("CONF:CONT"). */
ViStatus Quvelle_Continuity(ViSession Vi);
/* A diode's forward voltage, volts ("CONF:DIOD"). */
ViStatus Quvelle_Diode(ViSession Vi);
/* Frequency, hertz ("CONF:FREQ"). */
ViStatus Quvelle_Frequency(ViSession Vi, ViReal64 Range, ViReal64 Resolution);
ViStatus Quvelle_FrequencyAuto(ViSession Vi);
/* 4-wire resistance, ohms ("CONF:FRES"). */
ViStatus Quvelle_FResistance(ViSession Vi, ViReal64 Range, ViReal64 Resolution);
ViStatus Quvelle_FResistanceAuto(ViSession Vi);
/* Period, seconds ("CONF:PER"). */
ViStatus Quvelle_Period(ViSession Vi, ViReal64 Range, ViReal64 Resolution);
ViStatus Quvelle_PeriodAuto(ViSession Vi);
/* 2-wire resistance, ohms ("CONF:RES"). */
ViStatus Quvelle_Resistance(ViSession Vi, ViReal64 Range, ViReal64 Resolution);
ViStatus Quvelle_ResistanceAuto(ViSession Vi);
/* Thermocouple temperature, degrees Celsius ("CONF:TCO"). */
ViStatus Quvelle_TCouple(ViSession Vi);
/* Temperature, degrees Celsius ("CONF:TEMP"). */
ViStatus Quvelle_Temperture(ViSession Vi);
/* AC current, amperes ("CONF:CURR:AC"). */
ViStatus Quvelle_CurrentAC(ViSession Vi, ViReal64 Range, ViReal64 Resolution);
ViStatus Quvelle_CurrentACAuto(ViSession Vi);
/* DC current, amperes ("CONF:CURR:DC"). */
ViStatus Quvelle_CurrentDC(ViSession Vi, ViReal64 Range, ViReal64 Resolution);
ViStatus Quvelle_CurrentDCAuto(ViSession Vi);
ViStatus Quvelle_VoltageDC(ViSession Vi, ViReal64 Range, ViReal64 Resolution); /* volts ("CONF:VOLT:DC") */
ViStatus Quvelle_VoltageAC(ViSession Vi, ViReal64 Range, ViReal64 Resolution); /* volts ("CONF:VOLT:AC") */
ViStatus Quvelle_VoltageDCAuto(ViSession Vi);
ViStatus Quvelle_ACAuto(ViSession Vi); /* AC voltage */
/* DC voltage ratio of the input to the reference, Range in volts ("CONF:VOLT:DC:RAT"). */
ViStatus Quvelle_VoltageDCRatio(ViSession Vi, ViReal64 Range, ViReal64 Resolution);
ViStatus Quvelle_VoltageDCRatioAuto(ViSession Vi);

/* Configure and take one reading in Val: "MEAS:<function>? Range,Resolution", or in the Auto forms
 * "MEAS:<function>?" alone, in the units of the configure functions above. In simulation Val is the value
 * named at each function, whatever Range and Resolution. */
/* Capacitance. In simulation 0.00047. */
ViStatus Quvelle_MeasureCapacitance(ViSession Vi, ViReal64 Range, ViReal64 Resolution, ViReal64* Val);
ViStatus Quvelle_MeasureCapacitanceAuto(ViSession Vi, ViReal64* Val);
/* Continuity. In simulation 1.0. */
ViStatus Quvelle_MeasureContinuity(ViSession Vi, ViReal64* Val);
/* Diode. In simulation 1.0. */
ViStatus Quvelle_MeasureDiode(ViSession Vi, ViReal64* Val);
/* Frequency. In simulation 1000.0. */
ViStatus Quvelle_MeasureFrequency(ViSession Vi, ViReal64 Range, ViReal64 Resolution, ViReal64* Val);
ViStatus Quvelle_MeasureFrequencyAuto(ViSession Vi, ViReal64* Val);
/* 4-wire resistance. In simulation 470.0. */
ViStatus Quvelle_MeasureFResistance(ViSession Vi, ViReal64 Range, ViReal64 Resolution, ViReal64* Val);
ViStatus Quvelle_MeasureFResistanceAuto(ViSession Vi, ViReal64* Val);
/* Period. In simulation 0.001. */
ViStatus Quvelle_MeasurePeriod(ViSession Vi, ViReal64 Range, ViReal64 Resolution, ViReal64* Val);
ViStatus Quvelle_MeasurePeriodAuto(ViSession Vi, ViReal64* Val);
/* 2-wire resistance. In simulation 220.0. */
ViStatus Quvelle_MeasureResistance(ViSession Vi, ViReal64 Range, ViReal64 Resolution, ViReal64* Val);
ViStatus Quvelle_MeasureResistanceAuto(ViSession Vi, ViReal64* Val);
/* Thermocouple temperature. In simulation 26.0. */
ViStatus Quvelle_MeasureTCouple(ViSession Vi, ViReal64* Val);
/* Temperature. In simulation 28.0. */
ViStatus Quvelle_MeasureTemperture(ViSession Vi, ViReal64* Val);
/* AC current. In simulation 0.2. */
ViStatus Quvelle_MeasureCurrentAC(ViSession Vi, ViReal64 Range, ViReal64 Resolution, ViReal64* Val);
ViStatus Quvelle_MeasureCurrentACAuto(ViSession Vi, ViReal64* Val);
/* DC current. In simulation 0.1. */
ViStatus Quvelle_MeasureCurrentDC(ViSession Vi, ViReal64 Range, ViReal64 Resolution, ViReal64* Val);
ViStatus Quvelle_MeasureCurrentDCAuto(ViSession Vi, ViReal64* Val);
/* AC voltage. In simulation 110.0. */
ViStatus Quvelle_MeasureVoltageAC(ViSession Vi, ViReal64 Range, ViReal64 Resolution, ViReal64* Val);
ViStatus Quvelle_MeasureVoltageACAuto(ViSession Vi, ViReal64* Val);
/* DC voltage. In simulation 3.3. */
ViStatus Quvelle_MeasureVoltageDC(ViSession Vi, ViReal64 Range, ViReal64 Resolution, ViReal64* Val);
ViStatus Quvelle_MeasureVoltageDCAuto(ViSession Vi, ViReal64* Val);
/* DC voltage ratio. In simulation 50.0. */
ViStatus Quvelle_MeasureVoltageDCRatio(ViSession Vi, ViReal64 Range, ViReal64 Resolution, ViReal64* Val);
ViStatus Quvelle_MeasureVoltageDCRatioAuto(ViSession Vi, ViReal64* Val);

/* Direct I/O: raw bytes to and from the meter, past the driver; refused in simulation
 * (QUVELLE_ERROR_IO_GENERAL). */
/* Reads one reply of the meter, its line feed included: at most Count bytes into Buffer and their number into
 * ReturnCount. The rest of a longer reply waits for the next Quvelle_viRead, which VI_SUCCESS_MAX_CNT
 * announces; a call that sends the meter a command first (a driver call that talks to the meter, or a
 * Quvelle_viWrite) drops it, and a call that sends nothing keeps it (an attribute get or set that sends
 * nothing, such as QUVELLE_ATTR_SYSTEM_IO_TIMEOUT; the error and lock functions). The queries of one
 * Quvelle_viWrite are answered in order to the reads after it; a reply the driver's own call still owes (one
 * that came too late) is dropped, never returned, and with no reply owed the read takes the next message of
 * the meter. After a call that failed to get back in step with the meter (QUVELLE_ERROR_IO_TIMEOUT), the read
 * first waits for the reply to that call's marker and drops everything before it; without that reply within
 * QUVELLE_ATTR_SYSTEM_IO_TIMEOUT it reads nothing and fails with QUVELLE_ERROR_IO_TIMEOUT. Without a reply of
 * its own within QUVELLE_ATTR_SYSTEM_IO_TIMEOUT, VI_ERROR_TMO. */
ViStatus Quvelle_viRead(ViSession Vi, ViInt64 Count, ViByte Buffer[], ViInt64* ReturnCount);
/* Sends the Count bytes of Buffer as they are and gives their number in ReturnCount. The line feed that ends
 * a command is the caller's ("*IDN?\n"): without it the meter waits for the rest, the next Quvelle_viRead
 * ends in a timeout, and the next Quvelle_viWrite goes out as that rest. A driver call that talks to the meter
 * first ends such a line with a line feed of its own; when the line is left inside a quoted string or the data
 * of a block, where a line feed does not end it, the call fails with QUVELLE_ERROR_IO_GENERAL and sends
 * nothing. The bytes are read as the meter reads them: a line ends at a line feed outside quoted strings ('...'
 * or "...", a doubled quote staying inside) and block data (#<digit><length><data>, whose data may hold line
 * feeds; #0<data> up to the line feed, since a socket carries no END), and each line that holds a '?' outside
 * them owes one reply. The replies still owed to earlier writes and calls are dropped first; when that needs
 * getting back in step with the meter and it fails, QUVELLE_ERROR_IO_TIMEOUT and nothing is sent. */
ViStatus Quvelle_viWrite(ViSession Vi, ViInt64 Count, const ViByte Buffer[], ViInt64* ReturnCount);

#ifdef __cplusplus
}
#endif

#endif
