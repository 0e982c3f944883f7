// The emulator program as its users start it (the README's command lines): its port, a fault from the start,
// its usage text, and how it refuses a command line it does not take.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "line_client.h"
#include "meter_emulator/meter_emulator.h"
#include "meter_emulator/named_fault.h"
#include "support/child_program.h"
#include "support/hang_bound.h"
#include "support/printers.h"

namespace quvelle::emulator {
namespace {

using support::PrintTo;  // the table cases print as their names

using namespace std::chrono_literals;

constexpr auto kBound = HangBound(1000ms);  // to start, to stop, to print its usage

// A port that nothing listens on: one the system hands out, given back at once.
uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The address still has port 0, which asks the system to choose one; getsockname then reads the
  // choice back into the same structure.
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  close(fd);
  // Zero reports that no port could be had.
  return bound ? ntohs(address.sin_port) : 0;
}

// The program with these options, "PORT" standing for a free port.
std::vector<std::string> CommandLine(std::vector<std::string> options, uint16_t port = 0) {
  // The options are a copy, so the table row keeps its "PORT" and can still be searched for it
  // afterwards.
  for (std::string& option : options) {
    if (option == "PORT") option = std::to_string(port);
  }
  // The program's path goes in front of its options, as the first word of the command.
  options.insert(options.begin(), QUVELLE_METER_EMULATOR_PROGRAM);
  return options;
}

struct Start {
  const char* name;
  std::vector<std::string> options;
  bool firstReplySwallowed;  // by the fault the options arm
};

// A fault that merely delays by 0 lets the first reply through, so its row expects an answer
// although a fault is armed.
const Start kStarts[] = {
    {"PortTheSystemChooses", {}, false},
    {"PortGiven", {"--port", "PORT"}, false},
    {"FaultFromTheStart", {"--fault", "no-reply"}, true},
    {"FaultAndPortInAnyOrderAndLetterCase", {"--fault", "No-Reply", "--port", "PORT"}, true},
    {"FaultWithItsArgument", {"--fault", "late,0"}, false},
};

class EmulatorProgramStart : public testing::TestWithParam<Start> {};

TEST_P(EmulatorProgramStart, ListensOn127001AnswersAndStopsOnSigterm) {
  const uint16_t freePort = FreePort();
  ChildProgram program(CommandLine(GetParam().options, freePort));
  // Waiting for this line also synchronizes the test: the client connects only after the program
  // has said that it listens. If no line comes, the failure shows the program's error output.
  const std::optional<std::string> line = program.ReadLine(kBound);
  ASSERT_TRUE(line.has_value()) << program.Finish(kBound, true).err;
  std::smatch match;
  ASSERT_TRUE(std::regex_match(*line, match, std::regex("listening on 127\\.0\\.0\\.1:([0-9]+)"))) << *line;
  const auto port = static_cast<uint16_t>(std::stoi(match[1]));
  // Other rows let the program pick its port, so the number can be compared only where the row
  // asked for one.
  if (std::ranges::find(GetParam().options, "PORT") != GetParam().options.end()) {
    EXPECT_EQ(port, freePort);
  }

  LineClient client(port);
  client.Send("*IDN?");
  // A swallowed reply can be shown only by waiting in vain, so that wait is kept to 150 ms. A
  // reply that is due gets the client's default timeout.
  EXPECT_EQ(client.ReadLine(GetParam().firstReplySwallowed ? 150ms : LineClient::kDefaultTimeout),
            GetParam().firstReplySwallowed ? std::nullopt : std::optional<std::string>(MeterModel::kDefaultIdentity));
  EXPECT_EQ(client.Query("*IDN?"), MeterModel::kDefaultIdentity) << "a fault strikes once";

  // The listening line has been read already, so nothing more may appear on either stream up to
  // the end.
  const ProgramRun run = program.Finish(kBound, true);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out + run.err, "");
}

INSTANTIATE_TEST_SUITE_P(CommandLines, EmulatorProgramStart, testing::ValuesIn(kStarts),
                         [](const auto& info) { return std::string(info.param.name); });

