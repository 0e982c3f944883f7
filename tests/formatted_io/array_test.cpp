// Lists: scan tables over replies split into chunks of 1 byte, a few bytes and everything (and from the
// reply text), SAFEARRAY targets, and lists longer than the read buffer. Arrays on the print side are rows
// of print_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/safearray.h"
#include "comrt/variant.h"
#include "fakes/fake_enum_formatter.h"
#include "fakes/recording_error_reporter.h"
#include "fakes/scripted_low_level_io.h"
#include "formatted_io/formatted_io.h"
#include "formatted_io/instr_buffer.h"
#include "formatted_io/string_reader.h"
#include "support/printers.h"

namespace {

// The status a scan returns when it succeeds but leaves part of the reply unread, as when a count
// of 2 meets three elements.
const HRESULT kMore = MoreDataStatus;


// One list target of each kind, eight elements each, rendered up to the count read.
struct ListTargets {
  double d[8] = {};
  float f[8] = {};
  int32_t i[8] = {};
  int16_t h[8] = {};
  uint8_t b[8] = {};
  int64_t I[8] = {};
  std::string s[8];
  // The scan stores allocated strings here and this struct owns them, so the destructor has to
  // free them.
  BSTR B[8] = {};
  // Each element takes 6 bytes: up to 5 characters and the null that ends them.
  char c[8 * 6] = {};  // eight elements of width 5
  // Goes in as the room on offer and comes back as the number of elements read.
  int32_t count = 0;

  // Slots the scan did not fill are still null, which SysFreeString accepts. A copy of this struct
  // would free the same strings twice.
  ~ListTargets() {
    for (BSTR text : B) SysFreeString(text);
  }

  // The letters are this test's own codes, not format conversions. 'c' passes a span so that the
  // 48 bytes of room travel with the pointer; 'i' falls to the default, which also takes enum
  // words.
  FormatArg Target(char code) {
    switch (code) {
      case 'd': return d;
      case 'f': return f;
      case 'h': return h;
      case 'b': return b;
      case 'I': return I;
      case 's': return s;
      case 'B': return B;
      case 'c': return std::span<char>(c);
      default: return i;
    }
  }

