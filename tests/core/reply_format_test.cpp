// A reply format's integers-as-reals form: each decimal 32-bit conversion reads a real, with its width
// and suppression, and every other token stays as written.
#include <gtest/gtest.h>

#include "core/reply_format.h"

namespace {

void ExpectSameTokens(const CParsedFormat& actual, const CParsedFormat& expected) {
  ASSERT_EQ(actual.Status(), expected.Status());
  ASSERT_EQ(actual.Tokens().size(), expected.Tokens().size());
  for (size_t i = 0; i < actual.Tokens().size(); ++i) {
    SCOPED_TRACE(i);
    const FormatToken& a = actual.Tokens()[i];
    const FormatToken& e = expected.Tokens()[i];
    EXPECT_EQ(a.kind, e.kind);
    EXPECT_EQ(a.directive.suppress, e.directive.suppress);
    EXPECT_EQ(a.directive.radix, e.directive.radix);
    EXPECT_EQ(a.directive.size, e.directive.size);
    EXPECT_EQ(a.directive.conversion, e.directive.conversion);
    EXPECT_EQ(a.directive.width.source, e.directive.width.source);
    EXPECT_EQ(a.directive.width.value, e.directive.width.value);
    if (a.kind == static_cast<int32_t>(ScanTokenKind::Literal)) {
      EXPECT_EQ(a.text, e.text);
    }
  }
}

TEST(ReplyFormat, IntegersAsRealsReadsEachDecimalLongAsAReal) {
  const struct {
    const char* format;
    const char* rewritten;  // the same format written with real conversions
  } kCases[] = {
      {"%d", "%lf"},
      {"%ld,%5d;%*d %#d", "%lf,%5lf;%*lf %#lf"},
      {"%hd,%x,%@Hd,%i,%Id", "%hd,%x,%@Hd,%i,%Id"},  // not decimal 32-bit integers
      {"%%d %lf %{QuvelleFunctionEnum}[^\n]", "%%d %lf %{QuvelleFunctionEnum}[^\n]"},
      {"%d,%", "%lf,%"},  // a format that does not tokenize keeps its failure
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.format);
    const CReplyFormat reply(c.format);
    EXPECT_EQ(reply.Form(false).Text(), c.format);
    ExpectSameTokens(reply.Form(false), CParsedFormat(c.format, CParsedFormat::Side::Scan));
    ExpectSameTokens(reply.Form(true), CParsedFormat(c.rewritten, CParsedFormat::Side::Scan));
  }
}

}  // namespace
