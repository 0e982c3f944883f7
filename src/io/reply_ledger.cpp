#include "io/reply_ledger.h"

#include "io/marker_exchange.h"

void CReplyLedger::Sent(std::string_view bytes, ReplyOwner owner) {
  if (const uint64_t queries = m_scanner.Scan(bytes); queries > 0) {
    if (m_owed.empty() || m_owed.back().owner != owner) m_owed.push_back({owner, 0});
    m_owed.back().count += queries;
  }
  if (m_scanner.LineOpen()) m_lineOwner = owner;
}

void CReplyLedger::CommandDropped() { m_scanner.Reset(); }

std::optional<ReplyOwner> CReplyLedger::NextOwner() const {
  if (m_owed.empty()) return std::nullopt;
  return m_owed.front().owner;
}

void CReplyLedger::Settle() {
  m_owed.clear();
  m_bUnsure = false;
}

void CReplyLedger::Reset() {
  Settle();
  CommandDropped();
  m_bJudging = false;
  m_strIdentity.clear();
}

bool CReplyLedger::ShouldDropMessage(std::string_view start, bool whole) {
  if (m_bJudging && whole && NextOwner() != ReplyOwner::kDirectIo && IsMarkerReply(start, m_strIdentity))
    return true;
  m_bJudging = false;  // the instrument answers in order: no marker's reply comes after another message
  // The message pays for the reply owed first; one nobody asked for pays for no later query.
  if (!m_owed.empty() && --m_owed.front().count == 0) m_owed.erase(m_owed.begin());
  return false;
}
