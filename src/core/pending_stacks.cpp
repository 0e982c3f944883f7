/*
 * Both pushes take a recycled or new entry from NewHead and fill one of its two forms.
 */
#include "core/pending_stacks.h"

#include "core/reply_format.h"

void CPendingStack::Push(const CReplyFormat& parsed) {
  NewHead();
  m_entries[m_depth - 1].parsed = &parsed;
}

std::string_view CPendingStack::Top() const {
  if (m_depth == 0) return {};
  const Entry& head = m_entries[m_depth - 1];
  return head.parsed ? head.parsed->asWritten.Text() : std::string_view(head.text);
}

std::string& CPendingStack::NewHead() {
  if (m_depth == m_entries.size()) m_entries.emplace_back();
  Entry& head = m_entries[m_depth++];
  head.text.clear();
  // A reused entry may still hold an earlier format, which Top would prefer to the new text.
  head.parsed = nullptr;
  return head.text;
}
