/*
 * Turns a notation such as "VOLTage[:DC]:RATio" into a list of nodes once, in the constructor, and
 * then compares headers with that list. Matches cuts the header at ':', and MatchesFrom walks
 * parts and nodes together, branching where a node is optional. Both must run out at the same time
 * for a match.
 */
#include "meter_emulator/header_pattern.h"

#include <cctype>

#include "meter_emulator/split_text.h"

namespace quvelle::emulator {

namespace {

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

}  // namespace

HeaderPattern::HeaderPattern(std::string_view pattern) {
  bool inBrackets = false;
  std::string name;
  const auto addNode = [&] {
    if (name.empty()) return;
    Node node{"", "", inBrackets};
    for (char c : name) {
      if (!std::islower(static_cast<unsigned char>(c))) node.shortForm += c;
      node.longForm += Upper(c);
    }
    m_nodes.push_back(std::move(node));
    name.clear();
  };
  for (char c : pattern) {
    if (c == ':' || c == '[' || c == ']') {
      // The node is stored before the flag changes: in "ERRor[:NEXT]" the '[' ends ERRor, which
      // must not become optional.
      addNode();
      if (c != ':') inBrackets = (c == '[');
    } else {
      name += c;
    }
  }
  addNode();
}

bool HeaderPattern::Matches(std::string_view header) const { return MatchesFrom(SplitText(header, ':'), 0, 0); }

bool HeaderPattern::MatchesFrom(const std::vector<std::string_view>& parts, size_t part, size_t node) const {
  if (node == m_nodes.size()) return part == parts.size();
  const Node& wanted = m_nodes[node];
  // Leaving the node out is tried first; if the rest then fails, the part is compared with it, so
  // "VOLT:RAT" and "VOLT:DC:RAT" both match.
  if (wanted.optional && MatchesFrom(parts, part, node + 1)) return true;
  return part < parts.size() &&
         (SameIgnoringCase(parts[part], wanted.shortForm) || SameIgnoringCase(parts[part], wanted.longForm)) &&
         MatchesFrom(parts, part + 1, node + 1);
}

}  // namespace quvelle::emulator
