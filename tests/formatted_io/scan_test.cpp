// Input conversions over replies split into chunks of every size: no result depends on how the bytes
// arrived. ScanTargets are named by letters (see ScanTargets), rendered after the scan; "~" marks one untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/allocation_probe/allocation_probe.h"
#include "comrt/bstr.h"
#include "fakes/fake_enum_formatter.h"
#include "fakes/recording_error_reporter.h"
#include "fakes/scan_targets.h"
#include "fakes/scripted_low_level_io.h"
#include "formatted_io/formatted_io.h"
#include "formatted_io/instr_buffer.h"
#include "formatted_io/string_reader.h"
#include "formatted_io/token_scanner.h"
#include "support/printers.h"

namespace {

// One row of the conversion table, run by both ScanTest bodies. `codes` names the argument list
// handed to the scan, one code per argument with blanks between, and `rendered` is those same
// arguments read back afterwards, joined by "|".
struct ScanCase {
  std::string name;
  std::string format;
  std::string reply;  // one message, its terminator included
  std::string codes;
  HRESULT status;
  std::string rendered;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing parameter.
// Without it the struct would be printed as raw bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << "format \"" << c.format << "\""; }

// The status of a scan that succeeded but stopped before the end of the message: "%d" over "42,\n"
// gives it because the comma is still unread, while over "42\n" it gives S_OK.
const HRESULT kMore = MoreDataStatus;
// The fake formatter's answer both to a word it does not hold and to an enumeration name it does
// not know; the rows below use it for either.
const HRESULT kUnknownWord = FakeEnumFormatter::kUnknownWord;

// Builds the rows. A name becomes part of a test's name, so it must be unique and made of letters,
// digits or underscores. In `codes`, "#n" is a count argument that starts at n and is rendered
// with the value the scan left in it: "#5" over "abcdefg" comes back as "#4" with "abcd" stored. A
// target written before a later conversion fails keeps its value, as in MissingTarget.
std::vector<ScanCase> ScanCases() {
  // Many rows come in pairs around a limit. With "%2x" the width is used up by "0x" and no digit
  // is left, so the scan fails; with "%1x" the "0" is the number and "x" stays for the next
  // conversion. "%10s" stores nine characters and drops the rest of the word, so the next "%s"
  // starts at "rest". RadixBinaryInt64Exact is 2^60 + 1, whose last bit a detour through a double
  // would lose. A reply holding a NUL needs the explicit length, or the string would end there.
  return {
      // Integers.
      {"IntPushesBackTheComma", "%d", "42,\n", "i", kMore, "42"},
      {"IntAtTheEnd", "%d", "42\n", "i", S_OK, "42"},
      {"ResponseEndsBeforeTheNextConversion", "%d,%d", "12\n", "i i", S_OK, "12|~"},
      {"ResponseContinues", "%d", "12,13\n", "i", kMore, "12"},
      {"TwoInts", "%d,%d", "12,13\n", "i i", S_OK, "12|13"},
      {"LeadingWhiteSpace", "%d", " \t -7\n", "i", S_OK, "-7"},
      {"SignWithoutDigit", "%d", "-a\n", "i", E_UNEXPECTED, "~"},
      {"SignAtTheEnd", "%d", "+\n", "i", E_UNEXPECTED, "~"},
      {"NoDigit", "%d", "abc\n", "i", E_UNEXPECTED, "~"},
      {"IntTooLarge", "%d", "2147483648\n", "i", E_UNEXPECTED, "~"},
      {"IntSmallest", "%ld", "-2147483648\n", "i", S_OK, "-2147483648"},
      {"ShortTooLarge", "%hd", "40000\n", "h", E_UNEXPECTED, "~"},
      {"ShortSmallest", "%hd", "-32768\n", "h", S_OK, "-32768"},
      {"ByteNegative", "%bd", "-1\n", "b", E_UNEXPECTED, "~"},
      {"ByteLargest", "%bd", "255\n", "b", S_OK, "255"},
      {"Int64", "%Id", "-9223372036854775807\n", "I", S_OK, "-9223372036854775807"},
      {"Int64Extreme", "%Id", "9223372036854775807\n", "I", E_UNEXPECTED, "~"},
      {"HexWithPrefix", "%x", "0x1F\n", "i", S_OK, "31"},
      {"HexWithoutPrefix", "%x", "1F\n", "i", S_OK, "31"},
      {"HexLoneZero", "%x", "0\n", "i", S_OK, "0"},
      {"HexPrefixWithoutDigit", "%x", "0x\n", "i", E_UNEXPECTED, "~"},
      {"HexPrefixBeyondWidth", "%2x", "0x5\n", "i", E_UNEXPECTED, "~"},
      {"WidthBoundsTheLeadingZero", "%1x%c", "0x5\n", "i c", kMore, "0|x"},
      {"WidthOfOneReadsOneHexDigit", "%1x%c", "0FF\n", "i c", kMore, "0|F"},
      {"NumberZeroCountedWidth", "%#d", "5\n", "#0 i", E_UNEXPECTED, "#0|~"},
      {"WordZeroCountedWidth", "%#$Cs", "abc\n", "#0 s", kMore, "#0|"},
      {"Octal", "%o", "17\n", "i", S_OK, "15"},
      {"Width", "%3d", "12345\n", "i", kMore, "123"},
      {"WidthLeavesTheRest", "%3d%d", "12345\n", "i i", S_OK, "123|45"},
      {"WidthFromCount", "%#d%d", "12345\n", "#2 i i", S_OK, "#2|12|345"},
      {"NegativeCount", "%#d", "1\n", "#-1 i", E_INVALIDARG, "#-1|~"},
      {"NullCount", "%#d", "1\n", "0 i", E_INVALIDARG, "null|~"},
      {"Suppressed", "%*d,%d", "5,6\n", "i", S_OK, "6"},
      {"PushBackAfterTheLastByte", "%d%c", "12a\n", "i c", S_OK, "12|a"},
      // Reals.
      {"RealExponent", "%lf", "1.5E+3\n", "d", S_OK, "1500"},
      {"RealFraction", "%lf", ".5\n", "d", S_OK, "0.5"},
      {"RealSecondPoint", "%lf%c", "1.2.3\n", "d c", kMore, "1.2|."},
      {"RealExponentWithoutDigits", "%lf%c", "1e,\n", "d c", S_OK, "1|,"},
      {"RealOverflow", "%lf", "1e400\n", "d", E_UNEXPECTED, "~"},
      {"RealNotANumber", "%Lf", "-\n", "d", E_UNEXPECTED, "~"},
      {"RealSignAndPointOnly", "%lf", "+.e5\n", "d", E_UNEXPECTED, "~"},
      {"RealWidth", "%4lf%lf", "1.2345\n", "d d", S_OK, "1.23|45"},
      {"FloatTooLarge", "%f", "1E39\n", "f", E_UNEXPECTED, "~"},
      {"FloatTooSmall", "%f", "1E-39\n", "f", E_UNEXPECTED, "~"},
      {"FloatZero", "%f", "0\n", "f", S_OK, "0"},
      {"DecimalIntoInteger", "%@1d", "1.5E3\n", "i", S_OK, "1"},
      {"ExponentForm", "%@3lf", "1.5E3\n", "d", S_OK, "1500"},
      // Radix forms.
      {"RadixHex", "%@Hd", "#H1F\n", "i", S_OK, "31"},
      {"RadixHexLowerLetter", "%@Hd", "#h1F\n", "i", E_UNEXPECTED, "~"},
      {"RadixHexWithoutPrefix", "%@Hd", "1F\n", "i", E_UNEXPECTED, "~"},
      {"RadixPrefixWithoutDigits", "%@Hd", "#H\n", "i", E_UNEXPECTED, "~"},
      {"RadixBeyondLong", "%@Hd", "#HFFFFFFFF\n", "i", E_UNEXPECTED, "~"},
      {"RadixInt64", "%@HId", "#HFFFFFFFF\n", "I", S_OK, "4294967295"},
      {"RadixBinary", "%@Bd,%@Qd", " #B101,#Q17\n", "i i", S_OK, "5|15"},
      {"RadixBinaryInt64Exact", "%@BId", "#B1" + std::string(59, '0') + "1\n", "I", S_OK, "1152921504606846977"},
      {"RadixIntoReal", "%@Hlf", "#H10\n", "d", S_OK, "16"},
      // Characters.
      {"Chars", "%4c", "ab cd\n", "c", kMore, "ab c"},
      {"CharsCountedBack", "%#c", "ab cd\n", "#4 c", kMore, "#4|ab c"},
      {"CharsAtTheEnd", "%5c", "ab\n", "c", S_OK, "ab"},
      {"CharsZeroCount", "%#c%c", "ab\n", "#0 c c", kMore, "#0||a"},
      {"CharsBeyondTheBuffer", "%17c", "ab\n", "c", E_INVALIDARG, ""},
      // Strings.
      {"WordWidthDropsTheRest", "%10s%s", "abcdefghijkl rest\n", "c c", S_OK, "abcdefghi|rest"},
      {"WordBoundedByTheBuffer", "%s", std::string(30, 'w') + "\n", "c", S_OK, std::string(15, 'w')},
      {"WordWidthBeyondTheBuffer", "%20s", "abc\n", "c", E_INVALIDARG, ""},
      {"WordStopsAtABlankOnly", "%s", "a\tb c\n", "c", kMore, "a\tb"},
      {"WordIntoString", "%$Cs %$Cs", "  one two\n", "s s", S_OK, "one|two"},
      {"WordCountFromArgument", "%#$Cs", "abcdefg\n", "#5 s", S_OK, "#4|abcd"},
      {"WordZeroCountIntoBuffer", "%#s", "abc\n", "#0 c", E_INVALIDARG, "#0|"},
      {"ToEnd", "%$Ct", "hello world\n", "s", S_OK, "hello world"},
      {"IntThenToEnd", "%d,%$Ct", "-113,\"Undefined header\"\n", "i s", S_OK, "-113|\"Undefined header\""},
      {"ToEndLong", "%$Ct", std::string(5000, 'L') + "\n", "s", S_OK, std::string(5000, 'L')},
      {"LineKeepsItsLineFeed", "%T%T", "line1\nline2\n", "c c", S_OK, "line1\n|line2"},
      {"LineIntoBstr", "%$BT", "x\xE9y\n", "B", S_OK, "x\xE9y"},
      {"SetExcludingComma", "%[^,],%$Cs", "abc,def\n", "c s", S_OK, "abc|def"},
      {"SetExcludingCommaPushesItBack", "%[^,]", "abc,def\n", "c", kMore, "abc"},
      {"SetOfDigitsWidth", "%5[0-9]", "1234567\n", "c", kMore, "12345"},
      {"SetRange", "%[a-c]", "abcd\n", "c", kMore, "abc"},
      {"SetExcludedRange", "%[^a-c]", "xyzb\n", "c", kMore, "xyz"},
      {"SetLiteralDash", "%[-+0-9]", "-12+3x\n", "c", kMore, "-12+3"},
      {"SetNeverHoldsNul", "%$C[^,;]", std::string("ab\0cd\n", 6), "s", kMore, "ab"},
      {"SuppressedWord", "%*s %d", "skip 5\n", "i", S_OK, "5"},
      // Literal text.
      {"LiteralBlankMatchesOneSpace", "%d, %d", "1,   7\n", "i i", S_OK, "1|7"},
      {"LiteralBlanksThenText", " V%d", "  V5\n", "i", S_OK, "5"},
      {"LiteralBlanksThenOtherText", " V%d", "  W5\n", "i", E_UNEXPECTED, "~"},
      {"LiteralCutOff", "abc%d", "ab\n", "i", S_OK, "~"},
      {"LiteralPercent", "%%%d", "%5\n", "i", S_OK, "5"},
      {"LiteralMismatch", "A%d", "B5\n", "i", E_UNEXPECTED, "~"},
      {"LiteralTrailingBlankBeforeTheLastByte", "A %d", "A5\n", "i", S_OK, "5"},
      // Empty replies (only the terminator).
      {"EmptyInt", "%d", "\n", "i", E_UNEXPECTED, "~"},
      {"EmptyReal", "%lf", "\n", "d", E_UNEXPECTED, "~"},
      {"EmptyWord", "%s", "\n", "c", S_OK, ""},
      {"EmptyToEnd", "%$Ct", "\n", "s", S_OK, ""},
      {"EmptyChar", "%#c", "\n", "#1 c", S_OK, "#0|"},
      {"EmptyLiteral", "OK", "\n", "", S_OK, ""},
      {"EmptyRadix", "%@Hd", "\n", "i", E_UNEXPECTED, "~"},
      // Enumerations.
      {"EnumWithQuotedWords", "%{QuvelleFunctionEnum}[^\n]", "\"VOLT:AC\"\n", "i", S_OK, "1"},
      {"EnumWordWithoutItsQuotes", "%{QuvelleFunctionEnum}[^\n]", "VOLT\n", "i", kUnknownWord, "~"},
      {"EnumWord", "%{QuvelleTriggerSourceEnum}s", " BUS\n", "i", S_OK, "1"},
      {"EnumStripsQuotes", "%{QuvelleTriggerSourceEnum}Qs", "\"BUS\"\n", "i", S_OK, "1"},
      {"EnumKeepsQuotes", "%{QuvelleFunctionEnum}qs", "\"CURR\"\n", "i", S_OK, "2"},
      {"EnumVariantBoolAnyCase", "%{variant_bool}s", "ON\n", "h", S_OK, "-1"},
      {"EnumCountedBack", "%{QuvelleTriggerSourceEnum}#s", "IMM\n", "#0 i", S_OK, "#3|0"},
      {"EnumReadsAtMostTheLongestWord", "%{QuvelleTriggerSourceEnum}s", "IMMEDIATE\n", "i", kMore, "0"},
      {"EnumUnknownName", "%{NoSuchEnum}s", "X\n", "i", kUnknownWord, "~"},
      // ScanTargets that do not fit.
      {"WrongTargetKind", "%d", "1\n", "d", E_INVALIDARG, "~"},
      {"FloatTargetForDouble", "%lf", "1\n", "f", E_INVALIDARG, "~"},
      {"StringTargetWithoutLetter", "%s", "a\n", "s", E_INVALIDARG, "~"},
      {"MissingTarget", "%d%d", "1 2\n", "i", E_INVALIDARG, "1"},
      {"ListCountedBack", "%,#d", "1,2\n", "#3 i", S_OK, "#2|1"},
  };
}

// Carries no state; it only ties the row type to the two test bodies, so that one instantiation
// runs each row through both.
class ScanTest : public ::testing::TestWithParam<ScanCase> {};

// Everything is built anew for each chunk size, because a scan uses up the queued reply, moves
// through the argument list and writes the targets.
TEST_P(ScanTest, SameResultForEveryChunking) {
  const ScanCase& c = GetParam();
  // Sizes 1 to 24 are tried one by one, then 1024, 2024 and so on up to the reply's length. The
  // 5001-byte reply thus gets 28 runs instead of 5001, while a reply of up to 24 bytes also gets
  // the run in which it arrives whole.
  for (size_t chunk = 1; chunk <= c.reply.size(); chunk += chunk < 24 ? 1 : 1000) {
    SCOPED_TRACE("chunks of " + std::to_string(chunk));
    ScriptedLowLevelIo device;
    RecordingErrorReporter reporter;
    FakeEnumFormatter enums;
    // The device and the reporter are declared before the buffer that takes their addresses, so
    // they are destroyed after it.
    CInstrBuffer buffer(&device, &reporter, "\n", "\n");
    device.SetChunkSize(chunk);
    device.QueueReply(c.reply);
    ScanTargets targets;
    // FormatArgs is built over a span, which owns nothing, so the list must be a named variable
    // that lives as long as `args`.
    const std::vector<FormatArg> list = targets.Args(c.codes);
    FormatArgs args(list);
    // A non-fatal check: when the status is wrong, the targets are still compared below and the
    // failure shows both.
    EXPECT_HR(c.status, CFormattedIo::ScanV(&buffer, &enums, c.format, args));
    EXPECT_EQ(c.rendered, targets.Render(c.codes));
    // The rows that fail are included here: a bad format, target or reply is told by the returned
    // status alone, with no message to the reporter.
    EXPECT_TRUE(reporter.reports.empty());
  }
}

// A reply already read whole (without its terminator) scans as it does from the instrument.
TEST_P(ScanTest, SameResultFromTheReplyText) {
  // The same rows with the final line feed cut off. The end of the text must count as the end of
  // the message, so the expected statuses, kMore among them, stay as they are.
  const ScanCase& c = GetParam();
  // Guards the cut below, which takes off the last byte whatever it is: a reply without its
  // terminator would lose a byte of data, and an empty one would make size() - 1 wrap around.
  ASSERT_TRUE(c.reply.ends_with('\n'));
  FakeEnumFormatter enums;
  // The reader is given a view into the row's own string, which outlives the test body.
  CStringReader reader(std::string_view(c.reply).substr(0, c.reply.size() - 1));
  ScanTargets targets;
  const std::vector<FormatArg> list = targets.Args(c.codes);
  FormatArgs args(list);
  EXPECT_HR(c.status, CFormattedIo::ScanV(&reader, &enums, c.format, args));
  EXPECT_EQ(c.rendered, targets.Render(c.codes));
}

INSTANTIATE_TEST_SUITE_P(Conversions, ScanTest, ::testing::ValuesIn(ScanCases()),
                         [](const auto& info) { return info.param.name; });

// Real texts against glibc's strtod.
TEST(ScanRealTest, MatchesStrtod) {
  // Beside plain forms, the list holds the largest finite double (negated), the smallest subnormal
  // and a 30-digit integer that no double holds exactly, so rounding is compared too.
  const char* const texts[] = {"0", "-0", "1", "-12", "3.5", ".5", "5.", "1.5E+3", "2e-7", "-1.7976931348623157E308",
                               "4.9406564584124654E-324", "123456789012345678901234567890", "0.1", "+7.25e+02"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    ScriptedLowLevelIo device;
    RecordingErrorReporter reporter;
    CInstrBuffer buffer(&device, &reporter, "\n", "\n");
    // The terminator is added here and not in the list, since strtod gets the same text without
    // it.
    device.QueueReply(std::string(text) + "\n");
    double value = 0;
    FormatArg target(&value);
    FormatArgs args({&target, 1});
    // No formatter is passed: only the enumeration conversions need one.
    EXPECT_HR(S_OK, CFormattedIo::ScanV(&buffer, nullptr, "%lf", args));
    // Compared without a tolerance: the scan must round to the very double that strtod returns.
    EXPECT_EQ(std::strtod(text, nullptr), value);
  }
}

// Set membership against glibc's sscanf, byte by byte.
TEST(ScanSetTest, MatchesGlibcSets) {
  // Mostly the places a dash can take: inside a range, first, last, in a reversed range, as the
  // start of a range ("--/") and straight after one. glibc's answer is the expected one in every
  // case.
  const char* const sets[] = {"a-c", "^a-c", "-a", "a-", "c-a", "--/", "0-9a-fA-F", "^-", "a-c-e", "^,", ",", "^\n"};
  for (const char* set : sets) {
    SCOPED_TRACE(set);
    // FromSet gives the bytes that end a token, which is the complement of the set: for "a-c" it
    // holds "d" but not "b". That is why the comparison below negates Contains.
    const CTokenTerminators terminators = CTokenTerminators::FromSet(set);
    // The width of one makes sscanf store a single byte and its NUL, which is just what `out` has
    // room for.
    const std::string format = std::string("%1[") + set + "]";
    // Starts at 1 because a zero byte would make the input an empty string, for which sscanf
    // reports end of input and says nothing about membership.
    for (int byte = 1; byte < 256; ++byte) {
      const char input[2] = {static_cast<char>(byte), 0};
      char out[2] = {};
      // One stored conversion means the byte belongs to the set; a byte outside it stops the match
      // and gives 0.
      const bool member = std::sscanf(input, format.c_str(), out) == 1;
      EXPECT_EQ(member, !terminators.Contains(static_cast<char>(byte))) << "byte " << byte;
    }
  }
}

// "BUS" is a word the fake formatter knows (see EnumWord), so the null formatter is the only cause
// left for the failure. The target must keep its starting value.
TEST(ScanEnumTest, NeedsAFormatter) {
  ScriptedLowLevelIo device;
  RecordingErrorReporter reporter;
  CInstrBuffer buffer(&device, &reporter, "\n", "\n");
  device.QueueReply("BUS\n");
  int32_t value = kUntouched;
  FormatArg target(&value);
  FormatArgs args({&target, 1});
  EXPECT_HR(E_INVALIDARG, CFormattedIo::ScanV(&buffer, nullptr, "%{QuvelleTriggerSourceEnum}s", args));
  EXPECT_EQ(kUntouched, value);
}

TEST(ScanBstrTest, ReplacesTheTargetsString) {
  ScriptedLowLevelIo device;
  RecordingErrorReporter reporter;
  CInstrBuffer buffer(&device, &reporter, "\n", "\n");
  device.QueueReply("new\n");
  // The target starts with a string of its own, as a caller's reused variable would. The test
  // later frees only what the variable holds after the scan, so "old" is not freed here.
  BSTR text = AnsiToBstr("old");
  FormatArg target(&text);
  FormatArgs args({&target, 1});
  EXPECT_HR(S_OK, CFormattedIo::ScanV(&buffer, nullptr, "%$Bs", args));
  EXPECT_EQ("new", BstrToAnsi(text));
  SysFreeString(text);
}

// A query prints and scans with one argument list: the read targets follow the write arguments.
TEST(QueryArgumentsTest, ScanContinuesWhereThePrintStopped) {
  ScriptedLowLevelIo device;
  RecordingErrorReporter reporter;
  CInstrBuffer buffer(&device, &reporter, "\n", "\n");
  device.QueueReply("+1.000E+01\n");
  double reading = 0;
  // The first argument is taken by "%d" of the print, the second by "%lf" of the scan. Both calls
  // get the same `args` object, which keeps the position between them; a fresh one would offer the
  // 2 to "%lf".
  const FormatArg list[] = {2, &reading};
  FormatArgs args(list);
  ASSERT_HR(S_OK, CFormattedIo::PrintV(&buffer, nullptr, "MEAS%d?", args));
  // The format has no line feed, yet the message checked below ends in one: the terminator is
  // added when the message is sent.
  ASSERT_HR(S_OK, buffer.Flush(true));
  EXPECT_HR(S_OK, CFormattedIo::ScanV(&buffer, nullptr, "%lf", args));
  EXPECT_EQ(std::vector<std::string>{"MEAS2?\n"}, device.Messages());
  EXPECT_EQ(10.0, reading);
  // One argument for the print and one for the scan: neither is taken twice or skipped.
  EXPECT_EQ(2u, args.ConsumedCount());
}

// With chunks of two bytes, "1234" cannot arrive in one device read. When a read fails, the
// device's own status must come back unchanged, and digits that did arrive must not be stored as a
// shorter number.
TEST(ScanFailureTest, DeviceFailureIsPassedOn) {
  ScriptedLowLevelIo device;
  RecordingErrorReporter reporter;
  CInstrBuffer buffer(&device, &reporter, "\n", "\n");
  device.SetChunkSize(2);
  device.QueueReply("1234\n");
  device.failReadNumber = 1;
  device.readFailure = ScriptedLowLevelIo::kTimeout;
  int32_t value = kUntouched;
  FormatArg target(&value);
  FormatArgs args({&target, 1});
  EXPECT_HR(ScriptedLowLevelIo::kTimeout, CFormattedIo::ScanV(&buffer, nullptr, "%d", args));
  EXPECT_EQ(kUntouched, value);
}

// Widths and counts are limits, not sizes to allocate.
TEST(ScanAllocationTest, ReadsAllocateWhatArrived) {
  ScriptedLowLevelIo device;
  RecordingErrorReporter reporter;
  CInstrBuffer buffer(&device, &reporter, "\n", "\n");
  // Three replies for the three reads below, in this order; each read must end with its own
  // message for the next one to find the right text.
  device.QueueReply("short\n");
  device.QueueReply("abc\n");
  device.QueueReply("x\n");
  std::string text;
  // Serves as the count for "#" in the first scan: the format allows 2147483647 characters while
  // five arrive.
  int32_t huge = INT32_MAX;
  const FormatArg list[] = {&huge, &text};
  FormatArgs args(list);
  // Created after the replies are queued and the arguments built, just before the reads it is to
  // measure.
  AllocationProbe probe;
  EXPECT_HR(S_OK, CFormattedIo::ScanV(&buffer, nullptr, "%#$Cs", args));
  EXPECT_EQ("short", text);
  FormatArgs none(std::span<const FormatArg>{});
  // The star suppresses storing, so an empty argument list is enough.
  EXPECT_HR(S_OK, CFormattedIo::ScanV(&buffer, nullptr, "%*2147483647c", none));
  BSTR bytes = nullptr;
  // The same limit through the direct read. The length of 1 checked next shows that the terminator
  // is not counted as data.
  EXPECT_HR(S_OK, buffer.Read(&bytes, INT32_MAX, false));
  EXPECT_EQ(1u, SysStringByteLen(bytes));
  SysFreeString(bytes);
  // 64 KiB leaves ample room for ordinary buffers but is far below the 2 GiB that a single
  // allocation sized by the count would take.
  EXPECT_LT(probe.Largest(), 64u * 1024u);
}

}  // namespace
