/*
 * Checks the translation between enum values and the words exchanged with an instrument. A
 * converter owns a list of tables, each bound to a model, to a model family or, with an empty
 * name, to models that are not registered; for a given model it picks one table and looks only
 * there, in either direction. The model family table says which names are models and which are
 * families. Small helpers turn a failed lookup into a value that the tests can compare.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/enum_command.h"
#include "core/model_family_table.h"

namespace {

enum Color : int32_t { Red = 0, Green = 1, Blue = 2 };

std::unique_ptr<CEnumCommand<Color>> Table(std::string model, const std::vector<CEnumCommandEntry<Color>>& rows) {
  return std::make_unique<CEnumCommand<Color>>(std::move(model), rows);
}

template <class... Tables>
CEnumCommandConverter<Color> Converter(Tables... tables) {
  // A unique_ptr can only be moved, so the tables cannot come in an initializer list. The fold
  // pushes them in argument order, which matters because order decides between two tables of the
  // same name.
  std::vector<std::unique_ptr<CEnumCommand<Color>>> list;
  (list.push_back(std::move(tables)), ...);
  return CEnumCommandConverter<Color>(std::move(list));
}

// The word sent for the value, or "<none>".
std::string Word(const IEnumCommandConverter& converter, std::string_view model, int32_t value) {
  std::string word;
  return converter.EnumToCommand(model, value, &word) ? word : "<none>";
}

std::optional<int32_t> Value(const IEnumCommandConverter& converter, std::string_view model, std::string_view text) {
  int32_t value = -1;
  if (!converter.CommandToEnum(model, text, &value)) return std::nullopt;
  return value;
}

TEST(ModelFamilyTable, KnowsTheDriversModelWithCase) {
  EXPECT_TRUE(IsKnownModel("Quvelle"));
  EXPECT_FALSE(IsKnownModel("quvelle"));
  EXPECT_FALSE(IsKnownModel("DefaultFamily"));
  EXPECT_FALSE(IsKnownModel(""));
  const std::set<std::string>* models = GetModelFamilyTable().ModelsOfFamily("DefaultFamily");
  ASSERT_NE(models, nullptr);
  EXPECT_EQ(*models, std::set<std::string>{"Quvelle"});
  EXPECT_EQ(GetModelFamilyTable().ModelsOfFamily("Quvelle"), nullptr);

  // A model may belong to several families, as A does to F and G, and an empty family name makes C
  // a model without creating a family.
  const CModelFamilyTable table{{"A", "F"}, {"B", "F"}, {"C", ""}, {"A", "G"}};
  EXPECT_TRUE(table.IsModel("C"));
  EXPECT_EQ(table.ModelsOfFamily(""), nullptr);
  ASSERT_NE(table.ModelsOfFamily("G"), nullptr);
  EXPECT_EQ(*table.ModelsOfFamily("G"), std::set<std::string>{"A"});
}

TEST(EnumCommand, FirstWordIsSentEveryWordIsUnderstoodLastRowWins) {
  const auto converter = Converter(Table("", {{Red, {"RED", "R"}},
                                              {Green, {"GRN", "SHARED"}},
                                              {Blue, {"BLU", "SHARED"}},
                                              {Green, {"GREEN"}},
                                              {Blue, {}}}));
  EXPECT_EQ(Word(converter, "", Red), "RED");
  EXPECT_EQ(Word(converter, "", Green), "GREEN");  // the later row's word
  EXPECT_EQ(Word(converter, "", Blue), "");        // a row without words sends nothing
  EXPECT_EQ(Value(converter, "", "R"), Red);
  EXPECT_EQ(Value(converter, "", "GRN"), Green);  // still understood
  // Both Green and Blue list SHARED; the later of the two rows decides.
  EXPECT_EQ(Value(converter, "", "SHARED"), Blue);
  EXPECT_EQ(Value(converter, "", "BLU"), Blue);
  // SHARED has 6 letters and is never sent, so the length also covers words that are only
  // understood.
  EXPECT_EQ(converter.GetMaxCommandLength(), 6);
}

TEST(EnumCommand, RepliesAreTrimmedButMatchedWithCase) {
  const auto converter = Converter(Table("", {{Red, {"VOLT:AC"}}}));
  for (const char* reply : {"VOLT:AC", "  VOLT:AC", "VOLT:AC\r\n", "\tVOLT:AC \n"}) {
    SCOPED_TRACE(reply);
    EXPECT_EQ(Value(converter, "Quvelle", reply), Red);
  }
  // Only white space at the ends is trimmed; a blank inside the word, as in 'VOLT: AC', breaks the
  // match.
  for (const char* reply : {"volt:ac", "VOLT: AC", "VOLT:AC;", "", " "}) {
    SCOPED_TRACE(reply);
    EXPECT_EQ(Value(converter, "Quvelle", reply), std::nullopt);
  }
}

TEST(EnumCommand, ModelTableWinsOverFamilyTableInEitherOrder) {
  const auto modelFirst = Converter(Table("Quvelle", {{Red, {"MODEL"}}}), Table("DefaultFamily", {{Red, {"FAM"}}}));
  const auto familyFirst = Converter(Table("DefaultFamily", {{Red, {"FAM"}}}), Table("Quvelle", {{Red, {"MODEL"}}}));
  for (const auto* converter : {&modelFirst, &familyFirst}) {
    EXPECT_EQ(Word(*converter, "Quvelle", Red), "MODEL");
    // The chosen table stands alone: the family's word is not understood beside it.
    EXPECT_EQ(Value(*converter, "Quvelle", "FAM"), std::nullopt);
  }
  // The first family table stays; a second table for the same model replaces the first.
  const auto families = Converter(Table("DefaultFamily", {{Red, {"FIRST"}}}),
                                  Table("DefaultFamily", {{Red, {"SECOND"}}}));
  EXPECT_EQ(Word(families, "Quvelle", Red), "FIRST");
  const auto models = Converter(Table("Quvelle", {{Red, {"FIRST"}}}), Table("Quvelle", {{Red, {"SECOND"}}}));
  EXPECT_EQ(Word(models, "Quvelle", Red), "SECOND");
}

TEST(EnumCommand, UnregisteredModelsUseTheTableForEveryModelWithoutFurtherFallback) {
  const auto converter = Converter(Table("", {{Red, {"ANY"}}, {Green, {"ANYGREEN"}}}),
                                   Table("Quvelle", {{Red, {"OWN"}}}));
  EXPECT_EQ(Word(converter, "Other", Red), "ANY");
  EXPECT_EQ(Word(converter, "", Green), "ANYGREEN");
  EXPECT_EQ(Word(converter, "quvelle", Red), "ANY");  // model names keep their case
  EXPECT_EQ(Word(converter, "Quvelle", Red), "OWN");
  // Quvelle has its own table, so its gap at Green is not filled from the table with the empty
  // name.
  EXPECT_EQ(Word(converter, "Quvelle", Green), "<none>");
  EXPECT_EQ(Value(converter, "Quvelle", "ANYGREEN"), std::nullopt);

  const auto familyOnly = Converter(Table("DefaultFamily", {{Red, {"FAM"}}}));
  EXPECT_EQ(Word(familyOnly, "Quvelle", Red), "FAM");
  EXPECT_EQ(Word(familyOnly, "Other", Red), "<none>");
  EXPECT_EQ(Value(familyOnly, "Other", "FAM"), std::nullopt);
}

TEST(EnumCommand, TablesForUnknownNamesAreDiscarded) {
  const auto converter = Converter(Table("NoSuchModel", {{Red, {"A_VERY_LONG_WORD"}}}), Table("", {{Red, {"R"}}}));
  EXPECT_EQ(Word(converter, "NoSuchModel", Red), "R");
  // A_VERY_LONG_WORD would make this 16 if the discarded table were counted.
  EXPECT_EQ(converter.GetMaxCommandLength(), 1);
  EXPECT_EQ(Converter().GetMaxCommandLength(), 0);
  EXPECT_EQ(Word(Converter(), "", Red), "<none>");
}

TEST(EnumCommand, ShortConvertersWriteSixteenBitsAndRefuseWiderValues) {
  std::vector<std::unique_ptr<CEnumCommand<short>>> tables;
  // The values 1 and -1 share the word 1, so a reply of 1 gives -1, the later row.
  tables.push_back(std::make_unique<CEnumCommand<short>>("", std::vector<CEnumCommandEntry<short>>{
                                                                 {1, {"1"}}, {-1, {"1"}}, {0, {"0"}}}));
  const CEnumCommandConverter<short> converter(std::move(tables));
  // The second element shows whether the write through a void pointer stays within 16 bits.
  int16_t values[2] = {0x5555, 0x5555};
  ASSERT_TRUE(converter.CommandToEnum("", "1", static_cast<void*>(values)));
  EXPECT_EQ(values[0], -1);
  EXPECT_EQ(values[1], 0x5555);
  EXPECT_EQ(Word(converter, "", -1), "1");
  // Cut to 16 bits, 65535 would become -1 and 65536 would become 0, both of which have rows, so
  // the range has to be checked before narrowing.
  EXPECT_EQ(Word(converter, "", 65535), "<none>");  // not VARIANT_TRUE
  EXPECT_EQ(Word(converter, "", 65536), "<none>");  // not 0
}

}  // namespace
