// The format grammar: which bytes become which tokens, and the fields of a parsed specifier.
#include "formatted_io/format_tokenizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/printers.h"

namespace {

// Tokens as "Kind:text" joined by blanks ("L" for literal text).
std::string Render(const std::vector<FormatToken>& tokens, bool print) {
  // The index is a token's kind, so the order here must follow the kinds the print tokenizer gives
  // out. A kind added in the middle shifts each later name.
  static const char* const kPrintNames[] = {"L",  "Int", "IntArray", "Real", "RealArray", "Block", "IndefBlock",
                                            "Raw", "Char", "Str", "StrArray", "Enum", "EnumArray"};
  // Scanning has its own numbering: index 8 is "Line" here but "Char" in the print table, so a
  // token can be named only when the caller says which tokenizer made it.
  static const char* const kScanNames[] = {"L",    "Int",     "IntArray", "Real", "RealArray", "Block",
                                           "Raw",  "Char",    "Line",     "ToEnd", "Word",     "Set",
                                           "StrArray", "Enum", "EnumSet", "EnumArray"};
  std::string text;
  for (const FormatToken& token : tokens) {
    // The blank goes between tokens and never into them. Literal text that itself ends in a blank
    // therefore shows two in a row, as after "DC?" in the table below.
    if (!text.empty()) text += ' ';
    text += (print ? kPrintNames : kScanNames)[token.kind];
    text += ':';
    text += token.text;
  }
  return text;
}

struct TokenCase {
  const char* format;
  bool print;
  const char* tokens;
};

// GoogleTest finds this overload by argument lookup and shows the format in a failure instead of
// the raw bytes of the struct.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << "format \"" << c.format << "\""; }

// Concatenating the token texts doesn't always give the format back. "%%" keeps both signs, but a
// percent sign before something that is no specifier is dropped: "%k" becomes the literal "k", and
// "%[abc" without its closing bracket becomes "[abc". A modifier moves a conversion to another
// kind: "%d" is Int, "%,10d" is IntArray. The two grammars differ too, so "%s" is Str when
// printing and Word when scanning.
const TokenCase kTokenCases[] = {
    {"%%", true, "L:%%"},
    {"%k%d", true, "L:k Int:%d"},
    {"%5", true, "L:5"},
    {"%.d", true, "L:.d"},
    {"%X%D", true, "L:X L:D"},
    {"%E", true, "Real:%E"},
    {"MEAS:VOLT:DC? %0.15lg,%0.15lg", true, "L:MEAS:VOLT:DC?  Real:%0.15lg L:, Real:%0.15lg"},
    {"%-5ld%@Hd%Id%bx", true, "Int:%-5ld Int:%@Hd Int:%Id Int:%bx"},
    {"%0*.*f% d", true, "Real:%0*.*f Int:% d"},
    {"%,10d%(;)*hd%,5lf%,$Slf", true, "IntArray:%,10d IntArray:%(;)*hd RealArray:%,5lf RealArray:%,$Slf"},
    {"%100b%*hb%$SZb%50lB%10!olhy", true, "Block:%100b Block:%*hb Block:%$SZb IndefBlock:%50lB Raw:%10!olhy"},
    {"%c%-3c%s%$Bs%$CQs%,3s%,$S$Bqs", true,
     "Char:%c Char:%-3c Str:%s Str:%$Bs Str:%$CQs StrArray:%,3s StrArray:%,$S$Bqs"},
    {"%{QuvelleFunctionEnum}s%{ QuvelleTriggerSourceEnum },2s", true,
     "Enum:%{QuvelleFunctionEnum}s EnumArray:%{ QuvelleTriggerSourceEnum },2s"},
    {"%(x)d", true, "L:(x)d"},
    {"%d%*d%@Hld%(,;)10ld%,#d", false, "Int:%d Int:%*d Int:%@Hld IntArray:%(,;)10ld IntArray:%,#d"},
    {"%lf%,#lf%#b%$SZb%#!olhy", false, "Real:%lf RealArray:%,#lf Block:%#b Block:%$SZb Raw:%#!olhy"},
    {"%c%4c%T%$BT%t%$Ct%s%#s", false, "Char:%c Char:%4c Line:%T Line:%$BT ToEnd:%t ToEnd:%$Ct Word:%s Word:%#s"},
    {"%[^,]%$C[0-9]%,#s%,$S$Bs", false, "Set:%[^,] Set:%$C[0-9] StrArray:%,#s StrArray:%,$S$Bs"},
    {"%{QuvelleFunctionEnum}Qs%{QuvelleFunctionEnum}[^\n]%{E},#s", false,
     "Enum:%{QuvelleFunctionEnum}Qs EnumSet:%{QuvelleFunctionEnum}[^\n] EnumArray:%{E},#s"},
    {"%B%[abc", false, "L:B L:[abc"},
    {"%d,%$Ct", false, "Int:%d L:, ToEnd:%$Ct"},
};

class TokenizerTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizerTest, SplitsFormat) {
  const TokenCase& c = GetParam();
  std::vector<FormatToken> tokens;
  // A failed call stops the case here, so the comparison below sees only the tokens of an accepted
  // format.
  ASSERT_HR(S_OK, c.print ? TokenizePrintFormat(c.format, &tokens) : TokenizeScanFormat(c.format, &tokens));
  EXPECT_EQ(c.tokens, Render(tokens, c.print));
}

