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

}  // namespace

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
