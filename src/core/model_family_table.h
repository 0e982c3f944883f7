// The driver's instrument models and the families they belong to. Names are compared with case.
#pragma once

#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

struct ModelFamilyEntry {
  std::string_view model;
  std::string_view family;  // empty: the model belongs to no family
};

class CModelFamilyTable {
 public:
  // A later entry for the same model replaces the family recorded for it.
  explicit CModelFamilyTable(std::initializer_list<ModelFamilyEntry> entries);

  bool IsModel(const std::string& name) const { return m_modelFamily.contains(name); }
  // The models of a family; null when the name is not a family.
  const std::set<std::string>* ModelsOfFamily(const std::string& name) const;

 private:
  std::unordered_map<std::string, std::set<std::string>> m_familyModels;
  std::unordered_map<std::string, std::string> m_modelFamily;
};

// The process's table, built on first use.
const CModelFamilyTable& GetModelFamilyTable();
// True for a model of the table; a family name or an unknown name is not a model.
bool IsKnownModel(const std::string& name);
