// One DC voltage measurement against the meter emulator on 127.0.0.1: through the driver
// (IQuvelleMeasureVoltage::DC) and, beside it, the same exchange made by a minimal raw socket client. The
// run ends with the ratio of the two median times: what the driver adds to the wire's round trip.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/class_table.h"
#include "meter_emulator/meter_emulator.h"
#include "quvelle/quvelle_com.h"

namespace {

using quvelle::emulator::MeterEmulator;

constexpr char kDriverBenchmark[] = "DriverMeasureVoltageDC";
constexpr char kRawBenchmark[] = "RawSocketMeasureVoltageDC";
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

void DriverMeasureVoltageDC(benchmark::State& state) {
  MeterEmulator meter;
  CComPtr<IQuvelle> driver;
  CComPtr<IQuvelleMeasureVoltage> measure;
  if (CoCreateInstance(CLSID_Quvelle, nullptr, CLSCTX_INPROC_SERVER, IQuvelle::iid,
                       reinterpret_cast<void**>(&driver)) != S_OK ||
      driver->Initialize(CComBSTR(meter.ResourceName()), VARIANT_FALSE, VARIANT_FALSE, CComBSTR("")) != S_OK ||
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

void RawSocketMeasureVoltageDC(benchmark::State& state) {
  MeterEmulator meter;
  RawClient client(meter.Port());
  for (auto _ : state) {
    const std::string reply = client.Query(kQuery);
    if (reply != "+3.30000000E+00") {
      state.SkipWithError("the raw exchange failed");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
}

BENCHMARK(DriverMeasureVoltageDC)->Name(kDriverBenchmark)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawSocketMeasureVoltageDC)->Name(kRawBenchmark)->Unit(benchmark::kMicrosecond);

// The console report, and the median real time of each benchmark: the library's own median aggregate when
// it reports one, else the median of the repetitions it reported.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        m_medians[name] = run.GetAdjustedRealTime();
      else if (run.run_type == Run::RT_Iteration)
        m_times[name].push_back(run.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // 0 when the benchmark did not run.
  double Median(const std::string& name) const {
    if (const auto found = m_medians.find(name); found != m_medians.end()) return found->second;
    const auto found = m_times.find(name);
    if (found == m_times.end()) return 0;
    std::vector<double> times = found->second;
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
  }

 private:
  std::map<std::string, double> m_medians;
  std::map<std::string, std::vector<double>> m_times;
};

}  // namespace

// Repetitions of the two benchmarks run in random order, so that a change of the machine's load falls on
// both; flags given on the command line come later and win.
int main(int argc, char** argv) {
  std::vector<char*> args{argv[0]};
  char repetitions[] = "--benchmark_repetitions=10";
  char interleaving[] = "--benchmark_enable_random_interleaving=true";
  char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.end(), {repetitions, interleaving, aggregatesOnly});
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double driver = reporter.Median(kDriverBenchmark);
  const double raw = reporter.Median(kRawBenchmark);
  if (driver > 0 && raw > 0)
    std::printf("\nDriver / raw socket round trip: %.3f (%.1f us / %.1f us)\n", driver / raw, driver, raw);
  return 0;
}
