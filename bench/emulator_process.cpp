#include "emulator_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>

extern char** environ;

namespace {

constexpr int kStartTimeoutMs = 10'000;

// The first line the program writes, without its line feed; empty when it wrote none in time.
std::string FirstLine(int fd) {
  std::string line;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, kStartTimeoutMs) != 1) return {};
    char c;
    if (read(fd, &c, 1) != 1) return {};
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace

EmulatorProcess::EmulatorProcess(const std::string& program) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe");
  m_output = pipeEnds[0];
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(m_output);
    throw std::runtime_error("cannot start " + program);
  }
  const std::string line = FirstLine(m_output);
  std::smatch match;
  if (!std::regex_match(line, match, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"))) {
    Stop();
    throw std::runtime_error("the meter emulator did not start: '" + line + "'");
  }
  m_port = static_cast<uint16_t>(std::stoi(match[1]));
}

EmulatorProcess::~EmulatorProcess() { Stop(); }

std::string EmulatorProcess::ResourceName() const {
  return "TCPIP0::127.0.0.1::" + std::to_string(m_port) + "::SOCKET";
}

void EmulatorProcess::Stop() {
  kill(m_pid, SIGTERM);
  waitpid(m_pid, nullptr, 0);
  close(m_output);
}
