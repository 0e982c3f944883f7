// A program run as a child process whose standard output is read line by line by the parent: the meter
// emulator, or a client program timed from its start to its first reading.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class ChildProcess {
 public:
  // Throws std::runtime_error when the program cannot start.
  explicit ChildProcess(const std::vector<std::string>& argv);
  // Stops the program (SIGTERM) unless it has been waited for, and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line the program writes, without its line feed; empty when it wrote none within 10 s.
  std::string NextLine();
  // Waits for the program to end; true when it exited with status 0.
  bool Wait();

 private:
  pid_t m_pid = -1;
  int m_output = -1;  // kept open to the end, so that a late line of the program never meets a closed pipe
  bool m_waited = false;
};
