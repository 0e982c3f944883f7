// The meter emulator program run as a child process on 127.0.0.1, as a real meter runs apart from the
// driver: started by the constructor, stopped (SIGTERM, then waited for) by the destructor.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

class EmulatorProcess {
 public:
  // Throws std::runtime_error when the program cannot start or does not announce its port within 10 s.
  explicit EmulatorProcess(const std::string& program);
  ~EmulatorProcess();
  EmulatorProcess(const EmulatorProcess&) = delete;
  EmulatorProcess& operator=(const EmulatorProcess&) = delete;

  uint16_t Port() const { return m_port; }
  std::string ResourceName() const;

 private:
  void Stop();

  pid_t m_pid = -1;
  int m_output = -1;  // kept open to the end, so that a late line of the program never meets a closed pipe
  uint16_t m_port = 0;
};
