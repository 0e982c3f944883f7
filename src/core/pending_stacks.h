// The pending command and reply format of the running instrument-specific method: pushed before its hook
// runs, read by the node's I/O helpers, popped after it.
#pragma once

#include <deque>
#include <string>
#include <string_view>

struct CReplyFormat;

// Entries above the head keep their storage, so a warm call pushes and pops without allocating; a deque
// keeps each entry in place while nested calls push above it, so a head handed out stays valid.
class CPendingStack {
 public:
  // A copy of text becomes the head.
  void Push(std::string_view text) { NewHead().assign(text); }
  // A format tokenized once becomes the head; it must outlive its entry.
  void Push(const CReplyFormat& parsed);
  // A new empty head for the caller to fill.
  std::string& PushEmpty() { return NewHead(); }

  // The head's text; an empty stack gives "". The text stays valid until its entry is pushed over again.
  std::string_view Top() const;
  // The head's tokenized form; null when the head was pushed as text or the stack is empty.
  const CReplyFormat* TopParsed() const { return m_depth == 0 ? nullptr : m_entries[m_depth - 1].parsed; }
  // Removes the head and returns its text, valid as Top's; an empty stack gives "".
  std::string_view Pop() {
    const std::string_view top = Top();
    if (m_depth > 0) --m_depth;
    return top;
  }
  bool Empty() const { return m_depth == 0; }

 private:
  struct Entry {
    std::string text;
    const CReplyFormat* parsed = nullptr;
  };
  std::string& NewHead();

  std::deque<Entry> m_entries;
  size_t m_depth = 0;  // entries in use, from the front
};
