// One DC voltage measurement against the meter emulator, run as its own process on 127.0.0.1: by a minimal
// raw socket client (the wire's round trip), through COM (IQuvelleMeasureVoltage::DC) and through the C
// interface (Quvelle_MeasureVoltageDC), each timed in wall time and in this process's CPU time; the C
// interface and COM in simulation, where no wire is crossed, beside a simulated property get; a simulated
// measurement through COM with and without a method trace being written; and a program started as a
// process until it prints its first reading, through the driver and by the raw client. Each figure is a
// ratio of two measurements taken in the same run: the median over rounds that each run every measurement
// once, in alternating order, so that a change of the machine's load falls on all of them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/class_table.h"
#include "child_process.h"
#include "emulator_process.h"
#include "ratio_report.h"
#include "quvelle/quvelle.h"
#include "quvelle/quvelle_com.h"
#include "raw_client.h"

namespace {

constexpr int kRounds = 15;
constexpr std::string_view kQuery = "MEAS:VOLT:DC? 10,0.001\n";
constexpr double kReading = 3.3;  // the emulator's DC voltage reading

void RawSocketMeasureVoltageDC(benchmark::State& state, uint16_t port) {
  const int fd = raw_client_connect(port);
  if (fd < 0) {
    state.SkipWithError("cannot connect to the meter emulator");
    return;
  }
  for (auto _ : state) {
    char reply[256];
    if (raw_client_query(fd, kQuery.data(), kQuery.size(), reply, sizeof reply) < 0 ||
        std::string_view(reply) != "+3.30000000E+00") {
      state.SkipWithError("the raw exchange failed");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
  close(fd);
}

// A driver object through COM, initialized on the resource with the options; null when that fails.
CComPtr<IQuvelle> OpenDriver(const std::string& resource, const char* options) {
  CComPtr<IQuvelle> driver;
  if (CoCreateInstance(CLSID_Quvelle, nullptr, CLSCTX_INPROC_SERVER, IQuvelle::iid,
                       reinterpret_cast<void**>(&driver)) != S_OK ||
      driver->Initialize(CComBSTR(resource.c_str()), VARIANT_FALSE, VARIANT_FALSE, CComBSTR(options)) != S_OK)
    return nullptr;
  return driver;
}

// One DC voltage measurement through COM: on the emulator when options are empty, in simulation otherwise,
// where a method trace may be written (the file is then removed afterwards). The first call, outside the
// timing, takes a trace file's first flush.
void ComMeasureVoltageDC(benchmark::State& state, const std::string& resource, const std::string& options,
                         const std::string& traceFile) {
  const bool simulated = !options.empty();
  CComPtr<IQuvelle> driver = OpenDriver(resource, options.c_str());
  CComPtr<IQuvelleMeasureVoltage> measure;
  double reading = 0;
  if (!driver || driver.QueryInterface(&measure) != S_OK || measure->DC(10, 0.001, &reading) != S_OK) {
    state.SkipWithError("the driver cannot be initialized");
    return;
  }
  for (auto _ : state) {
    if (measure->DC(10, 0.001, &reading) != S_OK || (!simulated && reading != kReading)) {
      state.SkipWithError("the measurement failed");
      break;
    }
    benchmark::DoNotOptimize(reading);
  }
  driver->Close();
  if (!traceFile.empty()) std::remove(traceFile.c_str());
}

// A property the attribute cache answers in simulation, read through COM.
void ComSimulatedRangeGet(benchmark::State& state, const std::string& resource) {
  CComPtr<IQuvelle> driver = OpenDriver(resource, "Simulate=true");
  CComPtr<IIviDmm> dmm;
  if (!driver || driver.QueryInterface(&dmm) != S_OK) {
    state.SkipWithError("the driver cannot be initialized in simulation");
    return;
  }
  for (auto _ : state) {
    double range = -1;
    if (dmm->get_Range(&range) != S_OK) {
      state.SkipWithError("the property get failed");
      break;
    }
    benchmark::DoNotOptimize(range);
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

// The time from starting the program (argv) to its first line, which must be the reading; the program must
// then end well. Timed by hand, so that its exit is left out.
void FirstReading(benchmark::State& state, const std::vector<std::string>& argv) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ChildProcess program(argv);
    const std::string line = program.NextLine();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (std::strtod(line.c_str(), nullptr) != kReading || !program.Wait()) {
      state.SkipWithError(("no reading from " + argv[0] + ": '" + line + "'").c_str());
      break;
    }
  }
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
      {"RawSocket", 10'000, [&](benchmark::State& state) { RawSocketMeasureVoltageDC(state, meter.Port()); }},
      {"ComEmulator", 10'000, [&](benchmark::State& state) { ComMeasureVoltageDC(state, resource, "", ""); }},
      {"CEmulator", 10'000, [&](benchmark::State& state) { CMeasureVoltageDC(state, resource, ""); }},
      {"CSimulated", 100'000, [&](benchmark::State& state) { CMeasureVoltageDC(state, resource, "Simulate=true"); }},
      {"ComSimulated", 20'000,
       [&](benchmark::State& state) { ComMeasureVoltageDC(state, resource, "Simulate=true", ""); }},
      {"ComSimulatedTraced", 20'000,
       [&](benchmark::State& state) { ComMeasureVoltageDC(state, resource, traced, traceFile); }},
      {"ComSimulatedRange", 200'000, [&](benchmark::State& state) { ComSimulatedRangeGet(state, resource); }},
      {"DriverFirstReading", 20,
       [&](benchmark::State& state) { FirstReading(state, {QUVELLE_DRIVER_FIRST_READING_PROGRAM, resource}); },
       true},
      {"RawFirstReading", 20,
       [&](benchmark::State& state) {
         FirstReading(state, {QUVELLE_RAW_FIRST_READING_PROGRAM, std::to_string(meter.Port())});
       },
       true},
      {"FloorFirstReading", 20,
       [&](benchmark::State& state) {
         FirstReading(state, {QUVELLE_LAYOUT_FLOOR_FIRST_READING_PROGRAM, std::to_string(meter.Port())});
       },
       true},
  };
  const int status = RunRounds(argc, argv, kRounds, measurements,
                               {{"ComEmulator", "RawSocket", "<= 1.05"},
                                {"CEmulator", "RawSocket", "<= 1.05"},
                                {"ComEmulator", "RawSocket", "<= 1.15", Clock::CPU},
                                {"CEmulator", "RawSocket", "<= 1.15", Clock::CPU},
                                {"CEmulator", "ComEmulator", "<= 1.02"},
                                {"CSimulated", "RawSocket", "<= 2 %", Clock::WALL, true},
                                {"ComSimulated", "RawSocket", "<= 2 %", Clock::WALL, true},
                                {"ComSimulatedRange", "RawSocket", "about 0.2 %", Clock::WALL, true},
                                {"ComSimulatedTraced", "ComSimulated", "<= 3"},
                                {"DriverFirstReading", "RawFirstReading", "<= 1.5"},
                                {"FloorFirstReading", "RawFirstReading", "none: DriverFirstReading's least"}});
  ::rmdir(traceFolder);
  return status;
}