// The third command line has an invalid port before --help: asking for help wins over the error
// and still exits with 0.
TEST(EmulatorProgram, HelpSaysHowToStartItReachItAndArmEachFault) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--help"}, {"-h"}, {"--port", "nonsense", "--help"}}) {
    SCOPED_TRACE(options.front());
    const ProgramRun run = RunProgram(CommandLine(options), kBound);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.starts_with("usage: quvelle-meter-emulator [--port N] [--fault FAULT]\n")) << run.out;
    for (const char* part : {"--port N", "--fault FAULT", "TCPIP0::127.0.0.1::PORT::SOCKET", "SIGTERM",
                             "EMULATOR:FAULT FAULT\n", "EMULATOR:FAULT NONE\n", "EMULATOR:FAULT FAULT;EMULATOR:FAULT?",
                             "-222"}) {
      EXPECT_NE(run.out.find(part), std::string::npos) << part;
    }
    // Goes through the program's own list of faults, so a fault added there without a help entry
    // fails here. The line break and two spaces require the name to begin an indented line.
    for (const NamedFault& fault : NamedFaults()) {
      EXPECT_NE(run.out.find(std::string("\n  ") + fault.name), std::string::npos) << fault.name;
    }
  }
}

// A row that leaves problem empty expects the error output to start with the synopsis at once.
struct BadCommandLine {
  const char* name;
  std::vector<std::string> options;
  const char* problem = "";  // the line before the synopsis that says what is wrong, if any
};

// The port rows cover a missing value, trailing letters, a repeated option, and 65536, one above
// the largest port. The fault rows tell an unknown name from a known one with wrong arguments,
// each with its own message.
const BadCommandLine kBadCommandLines[] = {
    {"PortWithoutNumber", {"--port"}},
    {"PortNotANumber", {"--port", "5025x"}},
    {"PortTooLarge", {"--port", "65536"}},
    {"PortTwice", {"--port", "1", "--port", "2"}},
    {"UnknownFault", {"--fault", "slow"}, "quvelle-meter-emulator: unknown fault 'slow'\n"},
    {"UnknownFaultWithArguments", {"--fault", "NoSuch,1"}, "quvelle-meter-emulator: unknown fault 'NoSuch'\n"},
    {"FaultWithoutItsArgument", {"--fault", "late"},
     "quvelle-meter-emulator: fault 'late' is malformed: late,MS takes whole numbers from 0 up\n"},
    {"FaultWithANegativeArgument", {"--fault", "paused,3,-1"},
     "quvelle-meter-emulator: fault 'paused,3,-1' is malformed: paused,BYTES,MS takes whole numbers from 0 up\n"},
    {"FaultWithAnArgumentTooMany", {"--fault", "cut,1"},
     "quvelle-meter-emulator: fault 'cut,1' is malformed: cut takes no arguments\n"},
    {"TwoFaults", {"--fault", "cut", "--fault", "no-reply"}},
    {"UnknownOption", {"--verbose", "1"}},
    {"Operand", {"5025"}},
};

class EmulatorProgramRefuses : public testing::TestWithParam<BadCommandLine> {};

TEST_P(EmulatorProgramRefuses, SaysWhatIsWrongPrintsTheSynopsisAndExitsTwo) {
  const ProgramRun run = RunProgram(CommandLine(GetParam().options), kBound);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  // The problem and the start of the synopsis are matched as one prefix, so nothing may stand
  // before or between them.
  EXPECT_TRUE(run.err.starts_with(std::string(GetParam().problem) + "usage: quvelle-meter-emulator")) << run.err;
  EXPECT_NE(run.err.find("quvelle-meter-emulator --help"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(CommandLines, EmulatorProgramRefuses, testing::ValuesIn(kBadCommandLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EmulatorProgram, APortInUseEndsItWithOneNamingThePort) {
  // Holds its port until the test ends, so the program is started while that port is taken.
  const MeterEmulator occupant;
  const ProgramRun run = RunProgram(CommandLine({"--port", "PORT"}, occupant.Port()), kBound);
  // A failure to listen exits with 1, which sets it apart from the 2 of a refused command line.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("cannot listen on 127.0.0.1:" + std::to_string(occupant.Port())), std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace quvelle::emulator
