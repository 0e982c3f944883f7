// A plain TCP client of the emulator, as a test sees the wire: lines out, bytes in, every wait bounded.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class LineClient {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{2000};

  explicit LineClient(uint16_t port);
  ~LineClient();
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  // Sends `line` and a line feed.
  void Send(std::string_view line);
  // The next line without its line feed; nullopt when none is complete within `timeout`.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = kDefaultTimeout);
  // Up to `count` bytes, fewer when `timeout` ends first or the peer closes.
  std::string ReadBytes(size_t count, std::chrono::milliseconds timeout = kDefaultTimeout);
  // Sends `line` and gives the reply line, or "<no reply>".
  std::string Query(std::string_view line);
  // True when the peer closes within `timeout`; bytes that arrive meanwhile are dropped.
  bool WaitForClose(std::chrono::milliseconds timeout = kDefaultTimeout);
  void Close();

 private:
  enum class Received { Bytes, Timeout, Closed };
  // Adds what arrives before `deadline` to m_buffer.
  Received Receive(std::chrono::steady_clock::time_point deadline);

  int m_fd = -1;
  std::string m_buffer;
};