  // Joins the first n elements with '|', and stops at eight whatever n says, because the arrays
  // end there.
  std::string Render(char code, int32_t n) const {
    std::ostringstream out;
    for (int32_t k = 0; k < n && k < 8; ++k) {
      if (k) out << '|';
      switch (code) {
        case 'd': out << d[k]; break;
        case 'f': out << f[k]; break;
        case 'h': out << h[k]; break;
        // Widened to int because a stream writes a uint8_t as a character: 65 would come out as
        // "A".
        case 'b': out << int{b[k]}; break;
        case 'I': out << I[k]; break;
        case 's': out << s[k]; break;
        // A slot that was not filled shows as "~", which keeps it apart from an empty string.
        case 'B': out << (B[k] ? BstrToAnsi(B[k]) : "~"); break;
        // Element k starts at byte 6k, so element 2 starts at 12, and prints up to its null.
        case 'c': out << &c[k * 6]; break;
        default: out << i[k]; break;
      }
    }
    return out.str();
  }
};

struct ListCase {
  std::string name;
  std::string format;  // one "#" count, then the target
  std::string reply;
  int32_t count;  // the count given
  char target;
  HRESULT status;
  // After a failure this is still the count given: "1,x" with 8 fails at the x and leaves 8.
  int32_t read;  // the count afterwards
  // Elements joined with '|'. After a failure it holds those stored before it, so "1,x" expects
  // "1".
  std::string rendered;
};

// GoogleTest finds this overload by argument type and prints the format of a failing row instead
// of the raw bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* os) { *os << "format \"" << c.format << "\""; }

std::vector<ListCase> ListCases() {
  // Rows that need working out: with "%2,#d", "123,4" gives 12, then finds 3 where a separator
  // should be, so the list ends after one element with kMore. 9007199254740993 is 2^53 + 1, which
  // a double cannot hold, so a detour through double would show. 40000 is above the int16_t limit
  // of 32767.
  return {
      {"Reals", "%,#lf", "1.5,2.5,3.5\n", 10, 'd', S_OK, 3, "1.5|2.5|3.5"},
      {"RealsUpToTheCount", "%,#lf", "1.5,2.5,3.5\n", 2, 'd', kMore, 2, "1.5|2.5"},
      {"InstrumentReals", "%,#lf", "+1.00000000E+00,-2.50000000E-03\n", 8, 'd', S_OK, 2, "1|-0.0025"},
      {"Floats", "%,#f", "0.5,1E3\n", 8, 'f', S_OK, 2, "0.5|1000"},
      {"TwoSeparators", "%(,;)#d", "1,2;3\n", 8, 'i', S_OK, 3, "1|2|3"},
      {"OtherSeparatorEndsTheList", "%,#d", "1,2;3\n", 8, 'i', kMore, 2, "1|2"},
      {"BlankSeparator", "%(s)#d", "1 2 3\n", 8, 'i', S_OK, 3, "1|2|3"},
      {"BlankSeparatorAndMoreBlanks", "%(s)#d", "1  2   3\n", 8, 'i', S_OK, 3, "1|2|3"},
      {"TabSeparator", "%(t)#d", "1\t2\t3\n", 8, 'i', S_OK, 3, "1|2|3"},
      {"WhiteSpaceAroundSeparators", "%,#d", "1 , 2 ,3\n", 8, 'i', S_OK, 3, "1|2|3"},
      {"Shorts", "%,#hd", "-32768,32767\n", 8, 'h', S_OK, 2, "-32768|32767"},
      {"ShortOutOfRange", "%,#hd", "1,40000\n", 8, 'h', E_UNEXPECTED, 8, "1"},
      {"Bytes", "%,#bd", "0,255\n", 8, 'b', S_OK, 2, "0|255"},
      {"Int64s", "%,#Id", "9007199254740993,-1\n", 8, 'I', S_OK, 2, "9007199254740993|-1"},
      {"HexElements", "%@H,#d", "#H1F,#H10\n", 8, 'i', S_OK, 2, "31|16"},
      {"ElementWidth", "%2,#d", "123,4\n", 8, 'i', kMore, 1, "12"},
      {"ZeroCountReadsNothing", "%,#d", "1,2\n", 0, 'i', kMore, 0, ""},
      {"ZeroElementWidthIsNoNumber", "%#,5d", "1,2\n", 0, 'i', E_UNEXPECTED, 0, ""},
      {"NotANumber", "%,#d", "1,x\n", 8, 'i', E_UNEXPECTED, 8, "1"},
      {"SeparatorEndsTheReply", "%,#d", "1,2,3,\n", 8, 'i', S_OK, 3, "1|2|3"},
      {"SeparatorEndsTheReplyOfReals", "%,#lf", "1.5,2.5,\n", 8, 'd', S_OK, 2, "1.5|2.5"},
      {"BlankSeparatorEndsTheReply", "%(s)#d", "1 2 \n", 8, 'i', S_OK, 2, "1|2"},
      {"Strings", "%,#$Cs", "ab,cd, ef\n", 8, 's', S_OK, 3, "ab|cd| ef"},
      {"StringsAfterBlanks", "%(s)#$Cs", "ab cd   ef\n", 8, 's', S_OK, 3, "ab|cd|ef"},
      {"QuotedStrings", "%,#$CQs", "\"a,b\",\"c\"\n", 8, 's', S_OK, 2, "a,b|c"},
      {"QuotesKept", "%,#$Cqs", "'x','y'\n", 8, 's', S_OK, 2, "'x'|'y'"},
      {"StringsUpToTheCount", "%,#$Cs", "a,b,c\n", 2, 's', kMore, 2, "a|b"},
      {"SeparatorEndsTheReplyOfStrings", "%,#$Cs", "a,b,\n", 8, 's', S_OK, 2, "a|b"},
      {"Bstrs", "%(;)#$Bs", "p;q\n", 8, 'B', S_OK, 2, "p|q"},
      {"CharElements", "%5,#s", "abc,defg,i\n", 8, 'c', S_OK, 3, "abc|defg|i"},
      {"CharElementsNeedAWidth", "%,#s", "abc\n", 8, 'c', E_UNEXPECTED, 8, ""},
      {"EnumWords", "%{QuvelleTriggerSourceEnum},#s", "BUS, IMM\n", 8, 'i', S_OK, 2, "1|0"},
      {"VariantBoolWords", "%{variant_bool},#s", "ON,OFF\n", 8, 'h', S_OK, 2, "-1|0"},
      {"UnknownWord", "%{QuvelleTriggerSourceEnum},#s", "BUS,EXT\n", 8, 'i', FakeEnumFormatter::kUnknownWord, 8,
       "1"},
  };
}

class ListScanTest : public ::testing::TestWithParam<ListCase> {
 protected:
  // Runs the row once against the given source. The targets are new on each call, so values left
  // by one chunking cannot pass for those of the next.
  void Check(IIoBuffer* buffer) {
    const ListCase& c = GetParam();
    FakeEnumFormatter enums;
    ListTargets targets;
    targets.count = c.count;
    const FormatArg list[] = {&targets.count, targets.Target(c.target)};
    FormatArgs args(list);
    EXPECT_HR(c.status, CFormattedIo::ScanV(buffer, &enums, c.format, args));
    EXPECT_EQ(c.read, targets.count);
    // The elements stored, also those before a failure.
    const auto shown = static_cast<int32_t>(c.rendered.empty() ? 0 : std::count(c.rendered.begin(), c.rendered.end(), '|') + 1);
    // The number of elements to show comes from the expected text, its separators plus one, so
    // "1|2" shows two. The count will not do, since after a failure it is still the one given.
    EXPECT_EQ(c.rendered, targets.Render(c.target, shown));
  }
};

TEST_P(ListScanTest, SameResultForEveryChunking) {
  // Chunks of 1 and 3 bytes break numbers, words and separators in the middle; SIZE_MAX delivers
  // the reply whole.
  for (const size_t chunk : {size_t{1}, size_t{3}, SIZE_MAX}) {
    SCOPED_TRACE("chunks of " + std::to_string(chunk));
    ScriptedLowLevelIo device;
    RecordingErrorReporter reporter;
    CInstrBuffer buffer(&device, &reporter, "\n", "\n");
    device.SetChunkSize(chunk);
    device.QueueReply(GetParam().reply);
    Check(&buffer);
  }
}

TEST_P(ListScanTest, SameResultFromTheReplyText) {
  const std::string& reply = GetParam().reply;
  // Drops the line feed that closes every reply in the table, so here the list ends where the text
  // ends and not at a terminator.
  CStringReader reader(std::string_view(reply).substr(0, reply.size() - 1));
  Check(&reader);
}

// The row name becomes part of the test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Lists, ListScanTest, ::testing::ValuesIn(ListCases()),
                         [](const auto& info) { return info.param.name; });

