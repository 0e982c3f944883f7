// The replies of the driver's fixed queries, parsed from the reply text alone: "*IDN?", "*TST?",
// ":SYST:ERR?", "*ESR?" and "CONF?". Each parser fills its fields and returns S_OK, or the failure that the
// reply means; the caller sends the query and reports.
#pragma once

#include <string>
#include <string_view>

#include "comrt/types.h"

// "*IDN?": the first four fields, each trimmed of white space. The reply is split at commas the way the
// platform's string tokenizer does it: runs of commas, also at the start and at the end, give no empty
// field. A field the reply lacks is empty. Always S_OK.
struct IdentityReply {
  std::string manufacturer, model, serialNumber, firmwareRevision;
};
HRESULT ParseIdentityReply(std::string_view reply, IdentityReply* parsed);

// An integer of a fixed reply: a whole number in a LONG's range, in any SCPI numeric form
// ("+1.00000000E+01" is 10). A fraction or a value beyond a LONG is no such integer, never a truncated one.
bool IsWholeLong(double value);

// "*TST?": the result, the integer at the reply's start (text after it is ignored), and the message it
// gives. E_UNEXPECTED when the reply does not begin with such an integer; the result is then 0.
struct SelfTestReply {
  LONG result = 0;
  std::string message;
};
HRESULT ParseSelfTestReply(std::string_view reply, SelfTestReply* parsed);
std::string SelfTestMessage(LONG result);

// ":SYST:ERR?": read with "%d,%$Ct", the error code (an integer), a comma and the message; the message is
// trimmed of white space, then of the double quotes at both ends, then of white space again. E_UNEXPECTED
// when the reply does not match; a whole code read before the mismatch is kept.
struct ErrorReply {
  LONG code = 0;
  std::string message;
};
HRESULT ParseErrorReply(std::string_view reply, ErrorReply* parsed);

// "*ESR?": the event status register, the integer at the reply's start. E_UNEXPECTED when the reply does not
// begin with one (the value is then 0); E_FAIL when it holds an error bit: query, device-dependent, execution
// or command error (operation complete, request control, user request and power on do not count).
struct EventStatusReply {
  LONG value = 0;
};
HRESULT ParseEventStatusReply(std::string_view reply, EventStatusReply* parsed);

// "CONF?": the function word, a blank, then range and resolution separated by a comma; double quotes
// anywhere are dropped. Leading blanks before the word and leading commas before the range are skipped. A
// field the reply lacks is empty; a number field is read by strtod in the "C" locale, 0.0 when it is blank
// or missing. E_UNEXPECTED when a number field holds anything but one number, or when a comma after the
// resolution begins a field too many; the caller turns the word into its enumeration value.
struct ConfigurationReply {
  std::string functionWord;
  double range = 0.0;
  double resolution = 0.0;
};
HRESULT ParseConfigurationReply(std::string_view reply, ConfigurationReply* parsed);

// Leading decimal digits as a 32-bit number, strtol's reading in the "C" locale: leading white space and a
// sign allowed, reading stops at the first other byte, none gives 0, values beyond the 32-bit range are
// clamped. Numeric option values are read this way.
LONG ReadDecimal(std::string_view text);
