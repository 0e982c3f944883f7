#include "io/reply_ledger.h"

#include "io/marker_exchange.h"

void CReplyLedger::Sent(std::string_view bytes, ReplyOwner owner, bool end) {
  for (const char byte : bytes) {
    if (m_bInData) break;  // nothing counts until the message ends
    if (byte == kLineEnd) {
      EndLine(owner);
      continue;
    }
    m_bLineOpen = true;
    if (byte == '#') m_bInData = true;
    if (byte == '?') m_bLineQuery = true;
  }
  if (end && m_bInData) EndLine(owner);
}

void CReplyLedger::EndLine(ReplyOwner owner) {
  if (m_bLineQuery) {
    if (m_owed.empty() || m_owed.back().owner != owner) m_owed.push_back({owner, 0});
    ++m_owed.back().count;
  }
  m_bLineOpen = m_bLineQuery = m_bInData = false;
}

void CReplyLedger::CommandDropped() { m_bLineOpen = m_bLineQuery = m_bInData = false; }

std::optional<ReplyOwner> CReplyLedger::NextOwner() const {
  if (m_owed.empty()) return std::nullopt;
  return m_owed.front().owner;
}

void CReplyLedger::ReplyBegan() {
  if (m_owed.empty()) return;  // a message nobody asked for pays for no later query
  if (--m_owed.front().count == 0) m_owed.erase(m_owed.begin());
}

void CReplyLedger::Settle() {
  m_owed.clear();
  m_bUnsure = false;
}

void CReplyLedger::Reset() {
  m_owed.clear();
  m_bUnsure = false;
  CommandDropped();
  m_bJudging = false;
}

bool CReplyLedger::MessageBegan(std::string_view start, bool whole) {
  if (m_bJudging && whole && IsMarkerReply(start)) return true;
  m_bJudging = false;  // the instrument answers in order: no marker's reply comes after another message
  ReplyBegan();
  return false;
}
