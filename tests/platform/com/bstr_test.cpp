/*
 * Checks length-prefixed UTF-16 strings and their conversion to and from single-byte text,
 * including null input and odd byte counts.
 */
#include "comrt/bstr.h"

#include <gtest/gtest.h>

TEST(Bstr, LengthPrefixAndTerminator) {
  BSTR text = SysAllocString(u"volt");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 4u);
  EXPECT_EQ(SysStringByteLen(text), 8u);
  EXPECT_EQ(text[4], u'\0');
  SysFreeString(text);
}

TEST(Bstr, NullReadsAsEmpty) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(BstrToAnsi(nullptr), "");
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);
}

TEST(Bstr, OddByteLengthKeepsItsBytes) {
  BSTR bytes = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(bytes), 3u);
  // Three bytes hold one whole two-byte unit, so the unit length rounds down to 1.
  EXPECT_EQ(SysStringLen(bytes), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "abc");
  SysFreeString(bytes);
}

TEST(Bstr, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  CComBSTR wide(all);
  EXPECT_EQ(wide.Length(), 256u);
  EXPECT_EQ(wide.ToAnsi(), all);
}

TEST(Bstr, CodeUnitsAboveLatin1BecomeQuestionMarks) {
  // U+00E9 fits in one byte and stays 0xE9; U+20AC does not fit and is replaced.
  EXPECT_EQ(ToAnsi(std::u16string_view(u"\u00e9\u20ac!")), "\xe9?!");
}