HRESULT ScanReply(const std::string& reply, size_t chunk, std::string_view format, std::initializer_list<FormatArg> list) {
  ScriptedLowLevelIo device;
  RecordingErrorReporter reporter;
  FakeEnumFormatter enums;
  CInstrBuffer buffer(&device, &reporter, "\n", "\n");
  device.SetChunkSize(chunk);
  device.QueueReply(reply);
  // The span only views the caller's braced list, which lives until the full call expression ends.
  FormatArgs args(std::span<const FormatArg>(list.begin(), list.size()));
  return CFormattedIo::ScanV(&buffer, &enums, format, args);
}

TEST(ListSafeArrayTest, CollectsEveryElementIntoANewArray) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_R8, 0, 1);  // an earlier array in the target is replaced
  // Without a "#" there is no count, and the array gets as many elements as the reply holds.
  ASSERT_HR(S_OK, ScanReply("1,2,3\n", 2, "%,$Slf", {&psa}));
  VARTYPE vt = VT_EMPTY;
  SafeArrayGetVartype(psa, &vt);
  EXPECT_EQ(VT_R8, vt);
  ASSERT_EQ(3u, SafeArrayElementCount(psa));
  EXPECT_EQ(3.0, static_cast<double*>(psa->pvData)[2]);
  SafeArrayDestroy(psa);

  // The array was just destroyed, and a scan replaces an array it finds in the target, so the old
  // pointer must not be passed in again.
  psa = nullptr;
  int32_t count = 2;
  // The count caps the new array at two of the three words, hence kMore.
  EXPECT_HR(kMore, ScanReply("ON,OFF,ON\n", SIZE_MAX, "%{VARIANT_BOOL},#$Ss", {&count, &psa}));
  SafeArrayGetVartype(psa, &vt);
  EXPECT_EQ(VT_I2, vt);
  EXPECT_EQ(2u, SafeArrayElementCount(psa));
  EXPECT_EQ(2, count);
  SafeArrayDestroy(psa);

  psa = nullptr;
  EXPECT_HR(S_OK, ScanReply("a,b\n", 1, "%,$S$Bs", {&psa}));
  ASSERT_EQ(2u, SafeArrayElementCount(psa));
  EXPECT_EQ("b", BstrToAnsi(static_cast<BSTR*>(psa->pvData)[1]));
  // Destroying an array of BSTRs frees its strings as well.
  SafeArrayDestroy(psa);
}

