// libFuzzer target of the driver's reply parsers. The first input byte picks the parser; the rest is the
// reply: "*IDN?", "*TST?", ":SYST:ERR?", "*ESR?", "CONF?" with its function word, or an enumeration reply
// read through the word tables of a method. Besides not crashing, each parse must agree with itself.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "core/fixed_replies.h"
#include "dmm/command_words.h"
#include "fuzz_check.h"

namespace {

void CheckIdentity(std::string_view reply) {
  IdentityReply parsed;
  FuzzCheck(ParseIdentityReply(reply, &parsed) == S_OK, "an identity reply always parses");
  for (const std::string* field : {&parsed.manufacturer, &parsed.model, &parsed.serialNumber, &parsed.firmwareRevision})
    FuzzCheck(field->find(',') == std::string::npos, "an identity field holds no comma");
}

// "*TST?" and "*ESR?" replies are read by one integer rule, so the two parsers agree on every reply.
void CheckSelfTest(std::string_view reply) {
  SelfTestReply parsed;
  EventStatusReply status;
  const HRESULT statusHr = ParseEventStatusReply(reply, &status);
  if (SUCCEEDED(ParseSelfTestReply(reply, &parsed))) {
    FuzzCheck(parsed.message == SelfTestMessage(parsed.result), "the self-test message matches its result");
    FuzzCheck(statusHr != E_UNEXPECTED && status.value == parsed.result, "both integer replies read one value");
  } else {
    FuzzCheck(parsed.result == 0, "a refused self-test reply gives result 0");
    FuzzCheck(statusHr == E_UNEXPECTED, "a reply refused as one integer is refused as the other");
  }
}

void CheckError(std::string_view reply) {
  ErrorReply parsed;
  ParseErrorReply(reply, &parsed);
}

void CheckEventStatus(std::string_view reply) {
  EventStatusReply parsed;
  const HRESULT hr = ParseEventStatusReply(reply, &parsed);
  if (hr == E_UNEXPECTED)
    FuzzCheck(parsed.value == 0, "a reply without an integer gives no value");
  else
    FuzzCheck((hr == E_FAIL) == ((parsed.value & 0x3C) != 0), "an error bit, and only one, fails the status query");
}

void CheckConfiguration(std::string_view reply) {
  ConfigurationReply parsed;
  if (FAILED(ParseConfigurationReply(reply, &parsed))) return;
  int32_t function = 0;
  FindEnumCommandConverter("QuvelleFunctionEnum", "IQuvelle.GetConfiguration")
      ->CommandToEnum("", parsed.functionWord, &function);
}

// A reply word known to a method's table must name a value whose word reads back as that value.
void CheckWords(std::string_view reply) {
  static constexpr const char* kEnumerations[][2] = {
      {"QuvelleFunctionEnum", ""},
      {"QuvelleFunctionEnum", "IQuvelle.Function"},
      {"QuvelleTriggerSourceEnum", "IQuvelleTrigger.Source"},
      {"VARIANT_BOOL", "IQuvelleTrigger.DelayAuto"},
  };
  for (const auto& [enumeration, methodKey] : kEnumerations) {
    const IEnumCommandConverter* words = FindEnumCommandConverter(enumeration, methodKey);
    FuzzCheck(words != nullptr, "every enumeration of the table has words");
    const bool wide = std::string_view(enumeration) != "VARIANT_BOOL";
    int32_t value = 0;
    int16_t flag = 0;
    if (!words->CommandToEnum("", reply, wide ? static_cast<void*>(&value) : &flag)) continue;
    if (!wide) value = flag;
    std::string word;
    FuzzCheck(words->EnumToCommand("", value, &word), "a value read from a word has a word");
    int32_t again = 0;
    int16_t flagAgain = 0;
    FuzzCheck(words->CommandToEnum("", word, wide ? static_cast<void*>(&again) : &flagAgain),
              "a value's word is understood");
    FuzzCheck((wide ? again : flagAgain) == value, "a value's word reads back as the value");
  }
}

constexpr void (*kParsers[])(std::string_view) = {CheckIdentity,      CheckSelfTest, CheckError, CheckEventStatus,
                                                  CheckConfiguration, CheckWords};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  kParsers[data[0] % std::size(kParsers)](std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  return 0;
}
