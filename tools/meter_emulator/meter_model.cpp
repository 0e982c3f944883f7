/*
 * Acts as the meter behind the connections: it keeps settings, readings, status, error queue and
 * the armed fault, and turns a line into a response. Respond parses the line into units,
 * ExecuteUnits runs them in order and joins their replies, and ExecuteUnit looks each one up in
 * the table that Commands builds. Refused units queue an error, to be fetched later with
 * "SYST:ERR?", and give no reply. Respond also decides whether the fault strikes, but leaves
 * carrying it out to the caller. There is no locking here; MeterEmulator holds its mutex around
 * its calls.
 */
#include "meter_emulator/meter_model.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <utility>

#include "meter_emulator/header_pattern.h"
#include "meter_emulator/named_fault.h"
#include "meter_emulator/number_text.h"

namespace quvelle::emulator {

namespace {

// Bits of the event status that "*ESR?" answers and clears: a bad parameter and an unknown header
// together read 48.
constexpr uint8_t kExecutionError = 0x10;
constexpr uint8_t kCommandError = 0x20;
constexpr size_t kErrorQueueCapacity = 20;
constexpr int kReadingDigits = 8;        // "+3.30000000E+00"
constexpr int kConfigurationDigits = 6;  // "+1.000000E+01"
// Used as the lower bound where zero must be refused, since the bounds of RealIn are inclusive.
constexpr double kSmallestPositive = std::numeric_limits<double>::min();
// The readings one response message may carry, however many "READ?" and "FETC?" it answers: as many as
// the largest count allows, 800 KB.
constexpr int64_t kReadingsMax = 50000;

// Thrown by the parameter readers below; the command's state changes come after all its reads.
struct BadParameter {};

void ExpectCount(const std::vector<std::string>& parameters, size_t low, size_t high) {
  if (parameters.size() < low || parameters.size() > high) throw BadParameter{};
}

double RealIn(const std::string& text, double low, double high) {
  const auto value = ParseReal(text);
  if (!value || *value < low || *value > high) throw BadParameter{};
  return *value;
}

int32_t IntegerIn(const std::string& text, int32_t low, int32_t high) {
  const auto value = ParseInteger(text);
  if (!value || *value < low || *value > high) throw BadParameter{};
  return *value;
}

bool Boolean(const std::string& text) {
  // A pattern in capitals has equal short and long forms, so this is a plain comparison that
  // ignores case. Other texts must be the integers 0 or 1; "2" is refused.
  if (HeaderPattern("ON").Matches(text)) return true;
  if (HeaderPattern("OFF").Matches(text)) return false;
  return IntegerIn(text, 0, 1) == 1;
}

// The words "FUNC" takes are the header nodes of the function's "CONF:" command, in quotes.
MeterFunction QuotedFunction(const std::string& parameter) {
  const auto word = Unquote(parameter);
  if (word) {
    // The patterns with their optional nodes apply here as well: "VOLT" and "VOLT:DC" both select
    // DCVoltage, and "FUNC?" answers "VOLT" after either.
    for (const MeterFunctionInfo& info : MeterFunctions()) {
      if (HeaderPattern(info.pattern).Matches(*word)) return info.function;
    }
  }
  throw BadParameter{};
}

struct TriggerSourceWord {
  TriggerSource source;
  const char* pattern;
  const char* reply;
};
// The rows must follow the values of TriggerSource from 0 on, because TriggerSourceReply uses the
// value as index. TriggerSourceNamed searches and would work in any order.
constexpr std::array<TriggerSourceWord, 3> kTriggerSources{{
    {TriggerSource::Bus, "BUS", "BUS"},
    {TriggerSource::Immediate, "IMMediate", "IMM"},
    {TriggerSource::External, "EXTernal", "EXT"},
}};

TriggerSource TriggerSourceNamed(const std::string& text) {
  for (const TriggerSourceWord& word : kTriggerSources) {
    if (HeaderPattern(word.pattern).Matches(text)) return word.source;
  }
  throw BadParameter{};
}

const char* TriggerSourceReply(TriggerSource source) { return kTriggerSources.at(static_cast<size_t>(source)).reply; }

std::string Quoted(std::string_view text) { return '"' + std::string(text) + '"'; }

constexpr char kFaultHeader[] = "EMULator:FAULt";

bool IsFaultHeader(const std::string& header) {
  // Built once, since Respond asks this for the units of every line.
  static const HeaderPattern pattern(kFaultHeader);
  return pattern.Matches(header);
}

}  // namespace

// One row of the command table. A header that can be both set and asked has two rows, told apart
// by query.
struct MeterModel::Command {
  HeaderPattern header;
  bool query;
  // Gives the reply of a query; throws BadParameter for parameters it refuses.
  std::function<std::optional<std::string>(MeterModel&, const Parameters&)> run;
};

MeterModel::MeterModel() {
  // One entry per function in table order, so that the enum value can index m_readings as it does
  // the table.
  for (const MeterFunctionInfo& info : MeterFunctions()) m_readings.push_back(info.defaultReading);
}

std::string MeterModel::Count(int32_t count) const {
  // A count of 5 reads "5", or "+5.00000000E+00" in the scientific form.
  return m_bCountsInNr3Form ? FormatScientific(count, kReadingDigits) : std::to_string(count);
}

void MeterModel::SetReading(MeterFunction function, double value) {
  m_readings.at(static_cast<size_t>(function)) = value;
}

const std::vector<MeterModel::Command>& MeterModel::Commands() {
  // Built at the first call and shared by all models, which is why the functions in it take the
  // model as an argument instead of capturing one.
  static const std::vector<Command> commands = [] {
    using Reply = std::optional<std::string>;
    using Text = const std::string&;
    // A query and an action take no parameters, a setting exactly one.
    const auto query = [](const char* pattern, std::function<std::string(MeterModel&)> answer) {
      // The handler is captured by value because it must outlive this helper's call and live on in
      // the table.
      return Command{HeaderPattern(pattern), true, [answer](MeterModel& m, const Parameters& p) -> Reply {
                       ExpectCount(p, 0, 0);
                       return answer(m);
                     }};
    };
    const auto action = [](const char* pattern, std::function<void(MeterModel&)> act) {
      return Command{HeaderPattern(pattern), false, [act](MeterModel& m, const Parameters& p) -> Reply {
                       ExpectCount(p, 0, 0);
                       act(m);
                       return std::nullopt;
                     }};
    };
    const auto setting = [](const char* pattern, std::function<void(MeterModel&, Text)> set) {
      return Command{HeaderPattern(pattern), false, [set](MeterModel& m, const Parameters& p) -> Reply {
                       // Comes before p[0] is read, which would be out of bounds for a setting
                       // sent without a parameter.
                       ExpectCount(p, 1, 1);
                       set(m, p[0]);
                       return std::nullopt;
                     }};
    };
    const auto ignore = [](MeterModel&) {};
    // Not made with the query helper, whose handlers must give a text: Readings may have none to
    // give when too much is asked for.
    const auto readings = [](MeterModel& m, const Parameters& p) -> Reply {
      ExpectCount(p, 0, 0);
      return m.Readings();
    };

    std::vector<Command> table{
        query("*IDN", [](MeterModel& m) { return m.m_identity; }),
        action("*RST", [](MeterModel& m) { m.m_settings = MeterSettings{}; }),
        query("*OPC", [](MeterModel&) { return std::string("1"); }),
        // The status byte: an error queued (4) and an event recorded (32, the summary of *ESR?).
        query("*STB",
              [](MeterModel& m) { return std::to_string((m.m_errors.empty() ? 0 : 4) | (m.m_eventStatus ? 32 : 0)); }),
        action("*CLS",
               [](MeterModel& m) {
                 // Empties both things that "*STB?" sums up. The settings and the armed fault stay
                 // as they are.
                 m.m_eventStatus = 0;
                 m.m_errors.clear();
               }),
        query("*ESR", [](MeterModel& m) { return std::to_string(std::exchange(m.m_eventStatus, 0)); }),
        query("*TST", [](MeterModel& m) { return std::to_string(m.m_selfTestResult); }),
        query("SYSTem:ERRor[:NEXT]", [](MeterModel& m) { return m.NextError(); }),
        query("CONFigure", [](MeterModel& m) { return m.Configuration(); }),
        setting("[SENSe:]FUNCtion", [](MeterModel& m, Text p) { m.SelectFunction(QuotedFunction(p), {}); }),
        query("[SENSe:]FUNCtion", [](MeterModel& m) { return Quoted(InfoOf(m.m_settings.function).word); }),
        setting("[SENSe:]FUNCtion2", [](MeterModel& m, Text p) { m.m_settings.function2 = QuotedFunction(p); }),
        query("[SENSe:]FUNCtion2", [](MeterModel& m) { return Quoted(InfoOf(m.m_settings.function2).word); }),
        action("INITiate[:IMMediate]", ignore),
        action("ABORt", ignore),
        {HeaderPattern("FETCh"), true, readings},
        {HeaderPattern("READ"), true, readings},
        setting("TRIGger:COUNt", [](MeterModel& m, Text p) { m.m_settings.triggerCount = IntegerIn(p, 1, 50000); }),
        query("TRIGger:COUNt", [](MeterModel& m) { return m.Count(m.m_settings.triggerCount); }),
        setting("TRIGger:DELay", [](MeterModel& m, Text p) { m.m_settings.triggerDelay = RealIn(p, 0, 3600); }),
        query("TRIGger:DELay",
              [](MeterModel& m) { return FormatScientific(m.m_settings.triggerDelay, kReadingDigits); }),
        setting("TRIGger:DELay:AUTO", [](MeterModel& m, Text p) { m.m_settings.triggerDelayAuto = Boolean(p); }),
        query("TRIGger:DELay:AUTO",
              [](MeterModel& m) { return std::string(m.m_settings.triggerDelayAuto ? "1" : "0"); }),
        setting("SAMPle:COUNt", [](MeterModel& m, Text p) { m.m_settings.sampleCount = IntegerIn(p, 1, 50000); }),
        query("SAMPle:COUNt", [](MeterModel& m) { return m.Count(m.m_settings.sampleCount); }),
        setting("TRIGger:SOURce", [](MeterModel& m, Text p) { m.m_settings.triggerSource = TriggerSourceNamed(p); }),
        query("TRIGger:SOURce",
              [](MeterModel& m) { return std::string(TriggerSourceReply(m.m_settings.triggerSource)); }),
        {HeaderPattern(kFaultHeader), false,
         [](MeterModel& m, const Parameters& p) -> Reply {
           // Taken before the fault names are tried, since NONE disarms and is no fault itself.
           if (p.size() == 1 && HeaderPattern("NONE").Matches(p[0])) {
             m.m_fault.reset();
             return std::nullopt;
           }
           const auto fault = FaultFromWords(p);
           // Thrown before m_fault is touched, so a refused name leaves the earlier fault armed.
           if (!fault) throw BadParameter{};
           m.m_fault = *fault;
           return std::nullopt;
         }},
        query(kFaultHeader,
              [](MeterModel& m) { return m.m_fault ? FaultToText(*m.m_fault).value_or("unnamed") : "NONE"; }),
    };
    // "CONF:<function> [range[,resolution]]" and its measuring twin "MEAS:<function>? [range[,resolution]]".
    for (const MeterFunctionInfo& info : MeterFunctions()) {
      const MeterFunction f = info.function;
      // The function's pattern is appended with its brackets, so "CONF:VOLT" and "CONF:VOLT:DC"
      // reach the same row.
      table.push_back({HeaderPattern(std::string("CONFigure:") + info.pattern), false,
                       [f](MeterModel& m, const Parameters& p) -> Reply {
                         m.Configure(f, p);
                         return std::nullopt;
                       }});
      table.push_back({HeaderPattern(std::string("MEASure:") + info.pattern), true,
                       [f](MeterModel& m, const Parameters& p) -> Reply {
                         // Refused parameters throw here, so a bad "MEAS" queues an error and
                         // answers no reading. A good one answers a single reading, which is not
                         // counted towards kReadingsMax.
                         m.Configure(f, p);
                         return m.Reading(f);
                       }});
    }
    return table;
  }();
  return commands;
}

std::optional<std::string> MeterModel::Execute(std::string_view message) {
  return ExecuteUnits(ParseProgramMessage(message));
}

MeterModel::Response MeterModel::Respond(std::string_view message) {
  const std::vector<ProgramUnit> units = ParseProgramMessage(message);
  // One such unit exempts the whole line, so "EMUL:FAUL NO-REPLY;EMUL:FAUL?" gets its answer
  // although the fault is armed by then.
  const bool controlsTheFault =
      std::ranges::any_of(units, [](const ProgramUnit& unit) { return IsFaultHeader(unit.header); });
  Response response;
  // A cut is decided before anything runs, because its line must not be carried out. It needs no
  // reply to strike and is disarmed at once, whatever its times.
  if (!controlsTheFault && m_fault && m_fault->kind == Fault::Kind::CutConnection) {
    response.fault = std::exchange(m_fault, std::nullopt);
    return response;
  }
  response.text = ExecuteUnits(units);
  // Lines without a reply leave the fault armed: after a setting it still waits for the next
  // query.
  if (response.text && !controlsTheFault && m_fault) {
    // Copied before the count goes down, so the copy tells how many strikes were left, this one
    // included. NoReplies(3) is handed out with times 3, 2 and 1 and then disarmed; SendInPieces
    // starts its round from that number.
    response.fault = m_fault;
    if (--m_fault->times < 1) m_fault.reset();
  }
  return response;
}

std::optional<std::string> MeterModel::ExecuteUnits(const std::vector<ProgramUnit>& units) {
  std::optional<std::string> response;
  // The allowance for readings is per message, so it starts afresh here and is shared by the units
  // below.
  m_readingsInResponse = 0;
  for (const ProgramUnit& unit : units) {
    const auto reply = ExecuteUnit(unit);
    // A unit without a reply adds no separator: "*OPC?;*CLS;*OPC?" answers "1;1". A refused unit
    // does not stop those after it.
    if (!reply) continue;
    if (response) {
      *response += ';' + *reply;
    } else {
      response = reply;
    }
  }
  return response;
}

std::optional<std::string> MeterModel::ExecuteUnit(const ProgramUnit& unit) {
  for (const Command& command : Commands()) {
    // The query mark must agree as well as the header, so "*RST?" finds no row and ends as an
    // undefined header.
    if (command.query != unit.query || !command.header.Matches(unit.header)) continue;
    try {
      return command.run(*this, unit.parameters);
    } catch (const BadParameter&) {
      // The handlers above read their parameters before they change anything, so a refused command
      // leaves the settings untouched.
      QueueError({-222, "Data out of range"}, kExecutionError);
      return std::nullopt;
    }
  }
  QueueError({-113, "Undefined header"}, kCommandError);
  return std::nullopt;
}

// A full queue keeps its oldest errors and reports the loss in its last entry.
void MeterModel::QueueError(QueuedError error, uint8_t eventStatusBit) {
  // Set even when the queue is full, so "*ESR?" still tells of an error whose entry is lost.
  m_eventStatus |= eventStatusBit;
  if (m_errors.size() < kErrorQueueCapacity) {
    m_errors.push_back(error);
  } else {
    // The 21st error overwrites the 20th entry; further ones write the same text again until
    // entries are read or cleared.
    m_errors.back() = {-350, "Queue overflow"};
  }
}

std::string MeterModel::NextError() {
  // Stands when the queue is empty and gives +0,"No error". Otherwise the oldest entry is taken
  // out, so each error is reported once.
  QueuedError error{0, "No error"};
  if (!m_errors.empty()) {
    error = m_errors.front();
    m_errors.pop_front();
  }
  // A negative code brings its own sign; the others get a plus.
  return (error.code < 0 ? "" : "+") + std::to_string(error.code) + ',' + Quoted(error.text);
}

// No parameters leave range and resolution to the meter; a range alone keeps the default resolution.
void MeterModel::SelectFunction(MeterFunction function, const Parameters& parameters) {
  const MeterFunctionInfo& info = InfoOf(function);
  // A default range of 0 marks a function without range, so "CONF:DIOD 10" is refused while
  // "CONF:VOLT 10" is accepted.
  ExpectCount(parameters, 0, info.defaultRange > 0 ? 2 : 0);
  const double range = parameters.empty() ? info.defaultRange : RealIn(parameters[0], kSmallestPositive, info.maxRange);
  // The range just read is the upper bound, so "CONF:VOLT 10,20" is refused.
  const double resolution =
      parameters.size() < 2 ? info.defaultResolution : RealIn(parameters[1], kSmallestPositive, range);
  // Assigned only after all the reads that may throw; otherwise a refused resolution would leave
  // the new function with the old range.
  m_settings.function = function;
  m_settings.range = range;
  m_settings.resolution = resolution;
  m_settings.autoRange = parameters.empty();
}

// What "CONF:" and "MEAS:" do: the function, then one trigger taking one reading.
void MeterModel::Configure(MeterFunction function, const Parameters& parameters) {
  // Called first because it may throw: a refused "CONF" then keeps the trigger and sample counts
  // too. "FUNC" calls SelectFunction directly and so leaves the counts alone.
  SelectFunction(function, parameters);
  m_settings.triggerCount = 1;
  m_settings.sampleCount = 1;
}

std::string MeterModel::Reading(MeterFunction function) const {
  return FormatScientific(m_readings.at(static_cast<size_t>(function)), kReadingDigits);
}

// Trigger count x sample count readings of the present function, joined by ','. More than the response
// message may still carry queue -223 and give no reply.
std::optional<std::string> MeterModel::Readings() {
  // Multiplied in 64 bits, because two counts of 50000 give 2500000000, more than an int32_t
  // holds.
  const int64_t count = int64_t{m_settings.triggerCount} * m_settings.sampleCount;
  // Compared with what is left, not with the full limit: at 200 triggers of 150 samples the first
  // "READ?" takes 30000, and a second in the same message finds 20000 left and is refused whole.
  if (count > kReadingsMax - m_readingsInResponse) {
    QueueError({-223, "Too much data"}, kExecutionError);
    return std::nullopt;
  }
  m_readingsInResponse += count;
  const std::string reading = Reading(m_settings.function);
  std::string text;
  // Formatted once and repeated, since the readings are all equal. At 15 characters and a comma
  // each, 50000 of them need 800000 bytes, reserved in one step.
  text.reserve(static_cast<size_t>(count) * (reading.size() + 1));
  for (int64_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += reading;
  }
  return text;
}

// "\"VOLT +1.000000E+01,+3.000000E-06\"", or the word alone for a function without range.
std::string MeterModel::Configuration() const {
  const MeterFunctionInfo& info = InfoOf(m_settings.function);
  std::string text = info.word;
  // The same test by which SelectFunction refuses parameters, so range and resolution appear only
  // for functions that accept them.
  if (info.defaultRange > 0) {
    text += ' ' + FormatScientific(m_settings.range, kConfigurationDigits) + ',' +
            FormatScientific(m_settings.resolution, kConfigurationDigits);
  }
  return Quoted(text);
}

}  // namespace quvelle::emulator
