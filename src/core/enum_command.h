// Enumeration values <-> instrument words, with word tables per instrument model, per model family and
// one for every model (the empty model name).
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "comrt/types.h"
#include "core/model_family_table.h"
#include "base/text_util.h"

// Anything registered per model: m_strModel is a model, a family, or empty for every model.
class CModelBasedType {
 public:
  explicit CModelBasedType(std::string model) : m_strModel(std::move(model)) {}
  virtual ~CModelBasedType() = default;

  // Asked of a family's table when the model already has one: true keeps the existing table.
  virtual bool DefersTo(const CModelBasedType* existing) const;

  std::string m_strModel;
};

// One row: a value and its words. The first word is sent; every word is understood in replies.
template <class T>
struct CEnumCommandEntry {
  T m_value;
  std::vector<std::string> m_words;
};

// One word table. For a value or word in several rows the last row wins; a row without words sends "".
template <class T>
class CEnumCommand : public CModelBasedType {
 public:
  CEnumCommand(std::string model, const std::vector<CEnumCommandEntry<T>>& rows)
      : CModelBasedType(std::move(model)) {
    for (const CEnumCommandEntry<T>& row : rows) {
      m_valueToCommand[row.m_value] = row.m_words.empty() ? std::string() : row.m_words.front();
      for (const std::string& word : row.m_words) m_commandToValue[word] = row.m_value;
    }
  }

  // The word sent for the value; null when it has none.
  const std::string* CommandOf(T value) const {
    const auto found = m_valueToCommand.find(value);
    return found == m_valueToCommand.end() ? nullptr : &found->second;
  }
  // The value of a reply word (exact, with case); null when the word is unknown.
  const T* ValueOf(const std::string& word) const {
    const auto found = m_commandToValue.find(word);
    return found == m_commandToValue.end() ? nullptr : &found->second;
  }
  size_t MaxCommandLength() const {
    size_t longest = 0;
    for (const auto& [word, value] : m_commandToValue) longest = std::max(longest, word.size());
    return longest;
  }

 private:
  std::unordered_map<T, std::string> m_valueToCommand;
  std::unordered_map<std::string, T> m_commandToValue;  // case-sensitive
};

// Tables by model name (with case). A family's table is stored under each model of the family that has
// no table of its own; m_tables owns every registered table once.
template <class T>
class CModelBasedMap {
 public:
  // In order: a table for every model (empty name) or for a known model replaces the one stored under that
  // name; a family's table goes to the family's models; a table for any other name is discarded.
  void AddEntries(std::vector<std::unique_ptr<T>> tables) {
    for (std::unique_ptr<T>& table : tables) {
      if (!table) continue;
      const std::string& name = table->m_strModel;
      if (name.empty() || IsKnownModel(name)) {
        m_byModel[name] = table.get();
      } else if (const auto* models = GetModelFamilyTable().ModelsOfFamily(name)) {
        for (const std::string& model : *models) {
          const auto stored = m_byModel.find(model);
          if (stored == m_byModel.end() || !table->DefersTo(stored->second)) m_byModel[model] = table.get();
        }
      } else {
        continue;
      }
      m_tables.push_back(std::move(table));
    }
  }

  // The model's table, else the table for every model; no further fallback. Null when neither exists.
  const T* Find(std::string_view model) const {
    auto found = m_byModel.find(std::string(model));
    if (found == m_byModel.end()) found = m_byModel.find(std::string());
    return found == m_byModel.end() ? nullptr : found->second;
  }

  const std::vector<std::unique_ptr<T>>& Tables() const { return m_tables; }

 private:
  std::unordered_map<std::string, T*> m_byModel;
  std::vector<std::unique_ptr<T>> m_tables;
};

// One enumeration's conversion, whatever its type.
class IEnumCommandConverter {
 public:
  virtual bool EnumToCommand(std::string_view model, int32_t value, std::string* word) const = 0;
  // The text is trimmed of white space, then matched with case. value has the width of the enumeration:
  // 16 bits for VARIANT_BOOL, 32 bits otherwise.
  virtual bool CommandToEnum(std::string_view model, std::string_view text, void* value) const = 0;
  // The longest word of all tables.
  virtual LONG GetMaxCommandLength() const = 0;

 protected:
  ~IEnumCommandConverter() = default;
};

template <class T>
class CEnumCommandConverter final : public IEnumCommandConverter {
 public:
  explicit CEnumCommandConverter(std::vector<std::unique_ptr<CEnumCommand<T>>> tables) {
    m_map.AddEntries(std::move(tables));
    for (const auto& table : m_map.Tables())
      m_nMaxCommandLength = std::max(m_nMaxCommandLength, static_cast<LONG>(table->MaxCommandLength()));
  }

  // A value outside T's range has no word.
  bool EnumToCommand(std::string_view model, int32_t value, std::string* word) const override {
    if (static_cast<int32_t>(static_cast<T>(value)) != value) return false;
    return EnumToCommand(model, static_cast<T>(value), word);
  }
  bool EnumToCommand(std::string_view model, T value, std::string* word) const {
    const CEnumCommand<T>* table = m_map.Find(model);
    const std::string* command = table ? table->CommandOf(value) : nullptr;
    if (!command) return false;
    *word = *command;
    return true;
  }

  bool CommandToEnum(std::string_view model, std::string_view text, void* value) const override {
    return CommandToEnum(model, text, static_cast<T*>(value));
  }
  bool CommandToEnum(std::string_view model, std::string_view text, T* value) const {
    const CEnumCommand<T>* table = m_map.Find(model);
    const T* found = table ? table->ValueOf(Trim(text)) : nullptr;
    if (!found) return false;
    *value = *found;
    return true;
  }

  LONG GetMaxCommandLength() const override { return m_nMaxCommandLength; }

 private:
  LONG m_nMaxCommandLength = 0;
  CModelBasedMap<CEnumCommand<T>> m_map;
};
