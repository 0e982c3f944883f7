// What the instrument buffer tells of the commands it sends and the replies it reads, and what it asks of
// late replies. The session that owns the buffer keeps the book of replies owed behind it; a buffer
// without an observer keeps none.
#pragma once

#include <string_view>

class IReplyObserver {
 public:
  // Bytes of a command that reached the device. Called also when the write failed, with the bytes that went
  // out before it did.
  virtual void Sent(std::string_view bytes) = 0;
  // The command's bytes that went out are abandoned with a failed write: its unfinished line is no command.
  virtual void CommandDropped() = 0;
  // Whether late replies may come: a message that begins now is read whole before a byte of it is
  // delivered, and then judged.
  virtual bool JudgingLateReplies() const = 0;
  // A message began to arrive: its start, and whether that is all of it. True: drop it, a late reply,
  // whole. False: keep it; it pays for the reply owed first.
  virtual bool ShouldDropMessage(std::string_view start, bool whole) = 0;

 protected:
  ~IReplyObserver() = default;
};
