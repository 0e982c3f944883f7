/*
 * Fills two maps from one entry list, family to models and model to family, so that either
 * question is a single hash lookup.
 */
#include "core/model_family_table.h"

CModelFamilyTable::CModelFamilyTable(std::initializer_list<ModelFamilyEntry> entries) {
  for (const ModelFamilyEntry& entry : entries) {
    // A model without a family is still recorded below, so IsModel finds it.
    if (!entry.family.empty()) m_familyModels[std::string(entry.family)].emplace(entry.model);
    m_modelFamily[std::string(entry.model)] = entry.family;
  }
}

const std::set<std::string>* CModelFamilyTable::ModelsOfFamily(const std::string& name) const {
  const auto found = m_familyModels.find(name);
  return found == m_familyModels.end() ? nullptr : &found->second;
}

const CModelFamilyTable& GetModelFamilyTable() {
  static const CModelFamilyTable table{{"Quvelle", "DefaultFamily"}};
  return table;
}

bool IsKnownModel(const std::string& name) { return GetModelFamilyTable().IsModel(name); }
