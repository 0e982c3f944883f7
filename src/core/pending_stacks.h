// The pending command and reply format of the running instrument-specific method: pushed before its hook
// runs, read by the node's I/O helpers, popped after it.
#pragma once

#include <string>
#include <vector>

class CPendingStack {
 public:
  void Push(std::string text) { m_entries.push_back(std::move(text)); }
  // The head; an empty stack gives "".
  const std::string& Top() const {
    static const std::string empty;
    return m_entries.empty() ? empty : m_entries.back();
  }
  // Removes and returns the head; an empty stack gives "".
  std::string Pop() {
    if (m_entries.empty()) return {};
    std::string top = std::move(m_entries.back());
    m_entries.pop_back();
    return top;
  }
  bool Empty() const { return m_entries.empty(); }

 private:
  std::vector<std::string> m_entries;
};
