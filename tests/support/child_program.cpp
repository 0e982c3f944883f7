/*
 * Runs a program with posix_spawn and collects its standard output, standard error and exit code
 * within time bounds. The constructor keeps the read ends of two pipes, Receive moves what arrives
 * into m_run, and ReadLine and Finish call it until they are done or their deadline passes.
 * ReadLine removes its lines from m_run.out, so Finish returns only the output not yet taken. A
 * descriptor of -1 marks an output that has ended, and a positive m_pid a child still to be waited
 * for.
 */
#include "support/child_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

extern char** environ;

namespace {

void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

ChildProgram::ChildProgram(const std::vector<std::string>& argv) {
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  // O_CLOEXEC keeps these descriptors out of the child; the copies that adddup2 makes as 1 and 2
  // do not carry the flag and stay open there.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    for (int fd : {out[0], out[1], err[0], err[1]}) CloseIfOpen(fd);
    return;
  }
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // argv must name the program first, by path, as posix_spawn does not search PATH.
  if (posix_spawn(&m_pid, arguments[0], &actions, nullptr, arguments.data(), environ) != 0) {
    m_pid = -1;
    m_run.exitCode = 127;
  }
  // The parent's write ends are closed next, since a pipe reports its end only when no write end
  // is left open.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  m_out = out[0];
  m_err = err[0];
}

ChildProgram::~ChildProgram() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  CloseIfOpen(m_out);
  CloseIfOpen(m_err);
}

// Waits for output once and reads at most one chunk from each pipe. False means that both outputs
// have ended; a timeout also gives true, so callers check the deadline themselves.
bool ChildProgram::Receive(std::chrono::steady_clock::time_point deadline) {
  std::array<pollfd, 2> fds{{{m_out, POLLIN, 0}, {m_err, POLLIN, 0}}};
  if (m_out < 0 && m_err < 0) return false;
  // Rounded up, so that 0.4 ms left becomes a wait of 1 ms rather than 0, which would count as a
  // passed deadline.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return true;
  if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) return true;
  const std::array<std::pair<int*, std::string*>, 2> outputs{{{&m_out, &m_run.out}, {&m_err, &m_run.err}}};
  for (size_t i = 0; i < outputs.size(); ++i) {
    auto [fd, text] = outputs[i];
    // Any event leads to a read, not just POLLIN: after a hangup it is the read returning 0 that
    // closes the descriptor.
    if (*fd < 0 || fds[i].revents == 0) continue;
    std::array<char, 4096> chunk{};
    const ssize_t got = ::read(*fd, chunk.data(), chunk.size());
    if (got > 0) text->append(chunk.data(), static_cast<size_t>(got));
    if (got == 0 || (got < 0 && errno != EINTR)) CloseIfOpen(*fd);
  }
  return m_out >= 0 || m_err >= 0;
}

std::optional<std::string> ChildProgram::ReadLine(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    // Searched before waiting, because one read can bring several lines: after "a\nb\n" the second
    // call returns b at once. A last piece without a newline stays in m_run.out.
    const size_t end = m_run.out.find('\n');
    if (end != std::string::npos) {
      std::string line = m_run.out.substr(0, end);
      m_run.out.erase(0, end + 1);
      return line;
    }
    if (std::chrono::steady_clock::now() >= deadline || !Receive(deadline)) return std::nullopt;
  }
}

ProgramRun ChildProgram::Finish(std::chrono::milliseconds bound, bool terminate) {
  if (m_pid > 0 && terminate) ::kill(m_pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  // Output is drained before the wait for the exit, as a child blocked on a full pipe would never
  // end.
  while (std::chrono::steady_clock::now() < deadline && Receive(deadline)) {
  }
  if (m_pid > 0) {
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(m_pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      ::poll(nullptr, 0, 10);
    // The child outlived the deadline. SIGKILL cannot be ignored, so the blocking waitpid comes to
    // an end.
    if (ended != m_pid) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, &status, 0);
      status = -1;
    }
    // A child ended by a signal gives -1 as well, including one that does not handle the SIGTERM
    // sent above.
    m_run.exitCode = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Once reaped, the pid may be given to another process, so the destructor must not signal it.
    m_pid = -1;
  }
  return m_run;
}

ProgramRun RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds bound) {
  return ChildProgram(argv).Finish(bound);
}
