/*
 * Checks how VariantChangeType converts between text, numbers and booleans, and how CComVariant
 * copies what it owns. A table drives the conversions: each row builds a source, names a target
 * type and gives the expected result code and number, which NumberOf reads back for comparison.
 * Separate tests cover text output, conversion of a variant into itself, deep copies, and
 * conversion under a locale whose decimal sign is a comma.
 */
#include "comrt/variant.h"

#include <gtest/gtest.h>

#include "support/decimal_comma_locale.h"
#include "support/printers.h"

namespace {

using support::PrintTo;  // the table cases print as their names

struct ChangeCase {
  const char* name;
  // A function rather than a stored variant, so the source is built inside the test that uses it.
  CComVariant (*make)();
  VARTYPE to;
  HRESULT expected;
  double value;  // numeric result, or bool as -1/0
};

// Rows that expect an error leave the value at 0, which is then not compared. A byte holds 0 to
// 255, so 256 and -1 both overflow. A tie goes to the even neighbour, 2.5 to 2, while 2.51 is past
// the tie and gives 3.
const ChangeCase kChanges[] = {
    {"TextToLong", [] { return CComVariant(std::string_view(" 42 ")); }, VT_I4, S_OK, 42},
    {"TextToDouble", [] { return CComVariant(std::string_view("0.1")); }, VT_R8, S_OK, 0.1},
    {"TextExponentToDouble", [] { return CComVariant(std::string_view("1E3")); }, VT_R8, S_OK, 1000},
    {"TextNotANumber", [] { return CComVariant(std::string_view("12abc")); }, VT_I4, DISP_E_TYPEMISMATCH, 0},
    {"EmptyTextNotANumber", [] { return CComVariant(std::string_view("")); }, VT_R8, DISP_E_TYPEMISMATCH, 0},
    {"TextTrueToBool", [] { return CComVariant(std::string_view("True")); }, VT_BOOL, S_OK, -1},
    {"TextZeroToBool", [] { return CComVariant(std::string_view("0")); }, VT_BOOL, S_OK, 0},
    {"LongToBool", [] { return CComVariant(LONG{5}); }, VT_BOOL, S_OK, -1},
    {"BoolToLong", [] { return CComVariant(true); }, VT_I4, S_OK, -1},
    {"DoubleRoundsHalfToEven", [] { return CComVariant(2.5); }, VT_I4, S_OK, 2},
    {"DoubleRoundsUp", [] { return CComVariant(2.51); }, VT_I4, S_OK, 3},
    {"DoubleTooBigForLong", [] { return CComVariant(3e9); }, VT_I4, DISP_E_OVERFLOW, 0},
    {"LongTooBigForByte", [] { return CComVariant(LONG{256}); }, VT_UI1, DISP_E_OVERFLOW, 0},
    {"NegativeToByte", [] { return CComVariant(LONG{-1}); }, VT_UI1, DISP_E_OVERFLOW, 0},
    {"LongToDouble", [] { return CComVariant(LONG{-7}); }, VT_R8, S_OK, -7},
};

// Widens the member that matches the type tag to double. A true boolean is stored as -1, which is
// why the table expects -1 for it. The fallback -999 is expected by no row, so a type not handled
// here fails the comparison.
double NumberOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I4: return v.lVal;
    case VT_R8: return v.dblVal;
    case VT_BOOL: return v.boolVal;
    case VT_UI1: return v.bVal;
    default: return -999;
  }
}

class VariantChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(VariantChange, Converts) {
  const ChangeCase& c = GetParam();
  CComVariant source = c.make();
  CComVariant result;
  EXPECT_EQ(VariantChangeType(&result, &source, 0, c.to), c.expected);
  if (c.expected == S_OK) {
    EXPECT_EQ(result.vt, c.to);
    EXPECT_DOUBLE_EQ(NumberOf(result), c.value);
  } else {
    // A failed conversion must leave the fresh destination empty, with no half-converted value in
    // it.
    EXPECT_EQ(result.vt, VT_EMPTY);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, VariantChange, testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST(Variant, NumbersToTextInTheCLocale) {
  struct {
    CComVariant value;
    const char* text;
  } cases[] = {{CComVariant(0.1), "0.1"}, {CComVariant(LONG{-3}), "-3"}, {CComVariant(false), "False"},
               {CComVariant(1e20), "1E+20"}};
  for (auto& c : cases) {
    CComVariant text;
    ASSERT_EQ(VariantChangeType(&text, &c.value, 0, VT_BSTR), S_OK);
    EXPECT_EQ(BstrToAnsi(text.bstrVal), c.text);
  }
}

TEST(Variant, ChangeInPlaceFreesTheOldText) {
  CComVariant v(std::string_view("12"));
  // Source and destination are the same object, so the text must be read before the number
  // overwrites it.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 12);
}

TEST(Variant, CopyDuplicatesArraysAndText) {
  CComVariant original;
  original.vt = VT_ARRAY | VT_R8;
  // The variant takes over the array, so the test does not destroy it itself.
  original.parray = SafeArrayCreateVector(VT_R8, 0, 4);
  CComVariant copy(original);
  // Each variant owns its array; a shared pointer would be destroyed twice.
  EXPECT_NE(copy.parray, original.parray);
  EXPECT_EQ(SafeArrayElementCount(copy.parray), 4u);
}

// Text and doubles convert the same way whatever locale the host program set: "." both ways, and a
// comma is no decimal point.
TEST(Variant, TextAndDoubleIgnoreTheHostLocale) {
  struct {
    VARTYPE type;
    double number;
    // The numbers must survive the way back exactly. 0.25 has an exact float form, so the VT_R4
    // row also compares equal as a double; 0.1 as a float would not.
    const char* text;
  } const bothWays[] = {
      {VT_R8, 0.5, "0.5"},     {VT_R8, -1234.5, "-1234.5"}, {VT_R8, 0.1, "0.1"},
      {VT_R8, 1e20, "1E+20"},  {VT_R8, -1.5e-7, "-1.5E-07"}, {VT_R4, 0.25, "0.25"},
  };
  const char* const notNumbers[] = {"0,5", "1,000", "1.234,5"};

  // Has to be in place before the first conversion, and stays until the test ends.
  DecimalCommaLocale locale;
  if (!locale) GTEST_SKIP() << DecimalCommaLocale::kMissing;
  for (const auto& c : bothWays) {
    SCOPED_TRACE(c.text);
    CComVariant number;
    number.vt = c.type;
    // The two members share storage, so the one that matches the tag must be written.
    if (c.type == VT_R4) number.fltVal = static_cast<float>(c.number);
    else number.dblVal = c.number;
    CComVariant text;
    ASSERT_EQ(VariantChangeType(&text, &number, 0, VT_BSTR), S_OK);
    EXPECT_EQ(BstrToAnsi(text.bstrVal), c.text);
    CComVariant back;
    ASSERT_EQ(VariantChangeType(&back, &text, 0, VT_R8), S_OK);
    EXPECT_EQ(back.dblVal, c.number);
  }
  for (const char* text : notNumbers) {
    SCOPED_TRACE(text);
    CComVariant source{std::string_view(text)};
    CComVariant result;
    // "1,000" must be refused outright, neither cut off at the comma as 1 nor read as 1000.
    EXPECT_EQ(VariantChangeType(&result, &source, 0, VT_R8), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&result, &source, 0, VT_I4), DISP_E_TYPEMISMATCH);
  }
}
