// Output conversions through both buffers: the command string writer and the instrument buffer give the
// same text (the instrument also gets the terminator). Number texts are checked against glibc's printf
// with the Windows size letters translated.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/variant.h"
#include "fakes/fake_enum_formatter.h"
#include "fakes/recording_error_reporter.h"
#include "fakes/scripted_low_level_io.h"
#include "formatted_io/formatted_io.h"
#include "formatted_io/instr_buffer.h"
#include "support/printers.h"

namespace {

// glibc's printf: the oracle.
std::string C(const char* format, ...) {
  // The compiler does not check these arguments against the format, so each call has to use
  // glibc's own size letters and matching types, such as "%lld" with a long long where the tested
  // format says "%Id".
  va_list args;
  va_start(args, format);
  char text[512];
  // vsnprintf writes at most 511 characters and the terminating NUL, so an expected text longer
  // than that would come back cut short.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// At namespace scope, so the string outlives PrintCases and is still there when the "%$Cs" case
// runs.
const std::string kOwnedText = "owned";

// Arrays.
template <class T>
SAFEARRAY* SafeArrayOf(VARTYPE vt, const std::vector<T>& values) {
  // The vector has lower bound 0 and one element per value. T has to be as wide as the element
  // type vt names, for instance int16_t with VT_I2, because the values are copied in as raw
  // elements.
  SAFEARRAY* psa = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(values.size()));
  // For BSTR elements this copies the pointers and not their text, so the strings passed in become
  // the array's own.
  std::copy(values.begin(), values.end(), static_cast<T*>(psa->pvData));
  return psa;
}

const int32_t kLongs[] = {1, 2, 3};
const int16_t kShorts[] = {-1, 7};
// 200 is above 127, so an element read as a signed byte would print as -56.
const uint8_t kBytes[] = {200, 9};
// 1 << 40 is 1099511627776, which does not fit in 32 bits, so a conversion that read narrower
// elements would fail the case.
const int64_t kInt64s[] = {int64_t{1} << 40, -3};
const float kFloats[] = {1.5f, 2.5f};  // 4-byte elements, unlike a single "%f" value
const double kDoubles[] = {0.25, -8};
// A null element inside an array prints as empty text, giving "ab,,cd", whereas a single null text
// for "%s" is refused with E_INVALIDARG.
const char* const kTexts[] = {"ab", nullptr, "cd"};
const std::string kStrings[] = {"x", "y z"};
const CComBSTR kWide[] = {CComBSTR("w1"), CComBSTR("w2")};
// These are borrowed pointers into kWide, which must stay declared above this array so that it is
// initialized first.
const BSTR kBstrs[] = {kWide[0].m_str, kWide[1].m_str};
const int32_t kSources[] = {1, 0};
// The 16-bit values of VARIANT_FALSE and VARIANT_TRUE, printed as "OFF,ON".
const int16_t kSwitches[] = {0, -1};
// Five elements let the cases tell the count rules apart: no count prints all five, 3 prints the
// first three, and 10 stops at the fifth without an error.
SAFEARRAY* const kFiveShorts = SafeArrayOf<int16_t>(VT_I2, {1, 2, 3, 4, 5});
// Its elements are 32 bits wide, so "%,$Shd", which asks for 16-bit ones, must refuse it instead
// of converting.
SAFEARRAY* const kTwoLongs = SafeArrayOf<int32_t>(VT_I4, {1, 2});
SAFEARRAY* const kTwoBstrs = SafeArrayOf<BSTR>(VT_BSTR, {SysAllocString(u"s1"), SysAllocString(u"s2")});

// The literal is split because a hex escape takes every hex digit that follows: "\xE9de" would be
// read as one oversized character.
CComBSTR g_wide("w\xE9" "de");

struct PrintCase {
  std::string name;
  std::string format;
  std::vector<FormatArg> args;
  HRESULT status;
  // The string writer test compares this for failing cases too, so there it holds what was
  // appended before the error. "A%d" without an argument leaves "A", while "abc%" leaves nothing
  // because its format is rejected before any text is written.
  std::string expected;  // the text on success
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PrintCase. Failures then show the format instead of a dump of the object's bytes.
void PrintTo(const PrintCase& c, std::ostream* os) { *os << "format \"" << c.format << "\""; }

// Expected texts come from C() where printf has an equivalent and are spelled out where it has
// none. Narrow sizes keep the low bits: 70000 under "%hu" gives 70000 - 65536 = 4464, and 261
// under "%bu" gives 5. Values for "*" come before the value they format, so {8, 42} prints 42 in a
// width of 8.
std::vector<PrintCase> PrintCases() {
  // With "%+10.3g" this gives "+3.14" after five blanks, and "%*.*f" with 8 and 3 gives "3.142"
  // after three.
  const double pi = 3.14159265358979;
  return {
      // Integers: "l" means 32 bits, "I" 64, "h" 16, "b" 8.
      {"Int", "%d", {42}, S_OK, C("%d", 42)},
      {"LongLeft", "%-5ld|", {-7}, S_OK, C("%-5d|", -7)},
      {"Plus", "%+d", {5}, S_OK, C("%+d", 5)},
      {"ZeroPadded", "%05d", {-42}, S_OK, C("%05d", -42)},
      {"Hex", "%x", {255}, S_OK, C("%x", 255)},
      {"Octal", "%o", {8}, S_OK, C("%o", 8)},
      {"Unsigned", "%u", {-1}, S_OK, C("%u", 4294967295u)},
      {"Precision", "%.5d", {42}, S_OK, C("%.5d", 42)},
      {"Short", "%hd", {int16_t{-1}}, S_OK, "-1"},
      {"ShortUnsigned", "%hu", {70000}, S_OK, C("%hu", 70000)},
      {"Byte", "%bd", {255}, S_OK, "255"},
      {"ByteKeepsLowBits", "%bu", {261}, S_OK, "5"},
      {"Int64", "%Id", {std::numeric_limits<int64_t>::min()}, S_OK, C("%lld", std::numeric_limits<long long>::min())},
      {"Int64Hex", "%Ix", {int64_t{-1}}, S_OK, C("%llx", -1LL)},
      {"Int64From32", "%Id", {7}, S_OK, "7"},
      {"StarWidth", "%*d|", {8, 42}, S_OK, C("%8d|", 42)},
      {"NegativeStarWidthAlignsLeft", "%*d|", {-8, 42}, S_OK, C("%-8d|", 42)},
      {"ZeroStarWidth", "%0*d", {6, 42}, S_OK, C("%06d", 42)},
      {"BlanksDropped", "% d|%- 4d|", {5, 6}, S_OK, "5|6   |"},
      // Reals: "l" and "L" mean double.
      {"MeasureCommand", "MEAS:VOLT:DC? %0.15lg,%0.15lg", {10.0, 0.001}, S_OK,
       C("MEAS:VOLT:DC? %0.15g,%0.15g", 10.0, 0.001)},
      {"Tenth", "%0.15lg", {0.1}, S_OK, C("%0.15g", 0.1)},
      {"LongDouble", "%Lf", {2.5}, S_OK, C("%f", 2.5)},
      {"Exponent", "%e|%E|%12.4e", {12345.678, 12345.678, -0.000123}, S_OK,
       C("%e|%E|%12.4e", 12345.678, 12345.678, -0.000123)},
      {"General", "%g|%G|%+10.3g", {100000.0, 1e-10, pi}, S_OK, C("%g|%G|%+10.3g", 100000.0, 1e-10, pi)},
      {"StarPrecision", "%*.*f", {8, 3, pi}, S_OK, C("%8.3f", pi)},
      {"NegativeStarPrecisionIsNone", "%.*f", {-1, pi}, S_OK, C("%f", pi)},
      {"FloatArrivesAsDouble", "%f", {1.5f}, S_OK, C("%f", 1.5)},
      {"Infinity", "%f", {std::numeric_limits<double>::infinity()}, S_OK, C("%f", HUGE_VAL)},
      // IEEE 488.2 radix forms.
      {"RadixHex", "%@Hd", {31}, S_OK, "#H1F"},
      {"RadixOctal", "%@Qd", {31}, S_OK, "#Q37"},
      {"RadixBinary", "%@Bd", {31}, S_OK, "#B11111"},
      {"RadixNr1", "%@1d", {31}, S_OK, "31"},
      {"RadixNr2", "%@2d", {31}, S_OK, "31.000000"},
      {"RadixNr3", "%@3d", {31}, S_OK, C("%E", 31.0)},
      {"RadixZero", "%@Hd %@Qd %@Bd", {0, 0, 0}, S_OK, "#H0 #Q0 #B0"},
      {"RadixHexWidth", "%@H8d|%-@H8d|%0@H8d", {31, 31, 31}, S_OK, "    #H1F|#H1F    |#H00001F"},
      {"RadixZeroWidth", "%0@H8d", {0}, S_OK, "#H000000"},
      {"RadixBinaryPrecision", "%@B.4d", {5}, S_OK, "#B0101"},
      {"RadixBinaryZeroWidth", "%0@B8d", {5}, S_OK, "#B000101"},
      {"RadixBinaryWidth", "%@B12d|%-@B12d|", {5, 5}, S_OK, "       #B101|#B101       |"},
      {"RadixOctalWidthAndPrecision", "%@Q8.4d|%0@Q6d|%0@H7.3d", {31, 8, 31}, S_OK, "  #Q0037|#Q0010|  #H01F"},
      {"RadixRealRoundsHalfUp", "%@1f %@1f %@1f %@1f", {2.5, -2.5, -1.2, 2.4999}, S_OK, "3 -2 -1 2"},
      {"RadixRealHex", "%@Hf", {2.5}, S_OK, "#H3"},
      {"RadixRealBinaryNegative", "%@Bf", {-1.0}, S_OK, "#B" + std::string(32, '1')},
      {"RadixShortSignExtends", "%@Hhd", {int16_t{-1}}, S_OK, "#HFFFFFFFF"},
      {"RadixByteZeroExtends", "%@Hbd", {255}, S_OK, "#HFF"},
      {"RadixInt64Hex", "%@HId", {int64_t{0x123456789AB}}, S_OK, "#H123456789AB"},
      {"RadixInt64Nr1", "%@1Id", {std::numeric_limits<int64_t>::max()}, S_OK, "9223372036854775807"},
      {"RadixInt64BinaryIsExact", "%@BId", {std::numeric_limits<int64_t>::min()}, S_OK, "#B1" + std::string(63, '0')},
      {"RadixInt64BinaryAbove2To53", "%@BId", {int64_t{(1LL << 60) + 1}}, S_OK, "#B1" + std::string(59, '0') + "1"},
      {"RadixRealOutOfRange", "%@1f", {3e9}, E_INVALIDARG, ""},
      {"RadixRealNaN", "%@Hf", {std::nan("")}, E_INVALIDARG, ""},
      // Characters and strings.
      {"Char", "%c%-3c|", {'A', 'B'}, S_OK, "AB  |"},
      {"CharNul", "%c", {0}, E_UNEXPECTED, ""},
      {"String", "%s", {"abc"}, S_OK, "abc"},
      {"SingleQuoted", "%qs", {"abc"}, S_OK, "'abc'"},
      {"DoubleQuoted", "%Qs", {"abc"}, S_OK, "\"abc\""},
      {"QuotedPrecisionCutsFromTheEnd", "%.3Qs", {"abc"}, S_OK, "\"ab"},
      {"StringWidth", "%6s|%-6s|%.2s", {"ab", "ab", "abc"}, S_OK, "    ab|ab    |ab"},
      {"QuotesCountInTheWidth", "%-7qs|%5.3Qs|", {"ab", "abc"}, S_OK, "'ab'   |  \"ab|"},
      {"StringTarget", "%$Cs %s", {kOwnedText, std::string_view("view")}, S_OK, "owned view"},
      {"StringStopsAtNul", "%s", {std::string_view("ab\0cd", 5)}, S_OK, "ab"},
      {"Bstr", "%$BQs", {g_wide.m_str}, S_OK, "\"w\xE9" "de\""},
      {"NullText", "X%s", {static_cast<const char*>(nullptr)}, E_INVALIDARG, "X"},
      {"NullBstr", "%$Bs", {static_cast<BSTR>(nullptr)}, E_INVALIDARG, ""},
      // Enumerations.
      {"Enum", "FUNC %{QuvelleFunctionEnum}s", {1}, S_OK, "FUNC \"VOLT:AC\""},
      {"EnumQuoted", "TRIG:SOUR %{QuvelleTriggerSourceEnum}Qs", {1}, S_OK, "TRIG:SOUR \"BUS\""},
      {"VariantBool", "%{VARIANT_BOOL}s,%{VARIANT_BOOL}s", {VARIANT_TRUE, VARIANT_FALSE}, S_OK, "ON,OFF"},
      {"EnumWidth", "%{QuvelleTriggerSourceEnum}-6s|", {0}, S_OK, "IMM   |"},
      {"EnumNameFirst", "%-6{QuvelleTriggerSourceEnum}s", {}, S_OK, "-6{QuvelleTriggerSourceEnum}s"},
      {"EnumUnknownValue", "%{QuvelleFunctionEnum}s", {9}, FakeEnumFormatter::kValueNotSupported, ""},
      // Literal text.
      {"Percent", "%%", {}, S_OK, "%"},
      {"StrayPercentDropped", "%k%d", {5}, S_OK, "k5"},
      {"NoConversions", "%5|%.d|%X|%D", {}, S_OK, "5|.d|X|D"},
      {"TrailingPercentWritesNothing", "abc%", {}, E_UNEXPECTED, ""},
      {"LongFormat", std::string(190, 'x') + "%d", {1}, S_OK, std::string(190, 'x') + "1"},
      // Arguments that do not fit.
      {"MissingArgument", "A%d", {}, E_INVALIDARG, "A"},
      {"RealForInt", "%d", {1.5}, E_INVALIDARG, ""},
      {"IntForReal", "%f", {1}, E_INVALIDARG, ""},
      {"Int64ForInt", "%d", {int64_t{1}}, E_INVALIDARG, ""},
      {"TextForInt", "%d", {"1"}, E_INVALIDARG, ""},
      {"IntForText", "%s", {1}, E_INVALIDARG, ""},
      // Arrays.
      {"ArrayComma", "%,3d", {kLongs}, S_OK, "1,2,3"},
      {"ArrayBlank", "%(s)3d", {kLongs}, S_OK, "1 2 3"},
      {"ArraySemicolon", "%(;)3ld", {kLongs}, S_OK, "1;2;3"},
      {"ArrayLineFeed", "%(n)2d", {kLongs}, S_OK, "1\n2"},
      {"ArrayWidthPerElement", "%4,2d", {kLongs}, S_OK, "   1,   2"},
      {"ArrayStarWidthAndCount", "%*,*d", {3, 2, kLongs}, S_OK, "  1,  2"},
      {"ArrayZeroCount", "%,0d", {kLongs}, S_OK, ""},
      {"ArrayShorts", "%,2hd", {kShorts}, S_OK, "-1,7"},
      {"ArrayBytes", "%,2bd", {kBytes}, S_OK, "200,9"},
      {"ArrayInt64", "%,2Id", {kInt64s}, S_OK, "1099511627776,-3"},
      {"ArrayHexElements", "%@H,3d", {kLongs}, S_OK, "#H1,#H2,#H3"},
      {"ArrayFloatsFromMemory", "%,2f", {kFloats}, S_OK, "1.500000,2.500000"},
      {"ArrayDoubles", "%.2,2lf", {kDoubles}, S_OK, "0.25,-8.00"},
      {"ArrayTexts", "%,3s", {kTexts}, S_OK, "ab,,cd"},
      {"ArrayQuotedTexts", "%(:)2Qs", {kTexts}, S_OK, "\"ab\":\"\""},
      {"ArrayStrings", "%(t)2$Cs", {kStrings}, S_OK, "x\ty z"},
      {"ArrayBstrs", "%,2$Bs", {kBstrs}, S_OK, "w1,w2"},
      {"ArrayBstrSafeArray", "%,$S$Bs", {kTwoBstrs}, S_OK, "s1,s2"},
      {"ArrayEnumWords", "%{QuvelleTriggerSourceEnum},2s", {kSources}, S_OK, "BUS,IMM"},
      {"ArrayVariantBoolWords", "%{VARIANT_BOOL},2s", {kSwitches}, S_OK, "OFF,ON"},
      {"ArraySafeArrayAll", "%,$Shd", {kFiveShorts}, S_OK, "1,2,3,4,5"},
      {"ArraySafeArrayFirstThree", "%,3$Shd", {kFiveShorts}, S_OK, "1,2,3"},
      {"ArraySafeArrayCountBeyond", "%,10$Shd", {kFiveShorts}, S_OK, "1,2,3,4,5"},
      {"ArraySafeArrayZeroCount", "%,*$Shd", {0, kFiveShorts}, S_OK, ""},
      {"ArraySafeArrayOfAnotherType", "%,$Shd", {kTwoLongs}, E_INVALIDARG, ""},
      {"ArrayNullSafeArray", "%,$Sd", {static_cast<SAFEARRAY*>(nullptr)}, E_INVALIDARG, ""},
      {"ArraySafeArrayOfTexts", "%,$Ss", {kTwoBstrs}, E_UNEXPECTED, ""},
      {"ArrayNoCount", "%,d", {kLongs}, E_UNEXPECTED, ""},
      {"ArrayNegativeCount", "%,*d", {-1, kLongs}, E_UNEXPECTED, ""},
      {"ArrayNullArray", "%,2d", {static_cast<const int32_t*>(nullptr)}, E_INVALIDARG, ""},
      {"ArrayWrongElementKind", "%,2d", {kShorts}, E_INVALIDARG, ""},
  };
}

class PrintTest : public ::testing::TestWithParam<PrintCase> {
 protected:
  // GoogleTest builds a new fixture object for each test, so no case sees a formatter that another
  // one used.
  FakeEnumFormatter enums;
};

TEST_P(PrintTest, CommandStringWriter) {
  const PrintCase& c = GetParam();
  std::string out;
  FormatArgs args(c.args);
  EXPECT_HR(c.status, CFormattedIo::FormatStringV(&out, &enums, c.format, args));
  // Checked whatever the status was, which pins down the partial text a failed format leaves
  // behind.
  EXPECT_EQ(c.expected, out);
}

TEST_P(PrintTest, InstrumentBuffer) {
  const PrintCase& c = GetParam();
  ScriptedLowLevelIo device;
  RecordingErrorReporter reporter;
  CInstrBuffer buffer(&device, &reporter, "\n", "\n");
  FormatArgs args(c.args);
  EXPECT_HR(c.status, CFormattedIo::PrintV(&buffer, &enums, c.format, args));
  // Failing cases and those that print nothing, such as "%,0d", are checked by status alone here.
  if (SUCCEEDED(c.status) && !c.expected.empty()) {
    ASSERT_HR(S_OK, buffer.Flush(true));
    // The whole text has to arrive as one message. That includes "%(n)2d", whose separating line
    // feed stays inside "1\n2" and does not send the part before it, unlike a line feed in the
    // format's literal text.
    EXPECT_EQ(std::vector<std::string>{c.expected + "\n"}, device.Messages());
  }
}

// The name field becomes part of the test's name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Conversions, PrintTest, ::testing::ValuesIn(PrintCases()),
                         [](const auto& info) { return info.param.name; });

TEST(PrintLiteralTest, LineFeedSendsTheCommandUpToIt) {
  ScriptedLowLevelIo device;
  RecordingErrorReporter reporter;
  CInstrBuffer buffer(&device, &reporter, "\n", "\n");
  FormatArgs args(std::span<const FormatArg>{});
  // A null enumeration formatter is enough here because the format has no "%{...}" conversion.
  ASSERT_HR(S_OK, CFormattedIo::PrintV(&buffer, nullptr, "A\nB", args));
  // "B" is still waiting in the buffer at this point; the flush below sends it with the
  // terminator.
  EXPECT_EQ(std::vector<std::string>{"A\n"}, device.Messages());
  ASSERT_HR(S_OK, buffer.Flush(true));
  EXPECT_EQ((std::vector<std::string>{"A\n", "B\n"}), device.Messages());

  std::string out;
  // The string writer has nothing to send, so the line feed is kept as an ordinary character and
  // no terminator follows "B".
  EXPECT_HR(S_OK, CFormattedIo::FormatString(&out, nullptr, "A\nB"));
  EXPECT_EQ("A\nB", out);
}

TEST(FormatStringTest, AppendsToTheCallersString) {
  std::string out = "kept";
  EXPECT_HR(S_OK, CFormattedIo::FormatString(&out, nullptr, ""));
  EXPECT_EQ("kept", out);
  EXPECT_HR(S_OK, CFormattedIo::FormatString(&out, nullptr, ":FETC?"));
  EXPECT_EQ("kept:FETC?", out);
  // A missing target string has its own status, E_POINTER, distinct from the E_INVALIDARG used for
  // arguments that do not fit.
  EXPECT_HR(E_POINTER, CFormattedIo::FormatString(nullptr, nullptr, "x"));
}

TEST(FormatStringTest, LongBstrIsAppendedInFull) {
  // With the ten characters of "SYST:TEXT " the result is 310 long, so a cut anywhere in the
  // conversion from wide text would show.
  const std::string text(300, 'b');
  CComBSTR wide(text);
  std::string out;
  EXPECT_HR(S_OK, CFormattedIo::FormatString(&out, nullptr, "SYST:TEXT %$Bs", {wide.m_str}));
  EXPECT_EQ("SYST:TEXT " + text, out);
}

TEST(FormatStringTest, EnumerationsNeedAFormatter) {
  std::string out;
  // The argument itself is valid, since 0 is a plain integer; the call fails because nothing can
  // turn the value into a word.
  EXPECT_HR(E_INVALIDARG, CFormattedIo::FormatString(&out, nullptr, "%{QuvelleFunctionEnum}s", {0}));
}

// A caller's number format in the C library's dialect: applied, after what the string held, when it is one
// conversion of the value's kind; anything else is refused and appends nothing.
TEST(FormatNumberTextTest, AppliesOnlyOneConversionOfTheValuesKind) {
  using Text = std::optional<std::string>;  // nullopt: refused
  // Each format is tried with both kinds of value, so a row that accepts one kind also proves that
  // the other is refused.
  struct Case {
    const char* format;
    Text ofInteger;  // -255
    Text ofReal;     // 0.1
  };
  // As 32 bits, -255 is FFFFFF01 in hex, which "0x%08X" prints in full. In "%#.0F" the "#" keeps
  // the decimal point, so 0.1 becomes "0.". Among the refused rows, "%*d" would need a second
  // argument, "%I64d" names a size other than the 32-bit value's, and "%@1d" belongs to the
  // instrument dialect.
  const Case cases[] = {
      {"%d", "-255", {}},
      {"[%-6i]", "[-255  ]", {}},
      {"%I32d %%", "-255 %", {}},
      {"0x%08X", C("0x%08X", -255), {}},
      {"%#o", C("%#o", -255), {}},
      {"%+.2f V", {}, "+0.10 V"},
      {"%#.0F", {}, "0."},
      {"%La", {}, C("%a", 0.1)},
      {"", {}, {}},
      {"%", {}, {}},
      {"%s", {}, {}},
      {"%d%f", {}, {}},
      {"%*d", {}, {}},
      {"%100d", {}, {}},
      {"%.100f", {}, {}},
      {"%#d", {}, {}},
      {"%I64d", {}, {}},
      {"%@1d", {}, {}},
  };
  // The string is taken by reference on purpose: the order in which call arguments are evaluated
  // is unspecified, and a copy could be made before FormatNumberText has appended to it.
  const auto expect = [](const Text& expected, HRESULT hr, const std::string& out) {
    EXPECT_HR(expected ? S_OK : E_INVALIDARG, hr);
    // The leading "<" was there before the call, so this shows both that the result is appended
    // and that a refusal leaves the string as it was.
    EXPECT_EQ("<" + expected.value_or(""), out);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::string integer = "<";
    expect(c.ofInteger, CFormattedIo::FormatNumberText(&integer, c.format, int32_t{-255}), integer);
    std::string real = "<";
    expect(c.ofReal, CFormattedIo::FormatNumberText(&real, c.format, 0.1), real);
  }
  EXPECT_HR(E_POINTER, CFormattedIo::FormatNumberText(nullptr, "%d", int32_t{1}));
}

TEST(StringWriterTest, ReadsAreNotSupported) {
  std::string out;
  CFormattedIo::CCStringWriter writer(&out);
  char ch = 0;
  EXPECT_HR(E_NOTIMPL, writer.ReadChar(&ch));
  EXPECT_HR(E_NOTIMPL, writer.UnreadChar());
  EXPECT_HR(E_NOTIMPL, writer.ClearReadBuffer());
  EXPECT_FALSE(writer.GetSwapBytes());
  LONG written = 0;
  // The length decides how much is written, so the NUL in the middle is kept, whereas "%s" stops
  // at one.
  EXPECT_HR(S_OK, writer.Write("a\0b", 3, &written, true));
  EXPECT_EQ(3, written);
  EXPECT_EQ(std::string("a\0b", 3), out);
  SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 2);
  std::memcpy(bytes->pvData, "xy", 2);
  // Asking for three bytes of a two-byte array is refused as a whole; the comparison below shows
  // that not even the two available bytes were appended.
  EXPECT_HR(E_INVALIDARG, writer.Write(bytes, 3, &written, false));
  EXPECT_HR(S_OK, writer.Write(bytes, 2, &written, false));
  // The explicit length is needed because a std::string built from the bare literal would end at
  // the embedded NUL.
  EXPECT_EQ(std::string("a\0bxy", 5), out);
  // The array still belongs to the test after Write, so it is freed here, once the last write has
  // read it.
  SafeArrayDestroy(bytes);
}

}  // namespace
