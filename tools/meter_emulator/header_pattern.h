// A command header in the meter's notation, matched the way SCPI matches headers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quvelle::emulator {

// Nodes are joined by ':'; a node's capitals and digits are its short form, the whole node its long
// form; a node in brackets may be left out. "SYSTem:ERRor[:NEXT]" matches "SYST:ERR", "system:error:next"
// and "Syst:Err:Next", but not "SYSTE:ERR". Letter case never matters.
class HeaderPattern {
 public:
  explicit HeaderPattern(std::string_view pattern);

  // `header` without its leading ':' and its '?'.
  bool Matches(std::string_view header) const;

 private:
  struct Node {
    std::string shortForm;
    std::string longForm;
    bool optional;
  };

  bool MatchesFrom(const std::vector<std::string_view>& parts, size_t part, size_t node) const;

  std::vector<Node> m_nodes;
};

}  // namespace quvelle::emulator
