// The meter emulator as a program, for the demo:
//   quvelle_meter_emulator [--port N]
// Listens on 127.0.0.1 only (port N, or one the system chooses), prints "listening on 127.0.0.1:PORT"
// once it accepts connections, and runs until SIGINT or SIGTERM. Standard input is not read, so the
// program can run in the background of a script.
#include <signal.h>

#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <string_view>

#include "meter_emulator/meter_emulator.h"
#include "meter_emulator/number_text.h"

namespace {

constexpr std::string_view kUsage = "usage: quvelle_meter_emulator [--port N]   (runs until SIGINT or SIGTERM)\n";

std::optional<uint16_t> PortFromArguments(int argc, char** argv) {
  if (argc == 1) return uint16_t{0};
  if (argc != 3 || std::string_view(argv[1]) != "--port") return std::nullopt;
  const auto port = quvelle::emulator::ParseInteger(argv[2]);
  if (!port || *port < 0 || *port > 65535) return std::nullopt;
  return static_cast<uint16_t>(*port);
}

}  // namespace

int main(int argc, char** argv) {
  const auto port = PortFromArguments(argc, argv);
  if (!port) {
    std::cerr << kUsage;
    return 2;
  }
  // Blocked before the emulator starts its threads, so that only sigwait below takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  try {
    quvelle::emulator::MeterEmulator emulator(*port);
    std::cout << "listening on 127.0.0.1:" << emulator.Port() << std::endl;
    int signal = 0;
    sigwait(&stopSignals, &signal);
    emulator.Stop();
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  return 0;
}
