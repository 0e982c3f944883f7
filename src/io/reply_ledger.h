// The book a session keeps of the replies the instrument owes it, so that every reply reaches the one who
// asked: the driver, or the caller of direct I/O.
//
// Every message that reaches the instrument, whatever its road, owes one reply per query it holds: per
// line (ended by the line-end byte) that holds a '?' before any '#'. From a '#' on, the rest of the message
// may be binary data, so its line ends with the message. Each owed reply records its owner, in the order
// the queries went out, until a message begins to arrive and pays for the first. The instrument answers in
// order, but it may send nothing for a query it found erroneous: a count can run ahead of the replies, so
// a driver command gets back in step with a marker exchange whenever anything is owed (the session's
// business); the ledger tells what is owed and, once the marker's reply came, forgets it all.
//
// After that exchange a late reply of an earlier marker may still come: until a message of another shape
// begins, a whole message shaped like a marker's reply is judged late and dropped.
#pragma once

#include <cstdint>
#include <vector>
#include <optional>
#include <string_view>

#include "formatted_io/reply_observer.h"

enum class ReplyOwner : uint8_t { kDriver, kDirectIo };

class CReplyLedger final : public IReplyObserver {
 public:
  // Bytes that reached the instrument from owner's road; end: the message ended with them.
  void Sent(std::string_view bytes, ReplyOwner owner, bool end);
  // A line went out in part: the command goes on with the next bytes sent.
  bool LineOpen() const { return m_bLineOpen; }
  // Replies are owed, or something may still come that no count tells.
  bool Owed() const { return !m_owed.empty() || m_bUnsure; }
  // Whose reply comes next; none when nothing is owed.
  std::optional<ReplyOwner> NextOwner() const;
  // Something may still come that no count tells (a read timed out, a reply cut at the read limit, input
  // that kept coming): the next driver command gets back in step.
  void MarkUnsure() { m_bUnsure = true; }
  // A marker's reply came: everything owed before it came or never will.
  void Settle();
  // Whether a whole message shaped like a marker's reply is judged late: after a marker exchange, until a
  // message of another shape begins; not while the exchange looks for its own marker's reply.
  void JudgeLateReplies(bool on) { m_bJudging = on; }
  // A new connection: nothing owed, nothing sent.
  void Reset();

  // The instrument buffer's reports: its bytes are the driver's.
  void Sent(std::string_view bytes, bool end) override { Sent(bytes, ReplyOwner::kDriver, end); }
  void CommandDropped() override;
  bool JudgingLateReplies() const override { return m_bJudging; }
  bool MessageBegan(std::string_view start, bool whole) override;

 private:
  struct Run {
    ReplyOwner owner;
    uint64_t count;
  };
  void EndLine(ReplyOwner owner);
  // A message began: it pays for the reply owed first.
  void ReplyBegan();

  static constexpr char kLineEnd = '\n';

  // The replies owed, in order, one run per change of owner: a few runs at most, kept in storage that is
  // used again, so the steady road allocates nothing.
  std::vector<Run> m_owed;
  bool m_bUnsure = false;
  bool m_bLineOpen = false;   // bytes of a line went out and its end has not
  bool m_bLineQuery = false;  // the open line holds a '?' before any '#'
  bool m_bInData = false;     // the open message holds a '#': the rest may be binary data
  bool m_bJudging = false;
};
