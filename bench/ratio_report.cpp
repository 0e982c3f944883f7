/*
 * Registers the measurements with Google Benchmark, runs them round by round and prints ratios of
 * their times. RunRounds passes one CollectingReporter to every run, which appends each time under
 * its name and clock, so that index r of a vector belongs to round r. PrintFigure then divides two
 * such vectors element by element. A failed run adds no time, and the shorter vector makes its
 * figures count as not measured.
 */
#include "ratio_report.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <utility>

namespace {

// The wall and process CPU time per iteration of every run, in the order run; prints nothing.
class CollectingReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        m_failures.push_back(run.run_name.function_name + ": " + run.error_message);
        continue;
      }
      m_times[{run.run_name.function_name, Clock::WALL}].push_back(run.GetAdjustedRealTime());
      m_times[{run.run_name.function_name, Clock::CPU}].push_back(run.GetAdjustedCPUTime());
    }
  }
  // Looking up an unknown name inserts an empty vector. Map references survive insertion, so
  // PrintFigure can hold two at once.
  const std::vector<double>& Times(const std::string& name, Clock clock) { return m_times[{name, clock}]; }
  const std::vector<std::string>& Failures() const { return m_failures; }

 private:
  std::map<std::pair<std::string, Clock>, std::vector<double>> m_times;
  std::vector<std::string> m_failures;
};

// Takes a copy because nth_element reorders it. The values must not be empty; of 15 the one at
// sorted index 7 is returned, of an even count the upper middle one.
double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// False when either measurement did not run in every round.
bool PrintFigure(const Figure& figure, CollectingReporter& reporter, int rounds) {
  const char* clock = figure.clock == Clock::WALL ? "wall" : "cpu";
  const std::vector<double>& numerator = reporter.Times(figure.numerator, figure.clock);
  const std::vector<double>& denominator = reporter.Times(figure.denominator, figure.clock);
  if (numerator.size() != static_cast<size_t>(rounds) || denominator.size() != static_cast<size_t>(rounds)) {
    std::printf("%-4s %s / %s: not measured\n", clock, figure.numerator.c_str(), figure.denominator.c_str());
    return false;
  }
  const double scale = figure.percent ? 100 : 1;
  std::vector<double> ratios;
  // Dividing within a round keeps load changes between rounds out of the ratio. As a percentage, 3
  // us over 150 us gives 2.
  for (int round = 0; round < rounds; ++round) ratios.push_back(scale * numerator[round] / denominator[round]);
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  const char* unit = figure.percent ? " %" : "";
  std::printf("%-4s %-18s / %-15s median %8.4f%s (rounds %.4f-%.4f; %9.2f us / %9.2f us; target %s)\n", clock,
              figure.numerator.c_str(), figure.denominator.c_str(), Median(ratios), unit, *low, *high,
              Median(numerator), Median(denominator), figure.target.c_str());
  return true;
}

}  // namespace

int RunRounds(int argc, char** argv, int rounds, const std::vector<Measurement>& measurements,
              const std::vector<Figure>& figures) {
  std::string command;
  // Joined before Initialize, which removes the flags it recognizes from argv.
  for (int i = 0; i < argc; ++i) command += (i ? " " : "") + std::string(argv[i]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (const Measurement& measurement : measurements) {
    benchmark::internal::Benchmark* registered = benchmark::RegisterBenchmark(measurement.name.c_str(), measurement.run)
                                                     ->Iterations(measurement.iterations)
                                                     ->MeasureProcessCPUTime()
                                                     ->Unit(benchmark::kMicrosecond);
    if (measurement.manualTime) registered->UseManualTime();
  }

  CollectingReporter reporter;
  const std::string loadBefore = LoadAverage();
  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < measurements.size(); ++i) {
      // Odd rounds run backwards: with three measurements, 0 1 2 and then 2 1 0.
      const size_t index = round % 2 == 0 ? i : measurements.size() - 1 - i;
      // The library appends "/iterations:N" to the name, so the anchor and the slash select
      // exactly one benchmark: "ComSimulated/" does not match ComSimulatedRange.
      benchmark::RunSpecifiedBenchmarks(&reporter, "^" + measurements[index].name + "/");
    }
  }
  benchmark::Shutdown();
  for (const std::string& failure : reporter.Failures()) std::printf("failed: %s\n", failure.c_str());

  std::printf("%d rounds; load average before %s, after %s (the figures are ratios within each round)\n", rounds,
              loadBefore.c_str(), LoadAverage().c_str());
  bool measured = true;
  // PrintFigure stands first in the condition, so that later figures are still printed after one
  // was not measured.
  for (const Figure& figure : figures) measured = PrintFigure(figure, reporter, rounds) && measured;
  std::printf("reproduce: %s\n", command.c_str());
  return measured && reporter.Failures().empty() ? 0 : 1;
}
