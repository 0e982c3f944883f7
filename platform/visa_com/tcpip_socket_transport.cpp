#include "visa_com/tcpip_socket_transport.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "comrt/exception.h"
#include "visa_com/resource_name.h"
#include "visa_com/visa_com.h"

namespace {

// Clear discards at most this much input that has already arrived, so a peer that never stops sending
// cannot hold it.
constexpr size_t kDiscardLimit = 1 << 20;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Waits until fd is ready for events or the deadline passes (false).
bool WaitFor(int fd, short events, const Deadline& deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, deadline.PollMilliseconds());
    if (ready > 0) return true;
    if (ready == 0 && deadline.Passed()) return false;
    if (ready < 0 && errno != EINTR) return true;  // the next transfer reports the error
  }
}

std::string SystemReason(int error) { return std::strerror(error); }

struct AddressList {
  addrinfo* first = nullptr;
  ~AddressList() {
    if (first) ::freeaddrinfo(first);
  }
};

FileDescriptor Connect(const TcpipSocketAddress& address, const std::string& resourceName, const Timeout& openTimeout) {
  const Deadline deadline(openTimeout);
  const std::string where = address.Peer() + " (" + resourceName + ")";
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  AddressList addresses;
  const int resolved =
      ::getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &addresses.first);
  if (resolved != 0) {
    const std::string reason = resolved == EAI_SYSTEM ? SystemReason(errno) : ::gai_strerror(resolved);
    AtlThrow(visa::kErrorResourceNotFound, "Cannot find " + where + ": " + reason + ".");
  }
  std::string failure = "no address";
  for (const addrinfo* candidate = addresses.first; candidate; candidate = candidate->ai_next) {
    FileDescriptor socket(
        ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, candidate->ai_protocol));
    if (!socket) {
      failure = SystemReason(errno);
      continue;
    }
    if (::connect(socket.get(), candidate->ai_addr, candidate->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        failure = SystemReason(errno);
        continue;
      }
      if (!WaitFor(socket.get(), POLLOUT, deadline)) {
        AtlThrow(visa::kErrorTimeout,
                 "Cannot connect to " + where + ": no connection within " + DescribeTimeout(openTimeout) + ".");
      }
      int error = 0;
      socklen_t length = sizeof error;
      if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      if (error != 0) {
        failure = SystemReason(error);
        continue;
      }
    }
    const int on = 1;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Receives block, under the receive timeout: a reply is waited for by the receive itself, with no poll
    // before it. Sends and discards never block (MSG_DONTWAIT).
    const int flags = ::fcntl(socket.get(), F_GETFL);
    if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
      failure = SystemReason(errno);
      continue;
    }
    return socket;
  }
  AtlThrow(visa::kErrorResourceNotFound, "Cannot connect to " + where + ": " + failure + ".");
}

class TcpipSocketTransport final : public Transport {
 public:
  TcpipSocketTransport(const TcpipSocketAddress& address, FileDescriptor socket)
      : Transport({address.CanonicalName(), "SOCKET", visa::kInterfaceTcpip, address.board,
                   "TCPIP" + std::to_string(address.board)}),
        peer_(address.Peer()),
        socket_(std::move(socket)) {}

  std::string Peer() const override { return peer_; }

  // Sends first: the socket mostly has room, and a wait before the send would only find it.
  size_t Send(std::string_view bytes, const Deadline& deadline) override {
    CheckConnected();
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(socket_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) {
        sent += static_cast<size_t>(n);
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!WaitFor(socket_.get(), POLLOUT, deadline)) break;
      } else if (errno != EINTR) {
        Lose(SystemReason(errno));
      }
    }
    return sent;
  }

  // One blocking receive waits for the reply, bounded by the receive timeout on the socket; once the
  // deadline has passed, a receive takes what has arrived without waiting.
  size_t Receive(char* into, size_t room, const Deadline& deadline) override {
    CheckConnected();
    for (;;) {
      const int wait = deadline.PollMilliseconds();
      if (wait != 0) KeepReceiveTimeoutWithin(wait);
      const ssize_t n = ::recv(socket_.get(), into, room, wait == 0 ? MSG_DONTWAIT : 0);
      if (n > 0) return static_cast<size_t>(n);
      if (n == 0) Lose("the instrument closed the connection");
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (wait == 0) return 0;
        // The receive timeout ran out, perhaps before the deadline: the next round takes what is left.
      } else if (errno != EINTR) {
        Lose(SystemReason(errno));
      }
    }
  }

  bool InputArrived() override {
    if (!lost_.empty()) return true;
    char byte = 0;
    for (;;) {
      // A byte, or the end of the stream, which the next receive reports; so does an error.
      if (::recv(socket_.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0) return true;
      if (errno != EINTR) return errno != EAGAIN && errno != EWOULDBLOCK;
    }
  }

  void DiscardArrivedInput() override {
    CheckConnected();
    char scratch[4096];
    for (size_t discarded = 0; discarded < kDiscardLimit;) {
      const ssize_t n = ::recv(socket_.get(), scratch, sizeof scratch, MSG_DONTWAIT);
      if (n > 0) {
        discarded += static_cast<size_t>(n);
      } else if (n == 0) {
        Lose("the instrument closed the connection");
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        return;
      } else if (errno != EINTR) {
        Lose(SystemReason(errno));
      }
    }
  }

 private:
  // A lost connection stays lost: every later transfer reports it again.
  [[noreturn]] void Lose(const std::string& reason) {
    lost_ = "Connection to " + peer_ + " lost: " + reason + ".";
    socket_ = FileDescriptor();
    AtlThrow(visa::kErrorConnectionLost, lost_);
  }
  void CheckConnected() const {
    if (!lost_.empty()) AtlThrow(visa::kErrorConnectionLost, lost_);
  }

  // The receive timeout on the socket must never outlast the time left (ms; -1 without limit). The one set
  // is kept while it lies within the last eighth below the time left, so that a query that starts a little
  // later than the last sets nothing; a new one is set a sixteenth below it, and a receive that times out
  // before the deadline is simply made again.
  void KeepReceiveTimeoutWithin(int left) {
    const int wanted = left < 0 ? kNoReceiveTimeout : left - left / 16;
    if (left < 0 ? receiveTimeout_ == kNoReceiveTimeout
                 : receiveTimeout_ != kNoReceiveTimeout && receiveTimeout_ <= left && receiveTimeout_ >= left - left / 8)
      return;
    const timeval value{wanted / 1000, (wanted % 1000) * 1000};
    if (::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) != 0) Lose(SystemReason(errno));
    receiveTimeout_ = wanted;
  }

  static constexpr int kNoReceiveTimeout = 0;  // as the socket takes it: a receive waits without limit

  const std::string peer_;
  FileDescriptor socket_;
  std::string lost_;
  int receiveTimeout_ = kNoReceiveTimeout;  // ms
};

}  // namespace

std::unique_ptr<Transport> OpenTcpipSocket(std::string_view resourceName, const Timeout& openTimeout) {
  std::string problem;
  const std::optional<TcpipSocketAddress> address = ParseTcpipSocketName(resourceName, &problem);
  if (!address) AtlThrow(visa::kErrorInvalidResourceName, InvalidResourceNameText(resourceName, problem));
  FileDescriptor socket = Connect(*address, address->CanonicalName(), openTimeout);
  return std::make_unique<TcpipSocketTransport>(*address, std::move(socket));
}
