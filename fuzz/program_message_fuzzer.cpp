// libFuzzer target of the meter emulator's message parser: the input is what the emulator receives, SCPI
// program messages framed as it frames them (a line feed in a string or a block's data ends none), run one
// after another on one meter (header matching, parameters, numbers and the error queue included). A response is one line: it must never hold a line feed. Whatever state the
// lines leave, the driver must understand the meter's replies to its own queries.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/fixed_replies.h"
#include "dmm/command_words.h"
#include "fuzz_check.h"
#include "meter_emulator/meter_model.h"
#include "meter_emulator/program_message.h"

namespace {

bool IsWord(std::string_view enumeration, std::string_view methodKey, std::string_view reply) {
  int32_t value = 0;
  int16_t flag = 0;
  void* target = enumeration == "VARIANT_BOOL" ? static_cast<void*>(&flag) : &value;
  return FindEnumCommandConverter(enumeration, methodKey)->CommandToEnum("", reply, target);
}

struct DriverQuery {
  const char* command;
  bool (*understood)(std::string_view reply);
};

constexpr DriverQuery kDriverQueries[] = {
    {"CONF?",
     [](std::string_view reply) {
       ConfigurationReply parsed;
       return SUCCEEDED(ParseConfigurationReply(reply, &parsed)) &&
              IsWord("QuvelleFunctionEnum", "IQuvelle.GetConfiguration", parsed.functionWord);
     }},
    {"FUNC?", [](std::string_view reply) { return IsWord("QuvelleFunctionEnum", "IQuvelle.Function", reply); }},
    {"FUNC2?", [](std::string_view reply) { return IsWord("QuvelleFunctionEnum", "IQuvelle.Function2", reply); }},
    {"TRIG:SOUR?",
     [](std::string_view reply) { return IsWord("QuvelleTriggerSourceEnum", "IQuvelleTrigger.Source", reply); }},
    {"TRIG:DEL:AUTO?",
     [](std::string_view reply) { return IsWord("VARIANT_BOOL", "IQuvelleTrigger.DelayAuto", reply); }},
    {"SYST:ERR?",
     [](std::string_view reply) {
       ErrorReply parsed;
       return SUCCEEDED(ParseErrorReply(reply, &parsed));
     }},
    {"*TST?",
     [](std::string_view reply) {
       SelfTestReply parsed;
       return SUCCEEDED(ParseSelfTestReply(reply, &parsed));
     }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view lines(reinterpret_cast<const char*>(data), size);
  quvelle::emulator::MeterModel meter;
  while (!lines.empty()) {
    // Each program message as the emulator frames it; what is left without its end, as a last one.
    const size_t length = quvelle::emulator::ProgramMessageLength(lines);
    const auto response = meter.Execute(lines.substr(0, length > 0 ? length - 1 : lines.size()));
    FuzzCheck(!response || response->find('\n') == std::string::npos, "a response is one line");
    lines.remove_prefix(length > 0 ? length : lines.size());
  }
  for (const DriverQuery& query : kDriverQueries) {
    const auto reply = meter.Execute(query.command);
    FuzzCheck(reply && query.understood(*reply), query.command);
  }
  return 0;
}
