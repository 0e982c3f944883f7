/*
 * Starts the emulator and learns its port from the first line it prints; the resource name is
 * built from that port.
 */
#include "emulator_process.h"

#include <regex>
#include <stdexcept>

EmulatorProcess::EmulatorProcess(const std::string& program) : m_process({program}) {
  const std::string line = m_process.NextLine();
  std::smatch match;
  // An empty line from NextLine fails this match too.
  if (!std::regex_match(line, match, std::regex(R"(listening on 127\.0\.0\.1:(\d+))")))
    throw std::runtime_error("the meter emulator did not start: '" + line + "'");
  m_port = static_cast<uint16_t>(std::stoi(match[1]));
}

std::string EmulatorProcess::ResourceName() const {
  return "TCPIP0::127.0.0.1::" + std::to_string(m_port) + "::SOCKET";
}
