// Ways the emulated meter can misbehave, for tests of the driver's handling of outside input.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace quvelle::emulator {

// Strikes at the next `times` lines that a reply answers (each line is still carried out); a cut strikes
// once, at the next line received.
struct Fault {
  enum class Kind {
    NoReply,         // the reply is swallowed
    LateReply,       // the reply waits `delay` first
    PausedReply,     // the reply's first `size` bytes go out, then, after `delay`, the rest
    PiecewiseReply,  // the reply goes out in pieces of 1 to `size` bytes, up to `delay` apart
    ReplaceReply,    // `bytes` go out instead of the reply
    AppendToReply,   // `bytes` follow the reply's line feed
    LineAfterReply,  // `bytes` follow the reply `delay` later, in a segment of their own
    CutConnection,   // the connection closes; the line is not carried out
    OversizeReply,   // `size` digits without a terminator, sent while the peer reads (SIZE_MAX: endless)
  };

  static constexpr char kGarbage[] = "\xff\xfe\x00garbage\x07\n";

  static Fault NoReply() { return {Kind::NoReply}; }
  // A meter that is busy, or lost its output queue, for a while.
  static Fault NoReplies(int lines) { return {Kind::NoReply, {}, {}, 0, lines}; }
  static Fault LateReply(std::chrono::milliseconds delay) { return {Kind::LateReply, delay}; }
  static Fault PausedReply(size_t bytesBefore, std::chrono::milliseconds pause) {
    return {Kind::PausedReply, pause, {}, bytesBefore};
  }
  static Fault RepliesInPieces(int lines, size_t largestPiece = 4,
                               std::chrono::milliseconds longestPause = std::chrono::milliseconds(10)) {
    return {Kind::PiecewiseReply, longestPause, {}, largestPiece, lines};
  }
  static Fault GarbageReply(std::string bytes = std::string(kGarbage, sizeof kGarbage - 1)) {
    return {Kind::ReplaceReply, {}, std::move(bytes)};
  }
  // Stray bytes after a reply: the stale start of the next exchange.
  static Fault StrayBytes(std::string bytes = "+9.90000000E+37\n") {
    return {Kind::AppendToReply, {}, std::move(bytes)};
  }
  // A line nobody asked for, a moment after the reply.
  static Fault UnaskedLine(std::chrono::milliseconds delay = std::chrono::milliseconds(5),
                           std::string bytes = "+9.90000000E+37\n") {
    return {Kind::LineAfterReply, delay, std::move(bytes)};
  }
  // An IEEE 488.2 block header that claims 999999999 bytes, followed by four bytes and a line feed.
  static Fault LyingBlockHeader() { return {Kind::ReplaceReply, {}, "#9999999999ABCD\n"}; }
  static Fault CutConnection() { return {Kind::CutConnection}; }
  static Fault OversizeReply(size_t size = 10 * 1024 * 1024) { return {Kind::OversizeReply, {}, {}, size}; }
  // Digits that never end: sent while the peer reads, until the connection closes or the emulator stops.
  static Fault EndlessReply() { return OversizeReply(SIZE_MAX); }

  bool operator==(const Fault&) const = default;

  Kind kind;
  std::chrono::milliseconds delay{0};
  std::string bytes{};
  size_t size = 0;
  int times = 1;
};

}  // namespace quvelle::emulator
