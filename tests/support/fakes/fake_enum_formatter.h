// An enumeration formatter over a fixed word table (no test framework here: the fuzzer uses it too).
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "formatted_io/enum_formatter.h"

// Both directions scan the same table from the front and stop at the first match, so with
// duplicate entries the earlier one wins. Enumeration names match in any letter case, while words
// must match exactly.
class FakeEnumFormatter final : public IEnumFormatter {
 public:
  static constexpr HRESULT kValueNotSupported = MakeHResult(0x80047013u);
  static constexpr HRESULT kUnknownWord = MakeHResult(0x80047017u);

  struct Word {
    std::string enumName;
    int32_t value;
    std::string word;
  };

  // The quotation marks inside the function words are part of the text: formatting gives them and
  // parsing requires them.
  FakeEnumFormatter()
      : FakeEnumFormatter({{"QuvelleFunctionEnum", 0, "\"VOLT\""},
                           {"QuvelleFunctionEnum", 1, "\"VOLT:AC\""},
                           {"QuvelleFunctionEnum", 2, "\"CURR\""},
                           {"QuvelleTriggerSourceEnum", 0, "IMM"},
                           {"QuvelleTriggerSourceEnum", 1, "BUS"},
                           {"VARIANT_BOOL", -1, "ON"},
                           {"VARIANT_BOOL", 0, "OFF"}}) {}
  explicit FakeEnumFormatter(std::vector<Word> words) : m_words(std::move(words)) {}

  HRESULT FormatEnum(std::string_view enumName, int32_t nVal, std::string* text) override {
    for (const Word& w : m_words) {
      if (SameName(w.enumName, enumName) && w.value == nVal) {
        *text = w.word;
        return S_OK;
      }
    }
    // *text keeps what it held before the call.
    return kValueNotSupported;
  }
  HRESULT ParseEnum(std::string_view enumName, std::string_view text, void* value) override {
    // Recorded before the lookup, so texts that match no word are listed too.
    parsedTexts.emplace_back(text);
    for (const Word& w : m_words) {
      if (SameName(w.enumName, enumName) && w.word == text) {
        if (SameName(enumName, "VARIANT_BOOL")) {
          // A VARIANT_BOOL is 16 bits wide, so copying the whole int32_t would write two bytes
          // past the caller's variable. "ON" stores -1 as 0xFFFF.
          const auto narrow = static_cast<int16_t>(w.value);
          std::memcpy(value, &narrow, sizeof(narrow));
        } else {
          std::memcpy(value, &w.value, sizeof(w.value));
        }
        return S_OK;
      }
    }
    return kUnknownWord;
  }
  LONG GetMaxEnumTextLength(std::string_view enumName) override {
    // Stays 0 for a name the table lacks. For QuvelleFunctionEnum in the default table the result
    // is 9: seven characters of VOLT:AC and two quotation marks.
    size_t longest = 0;
    for (const Word& w : m_words) {
      if (SameName(w.enumName, enumName)) longest = std::max(longest, w.word.size());
    }
    return static_cast<LONG>(longest);
  }

  std::vector<std::string> parsedTexts;

 private:
  static bool SameName(std::string_view a, std::string_view b) {
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char first.
    const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
  }

  std::vector<Word> m_words;
};
