/*
 * Runs a small TCP server on a thread of its own, which a test drives from outside. Serve owns the
 * loop: it polls, accepts, reads, cuts the bytes into lines and has Answer and SendEndless send.
 * The test's calls only change or read the shared state under m_mutex, and the server thread
 * announces its changes through m_changed. A pipe beside the sockets lets the destructor end a
 * poll that has no timeout.
 */
#include "scripted_instrument.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

// The port is left at zero in bind, so the system picks a free one and getsockname reads it back
// for ResourceName.
ScriptedInstrument::ScriptedInstrument() {
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int pipeEnds[2];
  if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_listener, 4) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    throw std::runtime_error("the scripted instrument cannot listen on 127.0.0.1");
  }
  m_port = ntohs(address.sin_port);
  m_wakeReader = pipeEnds[0];
  m_wakeWriter = pipeEnds[1];
  // Started last, since Serve reads the listener and the pipe's end without a lock.
  m_server = std::thread([this] { Serve(); });
}

ScriptedInstrument::~ScriptedInstrument() {
  const char stop = 0;
  (void)!::write(m_wakeWriter, &stop, 1);
  // Joined before the descriptors close, as Serve still polls them; it closes the accepted
  // connection itself.
  m_server.join();
  for (int fd : {m_listener, m_wakeReader, m_wakeWriter}) ::close(fd);
}

std::string ScriptedInstrument::ResourceName() const {
  return "TCPIP0::127.0.0.1::" + std::to_string(m_port) + "::SOCKET";
}

void ScriptedInstrument::SetReply(const std::string& line, std::string reply) {
  std::lock_guard lock(m_mutex);
  m_replies[line] = std::move(reply);
}

void ScriptedInstrument::Send(std::string_view bytes) {
  std::lock_guard lock(m_mutex);
  // Without an accepted connection the bytes are dropped. MSG_NOSIGNAL turns a send to a closed
  // peer into an error instead of a SIGPIPE that would end the test process.
  if (m_connection >= 0) (void)!::send(m_connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::string ScriptedInstrument::WaitForReceived(size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(m_mutex);
  // m_received is never cleared, so count covers all connections since construction, not just the
  // bytes since the last call.
  m_changed.wait_for(lock, limit, [&] { return m_received.size() >= count; });
  return m_received;
}

bool ScriptedInstrument::WaitUntilDelivered(std::chrono::milliseconds limit) {
  // Nothing signals the acknowledgement, so the count of bytes not yet acknowledged is looked at each
  // millisecond (the peer may delay its acknowledgement by some 40 ms).
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(m_mutex);
  for (;;) {
    int unacknowledged = 0;
    if (m_connection < 0 || ::ioctl(m_connection, SIOCOUTQ, &unacknowledged) != 0) return false;
    if (unacknowledged == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The wait also releases m_mutex, so the server thread can go on meanwhile.
    m_changed.wait_for(lock, std::chrono::milliseconds(1));
  }
}

bool ScriptedInstrument::WaitForDisconnect(std::chrono::milliseconds limit) {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, limit, [&] { return m_disconnected; });
}

void ScriptedInstrument::SetEndlessReply(const std::string& line) {
  std::lock_guard lock(m_mutex);
  m_endlessLine = line;
}

void ScriptedInstrument::StopEndlessReply() {
  std::unique_lock lock(m_mutex);
  m_endlessLine.clear();
  // Clearing the line only asks for the end: SendEndless then drops m_bEndless and notifies, or a
  // disconnect does. A stalled Serve reaches neither, so stalling must be lifted first.
  m_changed.wait(lock, [&] { return !m_bEndless; });
}

void ScriptedInstrument::SetStalled(bool stalled) {
  std::lock_guard lock(m_mutex);
  m_bStalled = stalled;
}

void ScriptedInstrument::SendEndless(int connection) {
  static const std::string digits(64 * 1024, '0');
  std::lock_guard lock(m_mutex);
  // Looked at again under the lock, because a stop may have come since Serve copied the flag.
  m_bEndless = m_bEndless && !m_endlessLine.empty();
  if (m_bEndless) {
    (void)!::send(connection, digits.data(), digits.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  } else {
    (void)!::send(connection, m_heldReplies.data(), m_heldReplies.size(), MSG_NOSIGNAL);
    m_heldReplies.clear();
  }
  m_changed.notify_all();
}

void ScriptedInstrument::Answer(int connection, std::string_view line) {
  const auto reply = m_replies.find(std::string(line));
  if (reply != m_replies.end()) {
    if (m_bEndless)
      m_heldReplies += reply->second;
    else
      (void)!::send(connection, reply->second.data(), reply->second.size(), MSG_NOSIGNAL);
  }
  // Set after the table lookup, so a reply the table holds for this same line goes out ahead of
  // the digits.
  if (line == m_endlessLine) m_bEndless = true;
}

void ScriptedInstrument::Serve() {
  int connection = -1;
  std::string pending;  // bytes of a line not yet complete
  for (;;) {
    bool endless = false;
    bool stalled = false;
    {
      std::lock_guard lock(m_mutex);
      endless = m_bEndless;
      stalled = m_bStalled;
    }
    if (stalled) {  // only a stop request is looked for, every few milliseconds
      pollfd wake{m_wakeReader, POLLIN, 0};
      if (::poll(&wake, 1, 5) > 0) break;
      continue;
    }
    // POLLOUT is asked for only during the endless reply; an idle connection is nearly always
    // writable, and the loop would spin.
    const short events = connection >= 0 && endless ? POLLIN | POLLOUT : POLLIN;
    // The listener is watched only while there is no connection, so a further client waits in the
    // listen queue until the current one ends.
    pollfd watched[2] = {{m_wakeReader, POLLIN, 0}, {connection >= 0 ? connection : m_listener, events, 0}};
    // While the endless reply runs, a stop request is seen within a few milliseconds.
    if (::poll(watched, 2, endless ? 5 : -1) < 0) continue;
    if (watched[0].revents) break;
    {
      std::lock_guard lock(m_mutex);
      // Stalling may have begun while poll was waiting; without this second look one more read
      // would still take place.
      if (m_bStalled) continue;
    }
    if (endless && connection >= 0) SendEndless(connection);
    // Room to write alone is no reason to read, but a hang-up or error passes on to recv, which
    // reports it.
    if (!(watched[1].revents & ~POLLOUT)) continue;
    if (connection < 0) {
      connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      std::lock_guard lock(m_mutex);
      m_connection = connection;
      m_disconnected = false;
      pending.clear();
      continue;
    }
    char bytes[4096];
    const ssize_t n = ::recv(connection, bytes, sizeof bytes, 0);
    if (n <= 0) {
      std::lock_guard lock(m_mutex);
      ::close(connection);
      connection = m_connection = -1;
      m_disconnected = true;
      m_bEndless = false;
      m_changed.notify_all();
      continue;
    }
    // The lines are answered before the bytes count as received, so a test that waited for them may
    // expect the replies on their way.
    std::lock_guard lock(m_mutex);
    pending.append(bytes, static_cast<size_t>(n));
    // With "A?\nB" pending, "A?" is answered and "B" stays until its line feed arrives.
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
      Answer(connection, std::string_view(pending).substr(0, end));
    m_received.append(bytes, static_cast<size_t>(n));
    m_changed.notify_all();
  }
  if (connection >= 0) ::close(connection);
}
