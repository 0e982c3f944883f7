/*
 * A blocking TCP client for tests that sends lines to a port on the loopback address and reads
 * replies within a time limit. Received bytes collect in m_buffer, from which ReadLine and
 * ReadBytes take what they need and leave the rest for the next call. Receive is the one place
 * that reads the socket, and its callers turn a timeout into one fixed deadline for all their
 * reads.
 */
#include "line_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <stdexcept>

LineClient::LineClient(uint16_t port) : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (m_fd < 0 || connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // A constructor that throws gets no destructor call, so the socket has to be closed here.
    Close();
    throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
  }
  // Lines go out at once, as an instrument session sends them, not held back for an acknowledgement.
  const int on = 1;
  setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

LineClient::~LineClient() { Close(); }

// Resetting the descriptor makes a second call harmless.
void LineClient::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

void LineClient::Send(std::string_view line) {
  const std::string message = std::string(line) + '\n';
  // A partial send counts as a failure too. MSG_NOSIGNAL turns a closed connection into an error
  // instead of a SIGPIPE that would end the test program.
  if (send(m_fd, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size())) {
    throw std::runtime_error("send failed");
  }
}

LineClient::Received LineClient::Receive(std::chrono::steady_clock::time_point deadline) {
  // Rounds up, so 0.4 ms left waits 1 ms instead of counting as expired.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  pollfd wait{m_fd, POLLIN, 0};
  if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) return Received::Timeout;
  std::array<char, 65536> chunk{};
  const ssize_t count = recv(m_fd, chunk.data(), chunk.size(), 0);
  // Zero is an orderly close by the peer; a negative count, such as after a reset, is treated the
  // same.
  if (count <= 0) return Received::Closed;
  m_buffer.append(chunk.data(), static_cast<size_t>(count));
  return Received::Bytes;
}

std::optional<std::string> LineClient::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The buffer is searched before the socket is read, since one chunk may hold several lines:
    // after "a\nb\n" the second call returns "b" without waiting.
    const size_t end = m_buffer.find('\n');
    if (end != std::string::npos) {
      std::string line = m_buffer.substr(0, end);
      m_buffer.erase(0, end + 1);
      return line;
    }
    if (Receive(deadline) != Received::Bytes) return std::nullopt;
  }
}

// Returns fewer bytes than asked for if time runs out or the connection closes first.
std::string LineClient::ReadBytes(size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (m_buffer.size() < count && Receive(deadline) == Received::Bytes) {
  }
  std::string bytes = m_buffer.substr(0, count);
  m_buffer.erase(0, bytes.size());
  return bytes;
}

std::string LineClient::Query(std::string_view line) {
  Send(line);
  // A missing reply becomes a readable text, so a failed comparison shows it plainly.
  return ReadLine().value_or("<no reply>");
}

bool LineClient::WaitForClose(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Discards whatever arrives, so pending replies do not hide the close. The fixed deadline ends
    // the wait even if bytes keep coming.
    m_buffer.clear();
    switch (Receive(deadline)) {
      case Received::Bytes:
        break;
      case Received::Timeout:
        return false;
      case Received::Closed:
        return true;
    }
  }
}
