// The book a session keeps of the replies the instrument owes it, so that every reply reaches the one who
// asked: the driver, or the caller of direct I/O.
//
// Every message that reaches the instrument, whatever its road, is read as the instrument reads it (see
// CProgramMessageScanner) and owes one reply per line that asks for one. Each owed reply records its owner,
// in the order the queries went out, until a message begins to arrive and pays for the first. The
// instrument answers in order, but it may send nothing for a query it found erroneous: a count can run
// ahead of the replies, so a driver command gets back in step with a marker exchange whenever anything is
// owed (the session's business); the ledger tells what is owed and, once the marker's reply came, forgets
// it all.
//
// After that exchange a late reply of an earlier marker may still come: until a message of another shape
// begins, a whole message that is a marker's reply, owed to the driver or to nobody, is judged late and
// dropped. A reply owed to a direct query is that query's, whatever its shape.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formatted_io/reply_observer.h"
#include "io/program_message_scanner.h"

enum class ReplyOwner : uint8_t { kDriver, kDirectIo };

class CReplyLedger final : public IReplyObserver {
 public:
  // Bytes that reached the instrument from owner's road.
  void Sent(std::string_view bytes, ReplyOwner owner);
  // A line went out in part: the command goes on with the next bytes sent.
  bool LineOpen() const { return m_scanner.LineOpen(); }
  // Whose road sent the open line's last bytes.
  ReplyOwner LineOwner() const { return m_lineOwner; }
  // Whether a line end sent now ends the open line (it does not inside a string or block data).
  bool LineEndEndsLine() const { return m_scanner.LineEndEndsLine(); }
  // Replies are owed, or something may still come that no count tells.
  bool Owed() const { return !m_owed.empty() || m_bUnsure; }
  // Whose reply comes next; none when nothing is owed.
  std::optional<ReplyOwner> NextOwner() const;
  // Something may still come that no count tells (a read timed out, a reply cut at the read limit, input
  // that kept coming): the next driver command gets back in step.
  void MarkUnsure() { m_bUnsure = true; }
  // A marker's reply came: everything owed before it came or never will.
  void Settle();
  // Whether a whole message that is a marker's reply is judged late: after a marker exchange, until a
  // message of another shape begins; not while the exchange looks for its own marker's reply.
  void JudgeLateReplies(bool on) { m_bJudging = on; }
  // The identity the instrument gave when the session opened, which every marker's reply repeats; empty
  // until it is known.
  const std::string& InstrumentIdentity() const { return m_strIdentity; }
  void SetInstrumentIdentity(std::string_view identity) { m_strIdentity = identity; }
  // A new connection: nothing owed, nothing sent, no identity known.
  void Reset();

  // The instrument buffer's reports: its bytes are the driver's.
  void Sent(std::string_view bytes) override { Sent(bytes, ReplyOwner::kDriver); }
  void CommandDropped() override;
  bool JudgingLateReplies() const override { return m_bJudging; }
  bool ShouldDropMessage(std::string_view start, bool whole) override;

 private:
  struct Run {
    ReplyOwner owner;
    uint64_t count;
  };

  // The replies owed, in order, one run per change of owner: a few runs at most, kept in storage that is
  // used again, so the steady road allocates nothing.
  std::vector<Run> m_owed;
  CProgramMessageScanner m_scanner;
  ReplyOwner m_lineOwner = ReplyOwner::kDriver;
  bool m_bUnsure = false;
  bool m_bJudging = false;
  std::string m_strIdentity;
};
