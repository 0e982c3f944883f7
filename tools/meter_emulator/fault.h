// Ways the emulated meter can misbehave, for tests of the driver's handling of outside input.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace quvelle::emulator {

// Strikes once: a cut at the next line received, every other kind at the next line that a reply
// answers (the line is still carried out).
struct Fault {
  enum class Kind {
    NoReply,        // the reply is swallowed
    LateReply,      // the reply waits `delay` first
    ReplaceReply,   // `bytes` go out instead of the reply
    AppendToReply,  // `bytes` follow the reply's line feed
    CutConnection,  // the connection closes; the line is not carried out
    OversizeReply,  // `size` digits without a terminator, sent while the peer reads (SIZE_MAX: endless)
  };

  static constexpr char kGarbage[] = "\xff\xfe\x00garbage\x07\n";

  static Fault NoReply() { return {Kind::NoReply}; }
  static Fault LateReply(std::chrono::milliseconds delay) { return {Kind::LateReply, delay}; }
  static Fault GarbageReply(std::string bytes = std::string(kGarbage, sizeof kGarbage - 1)) {
    return {Kind::ReplaceReply, {}, std::move(bytes)};
  }
  // Stray bytes after a reply: the stale start of the next exchange.
  static Fault StrayBytes(std::string bytes = "+9.90000000E+37\n") {
    return {Kind::AppendToReply, {}, std::move(bytes)};
  }
  // An IEEE 488.2 block header that claims 999999999 bytes, followed by four bytes and a line feed.
  static Fault LyingBlockHeader() { return {Kind::ReplaceReply, {}, "#9999999999ABCD\n"}; }
  static Fault CutConnection() { return {Kind::CutConnection}; }
  static Fault OversizeReply(size_t size = 10 * 1024 * 1024) { return {Kind::OversizeReply, {}, {}, size}; }
  // Digits that never end: sent while the peer reads, until the emulator stops.
  static Fault EndlessReply() { return OversizeReply(SIZE_MAX); }

  Kind kind;
  std::chrono::milliseconds delay{0};
  std::string bytes{};
  size_t size = 0;
};

}  // namespace quvelle::emulator
