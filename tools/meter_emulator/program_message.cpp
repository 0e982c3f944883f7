#include "meter_emulator/program_message.h"

namespace quvelle::emulator {

namespace {

constexpr std::string_view kBlanks = " \t\r";

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Splits at every `separator` that is not inside '...' or "..."; the pieces are trimmed.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  char quote = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == separator) {
      pieces.push_back(Trim(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  pieces.push_back(Trim(text.substr(start)));
  return pieces;
}

ProgramUnit ParseUnit(std::string_view unit) {
  ProgramUnit parsed;
  const size_t blank = unit.find_first_of(kBlanks);
  std::string_view header = unit.substr(0, blank);
  if (header.starts_with(':')) header.remove_prefix(1);
  if (header.ends_with('?')) {
    parsed.query = true;
    header.remove_suffix(1);
  }
  parsed.header = header;
  const std::string_view parameters = blank == std::string_view::npos ? "" : Trim(unit.substr(blank));
  if (!parameters.empty()) {
    for (std::string_view parameter : SplitOutsideQuotes(parameters, ',')) parsed.parameters.emplace_back(parameter);
  }
  return parsed;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr size_t kNotYet = std::string_view::npos;

// Where the string that opens at `at` ends, past its closing quote; kNotYet while that has not come.
size_t PastString(std::string_view text, size_t at) {
  const char quote = text[at];
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] != quote) continue;
    if (i + 1 == text.size()) return kNotYet;  // a doubled quote may follow
    if (text[i + 1] != quote) return i + 1;
    ++i;  // a doubled quote stays inside
  }
  return kNotYet;
}

// Where the block whose '#' is at `at` ends, past its data: at + 1 when it is no block (the '#' is text),
// kNotYet while its header or its data have not all come. An indefinite-length block ("#0") runs to the line
// feed that ends the message.
size_t PastBlock(std::string_view text, size_t at) {
  if (at + 1 >= text.size()) return kNotYet;
  const char digits = text[at + 1];
  if (digits == '0') return text.find('\n', at + 2);
  if (digits < '1' || digits > '9') return at + 1;
  size_t i = at + 2;
  size_t length = 0;
  for (int left = digits - '0'; left > 0; --left, ++i) {
    if (i >= text.size()) return kNotYet;
    if (!IsDigit(text[i])) return at + 1;  // a header cut short is no block
    length = length * 10 + static_cast<size_t>(text[i] - '0');
  }
  return i + length <= text.size() ? i + length : kNotYet;
}

}  // namespace

size_t ProgramMessageLength(std::string_view received) {
  size_t i = 0;
  while (i < received.size()) {
    switch (received[i]) {
      case '\n':
        return i + 1;
      case '"':
      case '\'':
        i = PastString(received, i);
        break;
      case '#':
        i = PastBlock(received, i);
        break;
      default:
        ++i;
    }
    if (i == kNotYet) return 0;
  }
  return 0;
}

std::vector<ProgramUnit> ParseProgramMessage(std::string_view message) {
  std::vector<ProgramUnit> units;
  for (std::string_view unit : SplitOutsideQuotes(message, ';')) {
    if (!unit.empty()) units.push_back(ParseUnit(unit));
  }
  return units;
}

std::optional<std::string> Unquote(std::string_view parameter) {
  if (parameter.size() < 2 || (parameter.front() != '"' && parameter.front() != '\'') ||
      parameter.back() != parameter.front()) {
    return std::nullopt;
  }
  return std::string(parameter.substr(1, parameter.size() - 2));
}

}  // namespace quvelle::emulator
