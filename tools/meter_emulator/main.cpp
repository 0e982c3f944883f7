// The meter emulator as a program, for the demo and for users' own tests; `--help` says how to use it.
// Listens on 127.0.0.1 only. Standard input is not read, so the program can run in the background of a
// script.
#include <signal.h>

#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "meter_emulator/meter_emulator.h"
#include "meter_emulator/named_fault.h"
#include "meter_emulator/number_text.h"

namespace {

using quvelle::emulator::Fault;

// Kept apart from the full text because main prints it alone, on standard error, when the
// arguments are refused.
constexpr std::string_view kSynopsis =
    "usage: quvelle-meter-emulator [--port N] [--fault FAULT]\n"
    "       quvelle-meter-emulator --help\n";

std::string Usage() {
  return std::string(kSynopsis) +
         "\n"
         "A SCPI multimeter on 127.0.0.1 for trying and testing programs that use the Quvelle driver. It prints\n"
         "\"listening on 127.0.0.1:PORT\" once it accepts connections and runs until SIGINT (Ctrl-C) or SIGTERM.\n"
         "Open it with the resource name TCPIP0::127.0.0.1::PORT::SOCKET. It answers the common commands\n"
         "(*IDN?, *RST, *CLS, *ESR?, *STB?, *OPC?, *TST?) and SYST:ERR?, CONF, MEAS, FUNC, INIT, FETC?, READ?, ABOR\n"
         "and the TRIG and SAMP settings; READ? and FETC? answer TRIG:COUN x SAMP:COUN readings joined by ','.\n"
         "\n"
         "  --port N        listen on port N; without it the system chooses a free port\n"
         "  --fault FAULT   arm FAULT from the start, as the line below does\n"
         "  --help, -h      print this text and exit\n"
         "\n"
         "A fault strikes once, then the meter answers normally again (after endless, on other connections only:\n"
         "a driver session on it gets back in step only after Quvelle_close and a new session). While the\n"
         "emulator runs, these lines on any connection (for example through the driver's direct I/O,\n"
         "Quvelle_viWrite) control it; a line holding one of them is never struck itself:\n"
         "  EMULATOR:FAULT FAULT\n"
         "      arms FAULT in place of the fault armed: it strikes the next reply after this line, on whichever\n"
         "      connection. An unknown FAULT is refused as any bad parameter is (SYST:ERR? answers\n"
         "      -222,\"Data out of range\") and leaves the fault armed before.\n"
         "  EMULATOR:FAULT NONE\n"
         "      disarms the fault armed.\n"
         "  EMULATOR:FAULT?\n"
         "      answers the fault armed as FAULT in lower case, with the replies left for no-replies and pieces\n"
         "      (no-replies,1 reads no-reply), or NONE.\n"
         "On a connection of its own, send\n"
         "  EMULATOR:FAULT FAULT;EMULATOR:FAULT?\n"
         "and read FAULT back in lower case: the fault is armed.\n"
         "\n"
         "FAULT is a name, then its arguments after commas (letter case does not matter):\n" +
         quvelle::emulator::NamedFaultsUsage();
}

struct Options {
  uint16_t port = 0;
  // Empty also serves as the sign that "--fault" has not been given yet.
  std::optional<Fault> fault;
};

// Each option once; nullopt for anything else, with a line in *problem where the fault is what is wrong.
std::optional<Options> OptionsFromArguments(int argc, char** argv, std::string* problem) {
  Options options;
  // Needed because the port has no value that means "not given": "--port 0" is allowed and leaves
  // the choice to the system, as the default does.
  bool portGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    // Both options take a value, so a last argument without one after it is refused, whatever it
    // says.
    if (i + 1 == argc) return std::nullopt;
    const std::string_view value = argv[++i];
    if (option == "--port" && !portGiven) {
      const auto port = quvelle::emulator::ParseInteger(value);
      // Checked before the cast, which would otherwise turn 70000 into port 4464.
      if (!port || *port < 0 || *port > 65535) return std::nullopt;
      options.port = static_cast<uint16_t>(*port);
      portGiven = true;
    } else if (option == "--fault" && !options.fault) {
      // A refused fault is the one case that hands problem on to be filled; the other refusals
      // leave it as it was, and main then prints the synopsis alone.
      options.fault = quvelle::emulator::FaultFromText(value, problem);
      if (!options.fault) return std::nullopt;
    } else {
      // A repeated option ends here too, since its branch above is closed after the first time.
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  // Looked for in all the arguments before any is checked, so help is printed even beside a wrong
  // option. The exit status is 0 then, 2 for refused arguments and 1 when the emulator fails.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::cout << Usage();
      return 0;
    }
  }
  std::string problem;
  const auto options = OptionsFromArguments(argc, argv, &problem);
  if (!options) {
    if (!problem.empty()) std::cerr << "quvelle-meter-emulator: " << problem << '\n';
    std::cerr << kSynopsis << "Try 'quvelle-meter-emulator --help' for the options and the faults.\n";
    return 2;
  }
  // Blocked before the emulator starts its threads, so that only sigwait below takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // A new thread inherits the mask of the thread that creates it, so the acceptor and the
  // connection threads keep these signals blocked as well. A signal sent before sigwait is reached
  // stays pending and is taken there.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  try {
    quvelle::emulator::MeterEmulator emulator(options->port);
    // Armed before the line below is printed, so a client that waits for that line meets the fault
    // with its first reply.
    if (options->fault) emulator.InjectFault(*options->fault);
    // The port is asked of the emulator, since options->port may be 0. The flush of std::endl
    // matters when the output is a pipe: a script waiting for the line would otherwise not get it
    // while the program runs.
    std::cout << "listening on 127.0.0.1:" << emulator.Port() << std::endl;
    int signal = 0;
    // Holds the main thread until SIGINT or SIGTERM; the emulator's own threads do the work
    // meanwhile.
    sigwait(&stopSignals, &signal);
    emulator.Stop();
  } catch (const std::exception& error) {
    // Reached for example when the port is in use: the constructor throws std::system_error, whose
    // text names the address.
    std::cerr << error.what() << '\n';
    return 1;
  }
  return 0;
}