INSTANTIATE_TEST_SUITE_P(Formats, TokenizerTest, ::testing::ValuesIn(kTokenCases));

// The final "%" has nothing after it to make a specifier or a pair. The good text before it
// doesn't rescue the format, while "abc%%" ends in a complete pair and passes.
TEST(TokenizerFailureTest, TrailingLonePercentFailsTheWholeFormat) {
  std::vector<FormatToken> tokens;
  EXPECT_HR(E_UNEXPECTED, TokenizePrintFormat("abc%", &tokens));
  EXPECT_HR(E_UNEXPECTED, TokenizeScanFormat("%d%", &tokens));
  EXPECT_HR(S_OK, TokenizePrintFormat("abc%%", &tokens));
}

// 2147483647 is the largest signed 32-bit value and the last width shown to pass; 99999999999
// doesn't fit and is refused rather than wrapped to some other width.
TEST(TokenizerFailureTest, NumberBeyond32BitsIsRefused) {
  std::vector<FormatToken> tokens;
  EXPECT_HR(E_INVALIDARG, TokenizePrintFormat("%99999999999d", &tokens));
  EXPECT_HR(S_OK, TokenizePrintFormat("%2147483647d", &tokens));
}

TEST(TokenizerDirectiveTest, FieldsOfASpecifier) {
  std::vector<FormatToken> tokens;
  ASSERT_HR(S_OK, TokenizePrintFormat("%-+08.3ld", &tokens));
  // This reference points into the vector that the next call fills again, so the later blocks
  // index the vector anew.
  const FormatDirective& d = tokens.at(0).directive;
  // The zero before the 8 counts as a flag and not as the first digit of the width, which is why
  // the width is still 8.
  EXPECT_EQ(FormatDirective::Minus | FormatDirective::Plus | FormatDirective::Zero, d.flags);
  EXPECT_EQ(8, d.width.value);
  EXPECT_EQ(3, d.precision.value);
  EXPECT_EQ('l', d.size);
  EXPECT_EQ('d', d.conversion);

  // Both numbers come from the argument list here; the leading zero remains a flag in front of the
  // star.
  ASSERT_HR(S_OK, TokenizePrintFormat("%0*.*f", &tokens));
  EXPECT_TRUE(tokens.at(0).directive.Has(FormatDirective::Zero));
  EXPECT_EQ(SpecNumber::Source::Argument, tokens[0].directive.width.source);
  EXPECT_EQ(SpecNumber::Source::Argument, tokens[0].directive.precision.source);

  // Blanks inside a scan specifier are skipped. The star means suppress here, not a width from the
  // arguments as in printing; "#" takes that part. In the last specifier the "s" within the
  // parentheses is a separator, and only the final "s" is the conversion.
  ASSERT_HR(S_OK, TokenizeScanFormat("%* @H 5 ld%{ VARIANT_BOOL }#s%(,;s)#$S$Cs", &tokens));
  // The vector still held the token of the previous call, so a count of three also shows that a
  // call replaces the old contents.
  ASSERT_EQ(3u, tokens.size());
  EXPECT_TRUE(tokens[0].directive.suppress);
  EXPECT_EQ('H', tokens[0].directive.radix);
  EXPECT_EQ(5, tokens[0].directive.width.value);
  EXPECT_EQ("VARIANT_BOOL", tokens[1].directive.enumName);
  EXPECT_EQ(SpecNumber::Source::Argument, tokens[1].directive.width.source);
  EXPECT_EQ(",;s", tokens[2].directive.separators);
  EXPECT_TRUE(tokens[2].directive.safeArray);
  EXPECT_EQ('C', tokens[2].directive.target);

  // The caret stays in the set's text and the brackets don't, so whoever uses the set must look at
  // its first character for negation.
  ASSERT_HR(S_OK, TokenizeScanFormat("%[^a-z]", &tokens));
  EXPECT_EQ("^a-z", tokens.at(0).directive.set);
}

// A format full of unclosed sets stays linear. 200,000 of them take a fraction of a second; a tokenizer
// that looked through the rest of the format again for each set would take minutes. The bound is a hang
// bound: it catches only such an algorithm, never a loaded machine.
TEST(TokenizerPerformanceTest, UnclosedSetsAreLinear) {
  std::string format;
  for (int i = 0; i < 200000; ++i) format += "%[";
  std::vector<FormatToken> tokens;
  const auto start = std::chrono::steady_clock::now();
  // An unclosed set is literal text and no error, so the whole format of 400,000 characters has to
  // be walked before the call can succeed.
  EXPECT_HR(S_OK, TokenizeScanFormat(format, &tokens));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

}  // namespace
