/*
 * Implements the instrument's side with plain blocking sockets on loopback addresses. BindLoopback
 * makes the bound sockets for TestListener and RefusingPort, and Accept hands each connection to a
 * TestPeer, which owns the descriptor and closes it. Accept and Receive first wait in WaitFor, so
 * a test whose other end stays silent goes on after a bounded time. In all three classes a
 * descriptor of -1 means that there is no socket.
 */
#include "test_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <utility>

namespace {

// The header's comments on Receive and Accept state this bound as two seconds; keep them in step.
constexpr int kWaitMs = 2000;

// True means that something is to be had from fd, which may also be a hangup or an error, since
// poll reports those unasked. poll ignores a negative fd, so that gives false after the full wait.
bool WaitFor(int fd, short events) {
  pollfd entry{fd, events, 0};
  return ::poll(&entry, 1, kWaitMs) > 0;
}

// Binds a socket to address with an ephemeral port; -1 when the address is not there.
int BindLoopback(const char* address, uint16_t* port) {
  // The zeroed storage leaves the port at 0, which makes bind choose a free one; getsockname then
  // writes the chosen port back into storage.
  sockaddr_storage storage{};
  socklen_t length = 0;
  const bool ipv6 = std::strchr(address, ':') != nullptr;
  if (ipv6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    inet_pton(AF_INET6, address, &in6->sin6_addr);
    length = sizeof *in6;
  } else {
    auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
    in4->sin_family = AF_INET;
    inet_pton(AF_INET, address, &in4->sin_addr);
    length = sizeof *in4;
  }
  const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  return fd;
}

}  // namespace

TestPeer::TestPeer(TestPeer&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

// The old descriptor moves into other and is closed when other is destroyed. When a temporary is
// assigned, that is at the end of the statement.
TestPeer& TestPeer::operator=(TestPeer&& other) noexcept {
  std::swap(fd_, other.fd_);
  return *this;
}

TestPeer::~TestPeer() { Close(); }

void TestPeer::Send(std::string_view bytes) const {
  while (!bytes.empty()) {
    // send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL turns
    // a connection closed by the other side into an error return; without it SIGPIPE would end the
    // test program.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void TestPeer::SendInChunks(std::string_view bytes, size_t chunk) const {
  // Without TCP_NODELAY the kernel could hold a small piece back and join it with the next.
  const int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // chunk must not be 0, or at would never advance. Ten bytes with a chunk of 4 go out as 4, 4 and
  // 2, as substr stops at the end.
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    Send(bytes.substr(at, chunk));
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
}

std::string TestPeer::Receive(size_t count) const {
  std::string received(count, '\0');
  size_t have = 0;
  // The bound holds for each wait, not for the whole call: every piece that arrives starts it
  // afresh.
  while (have < count && WaitFor(fd_, POLLIN)) {
    const ssize_t n = ::recv(fd_, received.data() + have, count - have, 0);
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  received.resize(have);
  return received;
}

void TestPeer::Close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

void TestPeer::Reset() {
  // Lingering switched on with a time of 0 makes close discard unsent data and send RST, so the
  // option has to be set before Close.
  const linger abortive{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  Close();
}

TestListener::TestListener(const char* address, int backlog) : address_(address) {
  fd_ = BindLoopback(address, &port_);
  if (fd_ >= 0 && ::listen(fd_, backlog) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

TestListener::~TestListener() {
  if (fd_ >= 0) ::close(fd_);
}

std::string TestListener::ResourceName() const {
  const bool ipv6 = address_.find(':') != std::string::npos;
  return "TCPIP0::" + (ipv6 ? "[" + address_ + "]" : address_) + "::" + std::to_string(port_) + "::SOCKET";
}

TestPeer TestListener::Accept() const {
  if (!WaitFor(fd_, POLLIN)) return TestPeer();
  // A failed accept4 returns -1, which makes the same invalid peer as a timeout.
  return TestPeer(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
}

RefusingPort::RefusingPort() { fd_ = BindLoopback("127.0.0.1", &port_); }

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) ::close(fd_);
}

