/*
 * Runs one accepting thread and one thread per connection in front of a single MeterModel. Serve
 * gathers bytes into lines, Answer records a line and has the model respond under m_mutex, and
 * Send or Strike then writes the reply with the mutex released. Waits on sockets and pauses go
 * through WaitFor and Pause, which also watch the wake pipe. Stop writes one byte there, and the
 * false they return travels back through the callers until each thread ends.
 */
#include "meter_emulator/meter_emulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <system_error>
#include <utility>

#include "meter_emulator/program_message.h"

namespace quvelle::emulator {

namespace {

// A line longer than this is no command of the driver: the connection is dropped instead of buffered.
constexpr size_t kMaxLineBytes = 1024 * 1024;
// Beyond this the oldest line is dropped, so WaitForReceivedCommands cannot succeed for a larger
// count.
constexpr size_t kMaxRecordedLines = 100000;
constexpr size_t kOversizeChunkBytes = 64 * 1024;

[[noreturn]] void ThrowSystemError(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

MeterEmulator::MeterEmulator(uint16_t port) {
  std::array<int, 2> wake{};
  // The pipe must exist before the acceptor starts, since WaitFor polls its reading end from the
  // first call on.
  if (pipe2(wake.data(), O_CLOEXEC) != 0) ThrowSystemError("meter emulator: pipe");
  m_wakeReader = FileDescriptor(wake[0]);
  m_wakeWriter = FileDescriptor(wake[1]);

  // Non-blocking, because a peer can vanish between poll and accept4; a blocking accept4 would
  // then hold the acceptor where Stop cannot wake it.
  m_listener = FileDescriptor(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!m_listener.IsOpen()) ThrowSystemError("meter emulator: socket");
  const int on = 1;
  // Lets a fixed port be bound again while connections of an earlier run are still in TIME_WAIT.
  setsockopt(m_listener.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (bind(m_listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_listener.Get(), SOMAXCONN) != 0) {
    ThrowSystemError("meter emulator: cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  // For port 0 the system has made its choice by now, so the real number is read back for Port and
  // ResourceName.
  socklen_t length = sizeof address;
  if (getsockname(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ThrowSystemError("meter emulator: getsockname");
  }
  m_port = ntohs(address.sin_port);
  // Started last: a throw above leaves no thread running, and the thread finds the descriptors
  // set.
  m_acceptor = std::thread(&MeterEmulator::AcceptConnections, this);
}

MeterEmulator::~MeterEmulator() { Stop(); }

std::string MeterEmulator::ResourceName() const { return "TCPIP0::127.0.0.1::" + std::to_string(m_port) + "::SOCKET"; }

void MeterEmulator::Stop() {
  // Only the first call does the work; the destructor's call after an explicit Stop returns here.
  if (m_stopping.exchange(true)) return;
  // Never read: every wait of every thread sees it from now on.
  const char wake = 1;
  while (write(m_wakeWriter.Get(), &wake, 1) < 0 && errno == EINTR) {
  }
  // The acceptor is joined first because it adds and removes connections; only then can the list
  // be walked from this thread.
  m_acceptor.join();
  for (Connection& connection : m_connections) connection.thread.join();
  m_connections.clear();
  m_listener.Reset();
}

void MeterEmulator::SetIdentity(std::string identity) {
  std::lock_guard lock(m_mutex);
  m_model.SetIdentity(std::move(identity));
}

void MeterEmulator::SetSelfTestResult(int32_t result) {
  std::lock_guard lock(m_mutex);
  m_model.SetSelfTestResult(result);
}

void MeterEmulator::SetReading(MeterFunction function, double value) {
  std::lock_guard lock(m_mutex);
  m_model.SetReading(function, value);
}

void MeterEmulator::SetCountsInNr3Form(bool on) {
  std::lock_guard lock(m_mutex);
  m_model.SetCountsInNr3Form(on);
}

MeterSettings MeterEmulator::Settings() const {
  std::lock_guard lock(m_mutex);
  return m_model.Settings();
}

void MeterEmulator::InjectFault(Fault fault) {
  std::lock_guard lock(m_mutex);
  m_model.ArmFault(std::move(fault));
}

std::vector<std::string> MeterEmulator::ReceivedCommands() const {
  std::lock_guard lock(m_mutex);
  return {m_received.begin(), m_received.end()};
}

void MeterEmulator::ClearReceivedCommands() {
  std::lock_guard lock(m_mutex);
  m_received.clear();
}

bool MeterEmulator::WaitForReceivedCommands(size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock lock(m_mutex);
  // The condition is tested before the first wait and again when the bound runs out, so lines
  // recorded earlier count.
  return m_changed.wait_for(lock, bound, [&] { return m_received.size() >= count; });
}

bool MeterEmulator::WaitForFaultDone(std::chrono::milliseconds bound) const {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, bound, [&] { return !m_model.FaultArmed() && !m_faultStriking; });
}

void MeterEmulator::AcceptConnections() {
  while (WaitFor(m_listener.Get(), POLLIN)) {
    FileDescriptor socket(accept4(m_listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!socket.IsOpen()) {
      // The peer gave up already, or the process is out of descriptors: try again a little later.
      if (!Pause(std::chrono::milliseconds(10))) return;
      continue;
    }
    const int on = 1;
    setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Connections that have ended are joined at the next accept; otherwise their entries would
    // pile up until Stop. The join is short, because finished is set in the thread's last step.
    m_connections.remove_if([](Connection& connection) {
      if (!connection.finished) return false;
      connection.thread.join();
      return true;
    });
    // A list keeps its elements in place, so the reference held by the thread stays valid while
    // other connections come and go.
    Connection& connection = m_connections.emplace_back();
    connection.thread = std::thread([this, &connection, socket = std::move(socket)]() mutable {
      Serve(std::move(socket));
      connection.finished = true;
    });
  }
}

void MeterEmulator::Serve(FileDescriptor socket) {
  std::string pending;
  std::array<char, 4096> chunk{};
  while (WaitFor(socket.Get(), POLLIN)) {
    const ssize_t count = recv(socket.Get(), chunk.data(), chunk.size(), 0);
    if (count == 0) return;
    if (count < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    pending.append(chunk.data(), static_cast<size_t>(count));
    size_t start = 0;
    // One recv may bring several lines or part of one. Length 0 ends the loop when no whole line
    // is left; otherwise the length includes the line feed, which is not passed on.
    while (const size_t length = ProgramMessageLength(std::string_view(pending).substr(start))) {
      if (!Answer(socket.Get(), std::string_view(pending).substr(start, length - 1))) return;
      start += length;
    }
    pending.erase(0, start);
    // Tested after the whole lines are gone, so the limit applies to the unfinished one and not to
    // a burst of short lines.
    if (pending.size() > kMaxLineBytes) return;
  }
}

// False when the connection is to end.
bool MeterEmulator::Answer(int socket, std::string_view line) {
  MeterModel::Response response;
  {
    // One lock covers record and response, so the record has the order in which the meter handled
    // the lines, and a waiter woken by the notification finds the response already worked out.
    std::lock_guard lock(m_mutex);
    m_received.emplace_back(line);
    if (m_received.size() > kMaxRecordedLines) m_received.pop_front();
    m_changed.notify_all();
    response = m_model.Respond(line);
    m_faultStriking = response.fault.has_value();
  }
  // Without a response text the reply stays empty, and Send then returns true without waiting.
  const std::string reply = response.text ? *response.text + '\n' : std::string();
  if (!response.fault) return Send(socket, reply);
  const bool goOn = Strike(socket, *response.fault, reply);
  std::lock_guard lock(m_mutex);
  m_faultStriking = false;
  m_changed.notify_all();
  return goOn;
}

// Sends what the fault makes of the reply; false when the connection is to end.
bool MeterEmulator::Strike(int socket, const Fault& fault, const std::string& reply) {
  switch (fault.kind) {
    case Fault::Kind::NoReply:
      return true;
    case Fault::Kind::LateReply:
      return Pause(fault.delay) && Send(socket, reply);
    case Fault::Kind::PausedReply: {
      const std::string_view whole(reply);
      // A size beyond the reply sends the whole reply before the pause and nothing after it;
      // without the limit, substr would throw std::out_of_range.
      const size_t before = std::min(fault.size, whole.size());
      return Send(socket, whole.substr(0, before)) && Pause(fault.delay) && Send(socket, whole.substr(before));
    }
    case Fault::Kind::PiecewiseReply:
      return SendInPieces(socket, reply, fault);
    case Fault::Kind::ReplaceReply:
      return Send(socket, fault.bytes);
    case Fault::Kind::AppendToReply:
      return Send(socket, reply + fault.bytes);
    case Fault::Kind::LineAfterReply:
      return Send(socket, reply) && Pause(fault.delay) && Send(socket, fault.bytes);
    case Fault::Kind::OversizeReply:
      return SendOversize(socket, fault.size);
    case Fault::Kind::CutConnection:
      break;
  }
  return false;
}

// False when the peer has gone or Stop has begun.
bool MeterEmulator::Send(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    if (!WaitFor(socket, POLLOUT)) return false;
    // MSG_NOSIGNAL makes a write to a closed connection fail with EPIPE instead of raising
    // SIGPIPE, which would end the process. The call may take only some of the bytes; the loop
    // sends the rest.
    const ssize_t count = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (count < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(count));
  }
  return true;
}

// Pieces of 1 to `size` bytes, each followed by a pause of 0 to `delay` ms, in a fixed round that each
// strike enters at another place (so replies differ, and runs do not); each piece goes out in a segment of
// its own (no delay on the socket).
bool MeterEmulator::SendInPieces(int socket, std::string_view bytes, const Fault& fault) {
  // The lower limits here and in the next line keep both divisors below at 1 or more.
  const size_t largest = std::max<size_t>(fault.size, 1);
  const auto longest = static_cast<size_t>(std::max<std::chrono::milliseconds::rep>(fault.delay.count(), 0));
  // With times 2, size 4 and delay 10 ms, piece starts at 2: 3 bytes and 3 ms, then 4 bytes and 10
  // ms, then 1 byte and 6 ms.
  for (auto piece = static_cast<size_t>(std::max(fault.times, 0)); !bytes.empty(); ++piece) {
    const size_t size = std::min(bytes.size(), 1 + piece % largest);
    if (!Send(socket, bytes.substr(0, size))) return false;
    bytes.remove_prefix(size);
    if (!Pause(std::chrono::milliseconds(piece * 7 % (longest + 1)))) return false;
  }
  return true;
}

// Chunk by chunk, so that only what the peer takes is ever queued.
bool MeterEmulator::SendOversize(int socket, size_t size) {
  std::string chunk(kOversizeChunkBytes, '0');
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>('0' + i % 10);
  // A size of 100000 goes out as 65536 and 34464 bytes. For SIZE_MAX, sent stays a multiple of
  // 65536 and so below size, even after wrapping to 0; the loop then ends only when Send fails.
  for (size_t sent = 0; sent < size; sent += chunk.size()) {
    if (!Send(socket, std::string_view(chunk).substr(0, std::min(chunk.size(), size - sent)))) return false;
  }
  return true;
}

// True once `fd` is ready for `events` (or has failed, which the next call on it reports); false once
// Stop has begun.
bool MeterEmulator::WaitFor(int fd, short events) {
  std::array<pollfd, 2> fds{{{m_wakeReader.Get(), POLLIN, 0}, {fd, events, 0}}};
  for (;;) {
    const int ready = poll(fds.data(), fds.size(), -1);
    if (ready < 0 && errno == EINTR) continue;
    // The wake pipe decides even when fd is ready too, so a busy peer cannot keep its thread from
    // stopping.
    return ready > 0 && fds[0].revents == 0;
  }
}

// False when Stop began during the pause.
bool MeterEmulator::Pause(std::chrono::milliseconds delay) {
  const auto deadline = std::chrono::steady_clock::now() + delay;
  pollfd wake{m_wakeReader.Get(), POLLIN, 0};
  for (;;) {
    // Rounded up, so that 0.4 ms left still waits 1 ms instead of ending early. Working from the
    // deadline keeps an interrupted pause from starting over.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    const int ready = poll(&wake, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX)));
    if (ready > 0 || (ready < 0 && errno != EINTR)) return false;
  }
}

}  // namespace quvelle::emulator
