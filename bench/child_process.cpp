/*
 * Spawns a program with its standard output redirected into a pipe that the parent reads. The
 * constructor leaves the parent holding only the read end, NextLine takes lines from it, and Wait
 * or the destructor reaps the child.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace {

constexpr int kLineTimeoutMs = 10'000;

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe");
  m_output = pipeEnds[0];
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  const int spawned = posix_spawn(&m_pid, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Once the parent's copy of the write end is closed, NextLine sees end of file when the child is
  // gone instead of waiting out the timeout.
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(m_output);
    throw std::runtime_error("cannot start " + argv[0]);
  }
}

ChildProcess::~ChildProcess() {
  if (!m_waited) {
    kill(m_pid, SIGTERM);
    Wait();
  }
  close(m_output);
}

std::string ChildProcess::NextLine() {
  std::string line;
  for (;;) {
    pollfd ready{m_output, POLLIN, 0};
    if (poll(&ready, 1, kLineTimeoutMs) != 1) return {};
    char c;
    if (read(m_output, &c, 1) != 1) return {};
    if (c == '\n') return line;
    line += c;
  }
}

bool ChildProcess::Wait() {
  int status = 0;
  // Set before waitpid, so that the destructor does not signal a process ID already reaped.
  m_waited = true;
  return waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