TEST(ListSafeArrayTest, FailureLeavesTheTargetAsItWas) {
  SAFEARRAY* psa = nullptr;
  // The 1 converts before the x fails, yet no partial array reaches the caller, so there is
  // nothing to destroy.
  EXPECT_HR(E_UNEXPECTED, ScanReply("1,x\n", SIZE_MAX, "%,$Sd", {&psa}));
  EXPECT_EQ(nullptr, psa);
  EXPECT_HR(E_INVALIDARG, ScanReply("1\n", SIZE_MAX, "%,$Sd", {static_cast<SAFEARRAY**>(nullptr)}));
  EXPECT_HR(E_UNEXPECTED, ScanReply("a\n", SIZE_MAX, "%5,$Ss", {&psa}));  // char elements have no SAFEARRAY
}

// Lists longer than the read buffer, however the bytes arrive: nothing fails and nothing is lost.
TEST(LongListTest, ListsBeyondOneBufferFill) {
  std::vector<double> values;
  std::string reply;
  for (int k = 0; k < 5000; ++k) {
    char text[32];
    // Each value takes 15 characters, 16 with its separator, so the reply is 80000 bytes long.
    std::snprintf(text, sizeof text, "%+.8E", k * 1.25e-3 - 3);
    // Parsed back from the text, so rounding to nine digits cannot upset the exact comparison
    // below.
    values.push_back(std::strtod(text, nullptr));
    reply += text;
    reply += k + 1 < 5000 ? "," : "\n";
  }
  for (const size_t chunk : {size_t{1}, size_t{7}, size_t{4096}, SIZE_MAX}) {
    SCOPED_TRACE("chunks of " + std::to_string(chunk));
    // One slot more than the list needs: with room for 5001, S_OK and a count of 5000 show that
    // the reply ended the list, not the count.
    std::vector<double> read(values.size() + 1);
    int32_t count = static_cast<int32_t>(read.size());
    EXPECT_HR(S_OK, ScanReply(reply, chunk, "%,#lf", {&count, read.data()}));
    EXPECT_EQ(5000, count);
    // Removes the spare slot so that both vectors have 5000 elements.
    read.pop_back();
    EXPECT_EQ(values, read);

    SAFEARRAY* psa = nullptr;
    EXPECT_HR(S_OK, ScanReply(reply, chunk, "%,$Slf", {&psa}));
    EXPECT_EQ(5000u, SafeArrayElementCount(psa));
    SafeArrayDestroy(psa);
  }
}

}  // namespace
