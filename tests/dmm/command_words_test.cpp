/*
 * Checks the translation between enumeration values and the words the meter uses for them, in both
 * directions. The tests look up a converter by enumeration name and method key; the first two then
 * pass values and reply texts through it with Word and Value, and the last checks only which pairs
 * have a converter. The key counts as much as the name: the same enumeration gives bare words,
 * quoted words or no converter, depending on the method.
 */
#include "dmm/command_words.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Indexed by the enumeration value, so the order is part of the expectation: index 2 is VOLT:AC.
// The loop below needs an entry for every value from QuvelleFunctionDiode to
// QuvelleFunctionTCouple.
constexpr const char* kFunctionWords[] = {"DIOD", "VOLT", "VOLT:AC", "CURR", "CURR:AC", "RES",  "CONT",
                                          "VOLT:RAT", "FRES", "FREQ", "PER", "TEMP", "TCO"};

// A null converter and a refused value give the same marker, so a failed lookup shows up as a
// failed comparison and not as a crash.
std::string Word(const IEnumCommandConverter* converter, int32_t value) {
  std::string word;
  return converter && converter->EnumToCommand("Quvelle", value, &word) ? word : "<none>";
}

std::optional<int32_t> Value(const IEnumCommandConverter* converter, std::string_view text) {
  int32_t value = -1;
  if (!converter || !converter->CommandToEnum("Quvelle", text, &value)) return std::nullopt;
  return value;
}

TEST(CommandWords, FunctionWordsArePlainForConfigurationAndQuotedForTheFunctionProperties) {
  const IEnumCommandConverter* plain = FindEnumCommandConverter("QuvelleFunctionEnum", "IQuvelle.GetConfiguration");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(FindEnumCommandConverter("QuvelleFunctionEnum", ""), plain);
  for (const char* key : {"IQuvelle.Function", "IQuvelle.Function2"}) {
    SCOPED_TRACE(key);
    const IEnumCommandConverter* quoted = FindEnumCommandConverter("QuvelleFunctionEnum", key);
    ASSERT_NE(quoted, nullptr);
    for (int32_t value = QuvelleFunctionDiode; value <= QuvelleFunctionTCouple; ++value) {
      const std::string word = kFunctionWords[value];
      EXPECT_EQ(Word(plain, value), word);
      EXPECT_EQ(Word(quoted, value), "\"" + word + "\"");
      EXPECT_EQ(Value(quoted, "\"" + word + "\"\n"), value);
      EXPECT_EQ(Value(plain, word), value);
      EXPECT_EQ(Value(quoted, word), std::nullopt);  // FUNC? answers in quotes only
    }
    // The longest word, VOLT:RAT, has 8 characters, and the two quotes make it 10.
    EXPECT_EQ(quoted->GetMaxCommandLength(), 10);
    // 13 is the first value past the 13 words, which take 0 to 12.
    EXPECT_EQ(Word(quoted, 13), "<none>");
  }
  EXPECT_EQ(plain->GetMaxCommandLength(), 8);
  // Words must match in letter case, unlike the enumeration names and method keys used for the
  // lookup.
  EXPECT_EQ(Value(plain, "volt:ac"), std::nullopt);
}

TEST(CommandWords, TriggerSourceAndOnOffWords) {
  const IEnumCommandConverter* source = FindEnumCommandConverter("QuvelleTriggerSourceEnum", "IQuvelleTrigger.Source");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(Word(source, QuvelleTriggerSourceBus), "BUS");
  EXPECT_EQ(Word(source, QuvelleTriggerSourceImmediate), "IMM");
  EXPECT_EQ(Word(source, QuvelleTriggerSourceExternal), "EXT");
  EXPECT_EQ(Value(source, "EXT\r\n"), QuvelleTriggerSourceExternal);
  EXPECT_EQ(source->GetMaxCommandLength(), 3);

  const IEnumCommandConverter* onOff = FindEnumCommandConverter("VARIANT_BOOL", "IQuvelleTrigger.DelayAuto");
  ASSERT_NE(onOff, nullptr);
  EXPECT_EQ(Word(onOff, VARIANT_TRUE), "1");
  EXPECT_EQ(Word(onOff, 1), "1");
  EXPECT_EQ(Word(onOff, VARIANT_FALSE), "0");
  EXPECT_EQ(onOff->GetMaxCommandLength(), 1);
  // The variable has the 16-bit width of VARIANT_BOOL, and it starts at a value that is neither
  // VARIANT_TRUE nor VARIANT_FALSE, so a call that wrote nothing would be noticed. The word 1 must
  // come back as VARIANT_TRUE, which is -1, not as the number 1.
  int16_t flag = 0x77;
  ASSERT_TRUE(onOff->CommandToEnum("Quvelle", "1", &flag));
  EXPECT_EQ(flag, VARIANT_TRUE);
  ASSERT_TRUE(onOff->CommandToEnum("Quvelle", "0\n", &flag));
  EXPECT_EQ(flag, VARIANT_FALSE);
}

TEST(CommandWords, WhichMethodsHaveWords) {
  struct Case {
    const char* enumName;
    const char* methodKey;
    bool found;
  };
  const Case cases[] = {
      {"quvellefunctionenum", "iquvelle.function", true},  // names and keys in any letter case
      {"Function", "IQuvelle.GetConfiguration", true},
      {"QuvelleFunction", "", true},
      {"FunctionEnum", "IQUVELLE.FUNCTION2", true},
      {"QuvelleFunctionEnum", "IQuvelle.Read", false},
      {"QuvelleFunctionEnum", "IQuvelleTrigger.Source", false},
      {"TriggerSource", "", true},
      {"QuvelleTriggerSource", "iquvelletrigger.source", true},
      {"TriggerSourceEnum", "IQuvelle.Function", false},
      {"variant_bool", "IQuvelle.Read", true},  // on/off words in every method
      {"VARIANT_BOOL", "", true},
      {"IviDmmFunctionEnum", "", false},
      {"IviDmmTriggerSourceEnum", "IIviDmmTrigger.Source", false},
      {"IOProtocol", "", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.enumName) + " in " + c.methodKey);
    EXPECT_EQ(FindEnumCommandConverter(c.enumName, c.methodKey) != nullptr, c.found);
  }
  // The template takes the enumeration from the type: short is the type behind VARIANT_BOOL, so it
  // finds the on/off words even for a method where the function enumeration has none.
  EXPECT_EQ(GetEnumCommandConverter<QuvelleFunctionEnum>("IQuvelle.Read"), nullptr);
  EXPECT_NE(GetEnumCommandConverter<short>("IQuvelle.Read"), nullptr);
}

}  // namespace
