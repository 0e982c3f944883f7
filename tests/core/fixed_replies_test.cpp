// The parsers of the fixed replies, one table: each row gives a reply to one of the five queries and the
// status and fields it parses to. Every row is also parsed under a host locale that writes "0,5".
#include "core/fixed_replies.h"

#include <gtest/gtest.h>

#include <charconv>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

#include "support/decimal_comma_locale.h"

namespace {

// Empty fields keep their separators, so four empty ones give "|||" and a value in the wrong field
// cannot go unnoticed.
std::string Join(std::initializer_list<std::string> fields) {
  std::string joined;
  // The elements lie in one array, so comparing addresses finds the first one, which gets no
  // separator. Comparing the texts would go wrong as soon as a later field equals the first.
  for (const std::string& field : fields) joined += (&field == fields.begin() ? "" : "|") + field;
  return joined;
}

// The shortest text that reads back as the same double.
std::string Number(double value) {
  // The shortest form of a double needs at most 24 characters, so the result fits and the error
  // code need not be looked at.
  char text[32];
  // The end pointer gives the length, because to_chars writes no terminating zero. It also ignores
  // the locale, so 0.25 reads the same in the second pass of the test.
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The overloads share one name so that ParseToFields can pick the right one by the reply's type.
std::string Fields(const IdentityReply& r) {
  return Join({r.manufacturer, r.model, r.serialNumber, r.firmwareRevision});
}
std::string Fields(const SelfTestReply& r) { return Join({std::to_string(r.result), r.message}); }
std::string Fields(const ErrorReply& r) { return Join({std::to_string(r.code), r.message}); }
std::string Fields(const EventStatusReply& r) { return std::to_string(r.value); }
std::string Fields(const ConfigurationReply& r) {
  return Join({r.functionWord, Number(r.range), Number(r.resolution)});
}

using Parser = HRESULT (*)(std::string_view reply, std::string* fields);

// Hides the reply type, so that parsers with different outputs fit one function pointer type and
// one table. The parser is a template argument because a plain function pointer could not carry it
// along.
template <class Reply, HRESULT (*Parse)(std::string_view, Reply*)>
HRESULT ParseToFields(std::string_view reply, std::string* fields) {
  // A new reply for each call, so no field can hold a value from the row before.
  Reply parsed;
  const HRESULT hr = Parse(reply, &parsed);
  *fields = Fields(parsed);
  // The fields are written before a failure is returned, so refused replies also show what was
  // stored up to that point.
  return hr;
}

// Runs of commas count as one separator and leading ones are skipped, so ",VANTORIX,,Quvelle"
// starts with two filled fields. A field made of a blank does count and is trimmed to empty
// afterwards.
constexpr Parser kIdentity = ParseToFields<IdentityReply, ParseIdentityReply>;
// The number may be written as a real but must be whole and fit 32 bits: "+1.00000000E+01" is 10,
// while 2.5 and 2147483648 are refused and not rounded or cut. Text after the number is ignored.
constexpr Parser kSelfTest = ParseToFields<SelfTestReply, ParseSelfTestReply>;
// One pair of outer quotes is removed along with the blanks around and inside it. A wrong
// separator, as in "-350;Queue overflow", refuses the reply but leaves the code already read.
constexpr Parser kError = ParseToFields<ErrorReply, ParseErrorReply>;
// Bits 4, 8, 16 and 32, together 60, mean an error. So 194 = 128 + 64 + 2 succeeds, 12 = 8 + 4
// gives E_FAIL with the value kept, and -1 fails because it has every bit set.
constexpr Parser kEventStatus = ParseToFields<EventStatusReply, ParseEventStatusReply>;
// Unlike the self test, text after a number is refused here, yet the number stays: "CURR 1A,2B,3"
// leaves a range of 1. Missing or blank numbers count as 0 and are accepted.
constexpr Parser kConfiguration = ParseToFields<ConfigurationReply, ParseConfigurationReply>;

struct ReplyCase {
  const char* name;
  Parser parse;
  const char* reply;
  HRESULT status;
  // Filled in for failures too, since the parser's output is compared whatever the status.
  const char* fields;  // joined with "|"
};

// GoogleTest finds this function through the namespace of ReplyCase, so both must stay together.
// Without it a failure would show the bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name << " reply \"" << c.reply << "\""; }

// Expected numbers are in the shortest form that Number writes, so "+3.000000E-06" in a reply is
// "3e-06" here.
const ReplyCase kReplies[] = {
    // "*IDN?"
    {"IdnFourTrimmedFields", kIdentity, " VANTORIX , Quvelle ,SN7, 2.1 ", S_OK, "VANTORIX|Quvelle|SN7|2.1"},
    {"IdnLineEndTrimmed", kIdentity, "VANTORIX,Quvelle,SN0001,1.0.0\r\n", S_OK, "VANTORIX|Quvelle|SN0001|1.0.0"},
    {"IdnTwoFieldsLeaveTheRestEmpty", kIdentity, "VANTORIX,Quvelle", S_OK, "VANTORIX|Quvelle||"},
    {"IdnEmptyFieldsShiftTheLaterOnes", kIdentity, ",VANTORIX,,Quvelle,,,SN7,2.1", S_OK, "VANTORIX|Quvelle|SN7|2.1"},
    {"IdnBlankFieldCountsButTrimsToEmpty", kIdentity, "VANTORIX, ,Quvelle,SN7", S_OK, "VANTORIX||Quvelle|SN7"},
    {"IdnFieldsAfterTheFourthIgnored", kIdentity, "A,B,C,D,E", S_OK, "A|B|C|D"},
    {"IdnOnlyCommas", kIdentity, ",,,", S_OK, "|||"},
    {"IdnEmpty", kIdentity, "", S_OK, "|||"},
    // "*TST?"
    {"TstZeroPasses", kSelfTest, "0", S_OK, "0|Selftest passed"},
    {"TstPositiveFails", kSelfTest, "+5", S_OK, "5|Selftest failed"},
    {"TstNegativeFails", kSelfTest, "-1", S_OK, "-1|Selftest failed"},
    {"TstLeadingWhiteSpace", kSelfTest, " \t7", S_OK, "7|Selftest failed"},
    {"TstExponent", kSelfTest, "1e3", S_OK, "1000|Selftest failed"},
    {"TstZeroAsReal", kSelfTest, "+0.0E+00", S_OK, "0|Selftest passed"},
    {"TstWholeInNR3Form", kSelfTest, "+1.00000000E+01", S_OK, "10|Selftest failed"},
    {"TstTextAfterTheNumberIgnored", kSelfTest, "3 RAM", S_OK, "3|Selftest failed"},
    {"TstLargestLong", kSelfTest, "2147483647", S_OK, "2147483647|Selftest failed"},
    {"TstSmallestLong", kSelfTest, "-2147483648", S_OK, "-2147483648|Selftest failed"},
    {"TstFractionRefused", kSelfTest, "+2.5E+00", E_UNEXPECTED, "0|"},
    {"TstNegativeFractionRefused", kSelfTest, "-2.9", E_UNEXPECTED, "0|"},
    {"TstBeyondALongRefused", kSelfTest, "+3.0E+09", E_UNEXPECTED, "0|"},
    {"TstJustBeyondALongRefused", kSelfTest, "2147483648", E_UNEXPECTED, "0|"},
    {"TstNotANumber", kSelfTest, "PASS", E_UNEXPECTED, "0|"},
    {"TstEmpty", kSelfTest, "", E_UNEXPECTED, "0|"},
    // ":SYST:ERR?"
    {"ErrNoErrorQuoted", kError, "+0,\"No error\"", S_OK, "0|No error"},
    {"ErrNegativeCode", kError, "-113,\"Undefined header\"", S_OK, "-113|Undefined header"},
    {"ErrBlanksAroundTheQuotes", kError, "-222,  \" Data out of range \"  ", S_OK, "-222|Data out of range"},
    {"ErrUnquoted", kError, "-100,Command error", S_OK, "-100|Command error"},
    {"ErrOnlyQuotes", kError, "5,\"\"", S_OK, "5|"},
    {"ErrInnerQuotesKept", kError, "-1,\"say \"hi\"\"", S_OK, "-1|say \"hi"},
    {"ErrCodeAlone", kError, "7", S_OK, "7|"},
    {"ErrCodeInNR3Form", kError, "-1.13000000E+02,\"Undefined header\"", S_OK, "-113|Undefined header"},
    {"ErrNoCode", kError, "garbage", E_UNEXPECTED, "0|"},
    {"ErrCodeNotWholeRefused", kError, "-1.505E+02,\"Bad\"", E_UNEXPECTED, "0|"},
    {"ErrCodeBeyondALongRefused", kError, "3E+09,\"Big\"", E_UNEXPECTED, "0|"},
    {"ErrWrongSeparatorKeepsTheCode", kError, "-350;Queue overflow", E_UNEXPECTED, "-350|"},
    // "*ESR?"
    {"EsrZero", kEventStatus, "+0", S_OK, "0"},
    {"EsrOperationComplete", kEventStatus, "1", S_OK, "1"},
    {"EsrPowerOn", kEventStatus, "128", S_OK, "128"},
    {"EsrNoErrorBits", kEventStatus, "194", S_OK, "194"},
    {"EsrWhiteSpaceAround", kEventStatus, " +1\r", S_OK, "1"},
    {"EsrInNR3Form", kEventStatus, "+1.28000000E+02", S_OK, "128"},
    {"EsrQueryError", kEventStatus, "4", E_FAIL, "4"},
    {"EsrDeviceError", kEventStatus, "+8", E_FAIL, "8"},
    {"EsrExecutionError", kEventStatus, "16", E_FAIL, "16"},
    {"EsrCommandError", kEventStatus, "32", E_FAIL, "32"},
    {"EsrAllErrorBits", kEventStatus, "60", E_FAIL, "60"},
    {"EsrErrorBitInNR3Form", kEventStatus, "+3.20000000E+01", E_FAIL, "32"},
    {"EsrMinusOne", kEventStatus, "-1", E_FAIL, "-1"},
    {"EsrTextAfterTheNumberIgnored", kEventStatus, "12 units", E_FAIL, "12"},
    {"EsrFractionRefused", kEventStatus, "12.9", E_UNEXPECTED, "0"},
    {"EsrBeyondALongRefused", kEventStatus, "12.9e9", E_UNEXPECTED, "0"},
    {"EsrBeyondSixtyFourBitsRefused", kEventStatus, "+99999999999999999999999", E_UNEXPECTED, "0"},
    {"EsrNoNumberRefused", kEventStatus, "x", E_UNEXPECTED, "0"},
    {"EsrEmptyRefused", kEventStatus, "", E_UNEXPECTED, "0"},
    {"EsrTwoSignsRefused", kEventStatus, "+-4", E_UNEXPECTED, "0"},
    {"EsrOnlyDecimal", kEventStatus, "0x3C", S_OK, "0"},
    // "CONF?"
    {"ConfQuoted", kConfiguration, "\"VOLT +1.000000E+01,+3.000000E-06\"", S_OK, "VOLT|10|3e-06"},
    {"ConfUnquoted", kConfiguration, "VOLT:AC +1.000000E+02,+1.000000E-05", S_OK, "VOLT:AC|100|1e-05"},
    {"ConfQuotesAnywhere", kConfiguration, "\"FREQ\" \"1.5E+3\",\"2\"", S_OK, "FREQ|1500|2"},
    {"ConfLeadingBlanksAndCommasSkipped", kConfiguration, "  FRES ,,-1E3,0.25", S_OK, "FRES|-1000|0.25"},
    {"ConfBlanksBeforeTheNumbers", kConfiguration, "VOLT  10, 0.5", S_OK, "VOLT|10|0.5"},
    {"ConfTextAfterANumberRefused", kConfiguration, "CURR 1A,2B,3", E_UNEXPECTED, "CURR|1|0"},
    {"ConfWordAlone", kConfiguration, "CONT", S_OK, "CONT|0|0"},
    {"ConfCommaWithoutResolution", kConfiguration, "VOLT 10,", S_OK, "VOLT|10|0"},
    {"ConfAFieldTooManyRefused", kConfiguration, "VOLT 1,2,3", E_UNEXPECTED, "VOLT|1|2"},
    {"ConfAnEmptyFieldTooManyRefused", kConfiguration, "VOLT 1,2,", E_UNEXPECTED, "VOLT|1|2"},
    {"ConfWordsForNumbersRefused", kConfiguration, "VOLT AUTO,DEF", E_UNEXPECTED, "VOLT|0|0"},
    {"ConfBlankNumberFieldsAreZero", kConfiguration, "VOLT  , ", S_OK, "VOLT|0|0"},
    {"ConfGarbageResolutionRefused", kConfiguration, "VOLT 10,#@!", E_UNEXPECTED, "VOLT|10|0"},
    {"ConfNotANumberRefused", kConfiguration, "VOLT nan,1", E_UNEXPECTED, "VOLT|0|0"},
    {"ConfInfinityRefused", kConfiguration, "VOLT 10,-INF", E_UNEXPECTED, "VOLT|10|0"},
    {"ConfOverflowRefused", kConfiguration, "VOLT 1E999,1", E_UNEXPECTED, "VOLT|0|0"},
    {"ConfHexadecimalRefused", kConfiguration, "VOLT 0x10,1", E_UNEXPECTED, "VOLT|16|0"},
    {"ConfEmpty", kConfiguration, "", S_OK, "|0|0"},
};

class FixedReplies : public testing::TestWithParam<ReplyCase> {};

TEST_P(FixedReplies, ParseToTheirFieldsAndStatus) {
  const ReplyCase& c = GetParam();
  std::string fields;
  // The first pass uses the locale the test program runs in, and its results stand even if the
  // second pass is skipped.
  EXPECT_EQ(c.parse(c.reply, &fields), c.status);
  EXPECT_EQ(fields, c.fields);

  DecimalCommaLocale locale;
  if (!locale) GTEST_SKIP() << DecimalCommaLocale::kMissing;
  SCOPED_TRACE(DecimalCommaLocale::kName);
  // With a decimal comma a parser that follows the locale would stop at the point in "0.25" or
  // read "1,2" as one number. The string needs no clearing, because ParseToFields assigns it anew.
  EXPECT_EQ(c.parse(c.reply, &fields), c.status);
  EXPECT_EQ(fields, c.fields);
}

// The row names become test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, FixedReplies, testing::ValuesIn(kReplies),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
