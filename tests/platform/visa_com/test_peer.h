// The instrument's end of TCP connections for the tests: a listener on a loopback address with an
// ephemeral port, and the accepted connections.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

class TestPeer {
 public:
  explicit TestPeer(int fd = -1) : fd_(fd) {}
  TestPeer(TestPeer&& other) noexcept;
  TestPeer& operator=(TestPeer&& other) noexcept;
  ~TestPeer();

  void Send(std::string_view bytes) const;
  // Sends bytes in pieces of chunk bytes with a pause after each, so that they arrive apart.
  void SendInChunks(std::string_view bytes, size_t chunk) const;
  // Exactly count bytes; fewer when nothing more comes within two seconds.
  std::string Receive(size_t count) const;
  // Ends the connection with FIN (orderly) or RST (abortive).
  void Close();
  void Reset();

 private:
  int fd_;
};

class TestListener {
 public:
  // address: "127.0.0.1" or "::1"; a backlog of 0 lets one connection wait to be accepted.
  explicit TestListener(const char* address = "127.0.0.1", int backlog = 8);
  TestListener(const TestListener&) = delete;
  TestListener& operator=(const TestListener&) = delete;
  ~TestListener();

  bool listening() const { return fd_ >= 0; }
  uint16_t port() const { return port_; }
  // "TCPIP0::127.0.0.1::<port>::SOCKET", "TCPIP0::[::1]::<port>::SOCKET".
  std::string ResourceName() const;
  // The next connection; an invalid peer when none comes within two seconds.
  TestPeer Accept() const;

 private:
  std::string address_;
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A port on 127.0.0.1 that is bound but does not listen: connecting to it is refused.
class RefusingPort {
 public:
  RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  ~RefusingPort();
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Milliseconds since start.
inline int64_t ElapsedMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}
