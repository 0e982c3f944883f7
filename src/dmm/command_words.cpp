/*
 * Translates between enumeration values and the words of the meter's commands. Fixed word lists
 * are turned into converters that are built once and shared by all callers.
 * FindEnumCommandConverter picks the enumeration by name and passes the method key to the matching
 * GetEnumCommandConverter, which looks through kInstrumentCommands to see whether that method uses
 * the enumeration and, for functions, whether its words are quoted.
 */
#include "dmm/command_words.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/text_util.h"
#include "dmm/method_facts.h"

namespace {

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::ranges::any_of(names, [name](std::string_view candidate) { return EqualsIgnoreCase(name, candidate); });
}

template <class T>
CEnumCommandConverter<T> ConverterForEveryModel(const std::vector<CEnumCommandEntry<T>>& rows) {
  std::vector<std::unique_ptr<CEnumCommand<T>>> tables;
  // Added with push_back because an initializer list would have to copy the unique_ptr, which
  // cannot be copied.
  tables.push_back(std::make_unique<CEnumCommand<T>>(std::string(), rows));
  return CEnumCommandConverter<T>(std::move(tables));
}

constexpr std::pair<QuvelleFunctionEnum, std::string_view> kFunctionWords[] = {
    {QuvelleFunctionDiode, "DIOD"},         {QuvelleFunctionDCVoltage, "VOLT"},
    {QuvelleFunctionACVoltage, "VOLT:AC"},  {QuvelleFunctionDCCurrent, "CURR"},
    {QuvelleFunctionACCurrent, "CURR:AC"},  {QuvelleFunctionResistance, "RES"},
    {QuvelleFunctionContinuity, "CONT"},    {QuvelleFunctionDCVoltageRatio, "VOLT:RAT"},
    {QuvelleFunctionFResistance, "FRES"},   {QuvelleFunctionFrequency, "FREQ"},
    {QuvelleFunctionPeriod, "PER"},         {QuvelleFunctionTemperture, "TEMP"},
    {QuvelleFunctionTCouple, "TCO"},
};

// The meter reports its function in double quotes and expects it so in the function commands.
enum class Quoting { Plain, Quoted };

// The quotes become part of the word itself: VOLT:AC has 7 characters when plain and 9 when
// quoted.
CEnumCommandConverter<QuvelleFunctionEnum> FunctionConverter(Quoting quoting) {
  std::vector<CEnumCommandEntry<QuvelleFunctionEnum>> rows;
  for (const auto& [value, word] : kFunctionWords)
    rows.push_back({value, {quoting == Quoting::Quoted ? "\"" + std::string(word) + "\"" : std::string(word)}});
  return ConverterForEveryModel(rows);
}

CEnumCommandConverter<QuvelleTriggerSourceEnum> TriggerSourceConverter() {
  return ConverterForEveryModel<QuvelleTriggerSourceEnum>({{QuvelleTriggerSourceBus, {"BUS"}},
                                                           {QuvelleTriggerSourceImmediate, {"IMM"}},
                                                           {QuvelleTriggerSourceExternal, {"EXT"}}});
}

// Both 1 and VARIANT_TRUE are sent as "1"; "1" reads back as VARIANT_TRUE.
CEnumCommandConverter<short> OnOffConverter() {
  return ConverterForEveryModel<short>({{1, {"1"}}, {VARIANT_TRUE, {"1"}}, {VARIANT_FALSE, {"0"}}});
}

// Whether the method key ("IQuvelle.Function", any letter case) names the row's method.
bool IsKeyOf(std::string_view methodKey, const InstrumentCommandRow& row) {
  // Without the npos test, a key that has no dot would be compared whole with both names, since
  // npos + 1 wraps to 0.
  const size_t dot = methodKey.find('.');
  return dot != std::string_view::npos && EqualsIgnoreCase(methodKey.substr(0, dot), row.interfaceName) &&
         EqualsIgnoreCase(methodKey.substr(dot + 1), row.member);
}

// The command row of the method key whose command or reply names the conversion ("%{QuvelleFunctionEnum}");
// null for none.
const InstrumentCommandRow* RowNaming(std::string_view methodKey, std::string_view conversion) {
  for (const InstrumentCommandRow& row : kInstrumentCommands) {
    // The search is case-sensitive, unlike the key comparison. A row of the right method that
    // lacks the conversion is passed over, so a later row with the same key can still match; the
    // first row that meets both conditions decides.
    const bool names = std::string_view(row.facts.command).find(conversion) != std::string_view::npos ||
                       std::string_view(row.facts.reply).find(conversion) != std::string_view::npos;
    if (names && IsKeyOf(methodKey, row)) return &row;
  }
  return nullptr;
}

}  // namespace

template <>
CEnumCommandConverter<QuvelleFunctionEnum>* GetEnumCommandConverter(std::string_view methodKey) {
  // Both converters are built on the first call and live until the program ends, so callers may
  // keep the pointer but must not delete it.
  static auto plain = FunctionConverter(Quoting::Plain);
  static auto quoted = FunctionConverter(Quoting::Quoted);
  if (methodKey.empty()) return &plain;
  const InstrumentCommandRow* row = RowNaming(methodKey, "%{QuvelleFunctionEnum}");
  // The method exists without this enumeration, or the key is unknown: both give null.
  if (!row) return nullptr;
  return row->quotedWords ? &quoted : &plain;
}

template <>
CEnumCommandConverter<QuvelleTriggerSourceEnum>* GetEnumCommandConverter(std::string_view methodKey) {
  static auto triggerSource = TriggerSourceConverter();
  // Trigger words have no quoted form, so it is enough that a row exists; its quotedWords is not
  // consulted.
  if (methodKey.empty() || RowNaming(methodKey, "%{QuvelleTriggerSourceEnum}")) return &triggerSource;
  return nullptr;
}

// Every method has the on/off words.
template <>
CEnumCommandConverter<short>* GetEnumCommandConverter(std::string_view) {
  static auto onOff = OnOffConverter();
  return &onOff;
}

// Accepts several spellings of each enumeration, compared whole and without regard to case. Null
// has two causes that the caller cannot tell apart: a name that is not listed here, or a listed
// enumeration that the method's command and reply do not mention.
IEnumCommandConverter* FindEnumCommandConverter(std::string_view enumName, std::string_view methodKey) {
  if (IsOneOf(enumName, {"VARIANT_BOOL"})) return GetEnumCommandConverter<short>(methodKey);
  if (IsOneOf(enumName, {"Function", "QuvelleFunctionEnum", "QuvelleFunction", "FunctionEnum"}))
    return GetEnumCommandConverter<QuvelleFunctionEnum>(methodKey);
  if (IsOneOf(enumName, {"TriggerSource", "QuvelleTriggerSourceEnum", "QuvelleTriggerSource", "TriggerSourceEnum"}))
    return GetEnumCommandConverter<QuvelleTriggerSourceEnum>(methodKey);
  return nullptr;
}
