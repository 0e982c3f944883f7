/*
 * Turns fault names with arguments into Fault values and back, and lists them for a usage text,
 * all driven by one constant table. Reading splits the text, finds the row by name, parses the
 * arguments and hands them to the row's make function once their count is right. Writing has no
 * stored name to go by: it rebuilds each row's fault from the values held in the given one and
 * compares the two. The functions share no mutable state, so they can be called in any order.
 */
#include "meter_emulator/named_fault.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <utility>

#include "meter_emulator/number_text.h"
#include "meter_emulator/split_text.h"

namespace quvelle::emulator {

namespace {

using Arguments = std::span<const int32_t>;
using std::chrono::milliseconds;

// Row order matters to FaultToText, which takes the first row that rebuilds the fault. The make
// functions index their arguments unchecked, so callers compare the count with the row's names
// first. ArgumentValue must know each argument name used here: anything but LINES and MS is read
// as BYTES.
constexpr NamedFault kNamedFaults[] = {
    {"no-reply", "", "the next reply is swallowed (its command is carried out)",
     [](Arguments) { return Fault::NoReply(); }},
    {"no-replies", "LINES", "the next LINES replies are swallowed (a busy meter)",
     [](Arguments a) { return Fault::NoReplies(a[0]); }},
    {"late", "MS", "the next reply waits MS milliseconds first",
     [](Arguments a) { return Fault::LateReply(milliseconds(a[0])); }},
    {"paused", "BYTES,MS", "the next reply's first BYTES bytes go out, the rest MS milliseconds later",
     [](Arguments a) { return Fault::PausedReply(static_cast<size_t>(a[0]), milliseconds(a[1])); }},
    {"pieces", "LINES", "the next LINES replies go out in pieces of 1 to 4 bytes, up to 10 ms apart",
     [](Arguments a) { return Fault::RepliesInPieces(a[0]); }},
    {"garbage", "", "the next reply is replaced by bytes that are no reply (FF FE 00 \"garbage\" 07 LF)",
     [](Arguments) { return Fault::GarbageReply(); }},
    {"stray-bytes", "", "the next reply is followed by a line nobody asked for, +9.90000000E+37",
     [](Arguments) { return Fault::StrayBytes(); }},
    {"unasked-line", "MS", "a line nobody asked for, +9.90000000E+37, follows the next reply MS ms later",
     [](Arguments a) { return Fault::UnaskedLine(milliseconds(a[0])); }},
    {"lying-block-header", "", "the next reply is a block header claiming 999999999 bytes, then 4 bytes",
     [](Arguments) { return Fault::LyingBlockHeader(); }},
    {"cut", "", "the connection closes at the next line received, which is not carried out",
     [](Arguments) { return Fault::CutConnection(); }},
    {"oversize", "BYTES", "the next reply is BYTES digits without a line feed",
     [](Arguments a) { return Fault::OversizeReply(static_cast<size_t>(a[0])); }},
    {"endless", "", "the next reply is digits without end, sent as read until the connection closes",
     [](Arguments) { return Fault::EndlessReply(); }},
};

std::vector<std::string_view> ArgumentNames(const NamedFault& fault) {
  return *fault.arguments ? SplitText(fault.arguments, ',') : std::vector<std::string_view>{};
}

// How the fault is written: "late,MS".
std::string FaultForm(const NamedFault& fault) {
  return *fault.arguments ? std::string(fault.name) + "," + fault.arguments : fault.name;
}

// The value a fault holds for the argument of this name, whichever row made it.
int64_t ArgumentValue(const Fault& fault, std::string_view name) {
  if (name == "LINES") return fault.times;
  if (name == "MS") return fault.delay.count();
  // The cap keeps a size above INT64_MAX from turning negative in the cast; FaultToText then
  // rejects it as too large for int32_t.
  return static_cast<int64_t>(std::min<size_t>(fault.size, INT64_MAX));  // BYTES
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    // std::tolower is undefined for negative values other than EOF, and a plain char above 0x7F
    // can be negative.
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::span<const NamedFault> NamedFaults() { return kNamedFaults; }

std::optional<Fault> FaultFromWords(std::span<const std::string> words, std::string* refusal) {
  // Leaves `refusal` untouched. Past this point words[0] exists and words.size() - 1 cannot wrap
  // around.
  if (words.empty()) return std::nullopt;
  const auto row =
      std::ranges::find_if(kNamedFaults, [&](const NamedFault& f) { return EqualsIgnoringCase(f.name, words[0]); });
  const auto refuse = [&](std::string why) {
    if (refusal) *refusal = std::move(why);
    return std::nullopt;
  };
  if (row == std::end(kNamedFaults)) return refuse("unknown fault '" + words[0] + "'");
  std::vector<int32_t> arguments;
  for (const std::string& word : words.subspan(1)) {
    const auto value = ParseInteger(word);
    // Stopping here leaves `arguments` shorter than the words given, which the count test below
    // turns into a refusal.
    if (!value || *value < 0) break;
    arguments.push_back(*value);
  }
  // Both tests are needed: "late,5,x" yields one parsed argument, as many as the row names, but
  // two were given.
  if (arguments.size() != words.size() - 1 || arguments.size() != ArgumentNames(*row).size()) {
    std::string given = words[0];
    for (const std::string& word : words.subspan(1)) given += "," + word;
    return refuse("fault '" + given + "' is malformed: " + FaultForm(*row) +
                  (*row->arguments ? " takes whole numbers from 0 up" : " takes no arguments"));
  }
  return row->make(arguments);
}

std::optional<Fault> FaultFromText(std::string_view text, std::string* refusal) {
  const std::vector<std::string_view> parts = SplitText(text, ',');
  return FaultFromWords(std::vector<std::string>(parts.begin(), parts.end()), refusal);
}

std::optional<std::string> FaultToText(const Fault& fault) {
  for (const NamedFault& row : kNamedFaults) {
    const std::vector<std::string_view> names = ArgumentNames(row);
    std::vector<int32_t> arguments;
    std::string text = row.name;
    for (const std::string_view name : names) {
      const int64_t value = ArgumentValue(fault, name);
      // make takes int32_t, so a larger value cannot be passed on; the list stays short and this
      // row cannot match.
      if (value < 0 || value > INT32_MAX) break;
      arguments.push_back(static_cast<int32_t>(value));
      text += ',' + std::to_string(value);
    }
    // The size test comes first because make would read past the end of a short list.
    if (arguments.size() == names.size() && row.make(arguments) == fault) return text;
  }
  return std::nullopt;
}

std::string NamedFaultsUsage() {
  std::string usage;
  for (const NamedFault& fault : kNamedFaults) {
    std::string name = FaultForm(fault);
    // At least two blanks part the name from its effect: "no-replies,LINES" (16 characters) is
    // padded to 22, while a form of 21 would grow to 23.
    name.resize(std::max<size_t>(name.size() + 2, 22), ' ');
    usage += "  " + name + fault.effect + '\n';
  }
  return usage;
}

}  // namespace quvelle::emulator
