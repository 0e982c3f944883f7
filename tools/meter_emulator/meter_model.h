// The meter itself: its settings, status and error queue, and the SCPI commands that drive them.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "meter_emulator/fault.h"
#include "meter_emulator/meter_function.h"
#include "meter_emulator/program_message.h"

namespace quvelle::emulator {

enum class TriggerSource { Bus, Immediate, External };

// What the commands set and "*RST" restores.
struct MeterSettings {
  MeterFunction function = MeterFunction::DCVoltage;
  MeterFunction function2 = MeterFunction::DCVoltage;
  double range = InfoOf(MeterFunction::DCVoltage).defaultRange;
  double resolution = InfoOf(MeterFunction::DCVoltage).defaultResolution;
  bool autoRange = true;
  int32_t triggerCount = 1;
  double triggerDelay = 0.0;
  bool triggerDelayAuto = true;
  int32_t sampleCount = 1;
  TriggerSource triggerSource = TriggerSource::Immediate;

  bool operator==(const MeterSettings&) const = default;
};

// Understands, in short or long form, any letter case, with or without a leading ':':
//   *IDN?  *RST  *OPC?  *CLS  *ESR?  *TST?  SYST:ERR?
//   CONF:<function> [range[,resolution]]   MEAS:<function>? [range[,resolution]]   CONF?
//   FUNC "<function>"  FUNC?  FUNC2 "<function>"  FUNC2?  INIT  ABOR  FETC?  READ?
//   TRIG:COUN n  TRIG:DEL s  TRIG:DEL:AUTO 0|1|OFF|ON  SAMP:COUN n  TRIG:SOUR BUS|IMM|EXT, and their queries
//   EMULATOR:FAULT name[,argument...]|NONE  EMULATOR:FAULT?   (arm a fault of NamedFaults() for Respond, or
//   disarm it; say which is armed, as FaultToText writes it, or NONE)
// <function> is a pattern of MeterFunctions(): VOLT[:DC], VOLT:AC, VOLT[:DC]:RAT, CURR[:DC], RES, ...
// "CONF:" and "MEAS:" set both counts to 1; "READ?" and "FETC?" answer trigger count x sample count
// readings joined by ',', "MEAS:...?" one; a response message carries at most 50000 readings.
// Every unit of a compound line starts at the root of the command tree.
// Not thread-safe: its owner serialises the calls.
class MeterModel {
 public:
  static constexpr std::string_view kDefaultIdentity = "VANTORIX,Quvelle,SN000001,1.1.0.0";

  // What one received line comes to: its response message, and the fault that strikes it.
  struct Response {
    std::optional<std::string> text;  // as Execute gives it
    std::optional<Fault> fault;       // a cut comes without text: the line is not carried out
  };

  MeterModel();

  // Runs every unit of one program message (a received line without its line feed) and gives the
  // response message without its terminator: the replies of its queries joined by ';', or nullopt
  // when no query answered. An unknown header queues -113 and sets Command Error; a parameter the
  // command refuses queues -222 and sets Execution Error, changes nothing and gives no reply.
  std::optional<std::string> Execute(std::string_view message);
  // Execute with the armed fault: it strikes the next response (a cut, the next line), and counts down. A
  // line with an "EMULATOR:FAULT" unit is never struck, so that a fault can be looked at and replaced.
  Response Respond(std::string_view message);

  const MeterSettings& Settings() const { return m_settings; }
  void SetIdentity(std::string identity) { m_identity = std::move(identity); }
  void SetSelfTestResult(int32_t result) { m_selfTestResult = result; }
  void SetReading(MeterFunction function, double value);
  // Replaces a fault that has not struck yet, or not as many times as it was to, as "EMULATOR:FAULT" does.
  void ArmFault(Fault fault) { m_fault = std::move(fault); }
  bool FaultArmed() const { return m_fault.has_value(); }
  // Counts ("TRIG:COUN?", "SAMP:COUN?") answered in NR3 form, "+1.00000000E+01", as many SCPI meters do;
  // in NR1 form, "10", otherwise.
  void SetCountsInNr3Form(bool on) { m_bCountsInNr3Form = on; }

 private:
  using Parameters = std::vector<std::string>;
  struct Command;
  struct QueuedError {
    int32_t code;
    const char* text;
  };

  static const std::vector<Command>& Commands();

  std::optional<std::string> ExecuteUnits(const std::vector<ProgramUnit>& units);
  std::optional<std::string> ExecuteUnit(const ProgramUnit& unit);
  void QueueError(QueuedError error, uint8_t eventStatusBit);
  std::string NextError();
  void SelectFunction(MeterFunction function, const Parameters& parameters);
  void Configure(MeterFunction function, const Parameters& parameters);
  std::string Reading(MeterFunction function) const;
  std::optional<std::string> Readings();
  std::string Configuration() const;
  std::string Count(int32_t count) const;

  MeterSettings m_settings;
  std::string m_identity{kDefaultIdentity};
  int32_t m_selfTestResult = 0;
  bool m_bCountsInNr3Form = false;
  std::vector<double> m_readings;
  uint8_t m_eventStatus = 0;
  std::deque<QueuedError> m_errors;
  std::optional<Fault> m_fault;
  int64_t m_readingsInResponse = 0;  // by the units of the message Execute runs
};

}  // namespace quvelle::emulator
