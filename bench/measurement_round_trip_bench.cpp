// One DC voltage measurement against the meter emulator, run as its own process on 127.0.0.1: by a minimal
// raw socket client (the wire's round trip), through COM (IQuvelleMeasureVoltage::DC) and through the C
// interface (Quvelle_MeasureVoltageDC); the C interface in simulation, where no wire is crossed; and a
// simulated measurement through COM with and without a method trace being written. Each
// figure is a ratio of two measurements taken in the same run: the median over rounds that each run every
// measurement once, in alternating order, so that a change of the machine's load falls on all of them.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/class_table.h"
#include "emulator_process.h"
#include "ratio_report.h"
#include "quvelle/quvelle.h"
#include "quvelle/quvelle_com.h"

namespace {

constexpr int kRounds = 7;
constexpr std::string_view kQuery = "MEAS:VOLT:DC? 10,0.001\n";
constexpr double kReading = 3.3;  // the emulator's DC voltage reading

// A blocking TCP client that sends a line and reads one reply line, as little as such a client can do.
class RawClient {
 public:
  explicit RawClient(uint16_t port) : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const int on = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (m_fd < 0 || connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot connect to the meter emulator");
  }
  ~RawClient() { close(m_fd); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // The reply line without its line feed; empty when the connection ended.
  std::string Query(std::string_view line) {
    for (size_t sent = 0; sent < line.size();) {
      const ssize_t n = send(m_fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return {};
      sent += static_cast<size_t>(n);
    }
    size_t end;
    while ((end = m_pending.find('\n')) == std::string::npos) {
      char chunk[256];
      const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
      if (n <= 0) return {};
      m_pending.append(chunk, static_cast<size_t>(n));
    }
    std::string reply = m_pending.substr(0, end);
    m_pending.erase(0, end + 1);
    return reply;
  }

 private:
  int m_fd;
  std::string m_pending;
};

void RawSocketMeasureVoltageDC(benchmark::State& state, uint16_t port) {
  RawClient client(port);
  for (auto _ : state) {
    const std::string reply = client.Query(kQuery);
    if (reply != "+3.30000000E+00") {
      state.SkipWithError("the raw exchange failed");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
}

void ComMeasureVoltageDC(benchmark::State& state, const std::string& resource) {
  CComPtr<IQuvelle> driver;
  CComPtr<IQuvelleMeasureVoltage> measure;
  if (CoCreateInstance(CLSID_Quvelle, nullptr, CLSCTX_INPROC_SERVER, IQuvelle::iid,
                       reinterpret_cast<void**>(&driver)) != S_OK ||
      driver->Initialize(CComBSTR(resource.c_str()), VARIANT_FALSE, VARIANT_FALSE, CComBSTR("")) != S_OK ||
      driver.QueryInterface(&measure) != S_OK) {
    state.SkipWithError("the driver cannot be initialized on the meter emulator");
    return;
  }
  for (auto _ : state) {
    double reading = 0;
    if (measure->DC(10, 0.001, &reading) != S_OK || reading != kReading) {
      state.SkipWithError("the measurement failed");
      break;
    }
    benchmark::DoNotOptimize(reading);
  }
  driver->Close();
}

// On the emulator when options are empty; in simulation, where any reading will do, with "Simulate=true".
void CMeasureVoltageDC(benchmark::State& state, const std::string& resource, const char* options) {
  const bool simulated = *options != '\0';
  ViSession vi = VI_NULL;
  if (Quvelle_InitWithOptions(resource.c_str(), VI_FALSE, VI_FALSE, options, &vi) < VI_SUCCESS) {
    state.SkipWithError("the C session cannot be opened");
    return;
  }
  for (auto _ : state) {
    ViReal64 reading = 0;
    if (Quvelle_MeasureVoltageDC(vi, 10, 0.001, &reading) != VI_SUCCESS || (!simulated && reading != kReading)) {
      state.SkipWithError("the measurement failed");
      break;
    }
    benchmark::DoNotOptimize(reading);
  }
  Quvelle_close(vi);
}

// One simulated DC voltage measurement through COM, with tracing as options say; the trace file is
// removed afterwards. The first call, outside the timing, takes the trace file's first flush.
void ComSimulatedMeasureVoltageDC(benchmark::State& state, const std::string& options, const std::string& file) {
  CComPtr<IQuvelle> driver;
  CComPtr<IQuvelleMeasureVoltage> measure;
  double reading = 0;
  if (CoCreateInstance(CLSID_Quvelle, nullptr, CLSCTX_INPROC_SERVER, IQuvelle::iid,
                       reinterpret_cast<void**>(&driver)) != S_OK ||
      driver->Initialize(CComBSTR("TCPIP0::127.0.0.1::5025::SOCKET"), VARIANT_FALSE, VARIANT_FALSE,
                         CComBSTR(options.c_str())) != S_OK ||
      driver.QueryInterface(&measure) != S_OK || measure->DC(10, 0.001, &reading) != S_OK) {
    state.SkipWithError("the driver cannot be initialized in simulation");
    return;
  }
  for (auto _ : state) {
    if (measure->DC(10, 0.001, &reading) != S_OK) {
      state.SkipWithError("the measurement failed");
      break;
    }
    benchmark::DoNotOptimize(reading);
  }
  driver->Close();
  if (!file.empty()) std::remove(file.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  EmulatorProcess meter(QUVELLE_METER_EMULATOR_PROGRAM);
  const std::string resource = meter.ResourceName();
  char traceFolder[] = "/tmp/quvelle-bench-XXXXXX";
  if (!::mkdtemp(traceFolder)) return 1;
  const std::string traceFile = std::string(traceFolder) + "/trace.xml";
  const std::string traced = "Simulate=true,DriverSetup=Trace=true,TraceSizeMax=2000000000,TraceName=" + traceFile;
  const std::vector<Measurement> measurements{
      {"RawSocket", 2'000, [&](benchmark::State& state) { RawSocketMeasureVoltageDC(state, meter.Port()); }},
      {"ComEmulator", 2'000, [&](benchmark::State& state) { ComMeasureVoltageDC(state, resource); }},
      {"CEmulator", 2'000, [&](benchmark::State& state) { CMeasureVoltageDC(state, resource, ""); }},
      {"CSimulated", 100'000, [&](benchmark::State& state) { CMeasureVoltageDC(state, resource, "Simulate=true"); }},
      {"ComSimulated", 20'000,
       [&](benchmark::State& state) { ComSimulatedMeasureVoltageDC(state, "Simulate=true", ""); }},
      {"ComSimulatedTraced", 20'000,
       [&](benchmark::State& state) { ComSimulatedMeasureVoltageDC(state, traced, traceFile); }},
  };
  const int status = RunRounds(argc, argv, kRounds, measurements,
                                {{"ComEmulator", "RawSocket", "none"},
                                 {"CEmulator", "ComEmulator", "<= 1.02"},
                                 {"CSimulated", "RawSocket", "<= 0.02"},
                                 {"ComSimulatedTraced", "ComSimulated", "<= 3"}});
  ::rmdir(traceFolder);
  return status;
}
