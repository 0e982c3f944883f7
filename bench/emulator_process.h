// The meter emulator program run as a child process on 127.0.0.1, as a real meter runs apart from the
// driver: started by the constructor, stopped (SIGTERM, then waited for) by the destructor.
#pragma once

#include <cstdint>
#include <string>

#include "child_process.h"

class EmulatorProcess {
 public:
  // Throws std::runtime_error when the program cannot start or does not announce its port within 10 s.
  explicit EmulatorProcess(const std::string& program);

  uint16_t Port() const { return m_port; }
  std::string ResourceName() const;

 private:
  ChildProcess m_process;
  uint16_t m_port = 0;
};
