#include "ratio_report.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

namespace {

// The real time per iteration of every run, in the order run; prints nothing.
class CollectingReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred)
        m_failures.push_back(run.run_name.function_name + ": " + run.error_message);
      else
        m_times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    }
  }
  const std::vector<double>& Times(const std::string& name) { return m_times[name]; }
  const std::vector<std::string>& Failures() const { return m_failures; }

 private:
  std::map<std::string, std::vector<double>> m_times;
  std::vector<std::string> m_failures;
};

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
bool PrintFigure(const Figure& figure, CollectingReporter& reporter, int rounds, const std::string& load) {
  const std::vector<double>& numerator = reporter.Times(figure.numerator);
  const std::vector<double>& denominator = reporter.Times(figure.denominator);
  if (numerator.size() != static_cast<size_t>(rounds) || denominator.size() != static_cast<size_t>(rounds)) {
    std::printf("%s / %s: not measured\n", figure.numerator.c_str(), figure.denominator.c_str());
    return false;
  }
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) ratios.push_back(numerator[round] / denominator[round]);
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  std::printf("%s / %s: median %.4f (rounds %.4f-%.4f; %.2f us / %.2f us; target %s), load average %s\n",
              figure.numerator.c_str(), figure.denominator.c_str(), Median(ratios), *low, *high,
              Median(numerator), Median(denominator), figure.target.c_str(), load.c_str());
  return true;
}

}  // namespace

int RunRounds(int argc, char** argv, int rounds, const std::vector<Measurement>& measurements,
              const std::vector<Figure>& figures) {
  std::string command;
  for (int i = 0; i < argc; ++i) command += (i ? " " : "") + std::string(argv[i]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (const Measurement& measurement : measurements)
    benchmark::RegisterBenchmark(measurement.name.c_str(), measurement.run)
        ->Iterations(measurement.iterations)
        ->Unit(benchmark::kMicrosecond);

  CollectingReporter reporter;
  const std::string loadBefore = LoadAverage();
  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < measurements.size(); ++i) {
      const size_t index = round % 2 == 0 ? i : measurements.size() - 1 - i;
      benchmark::RunSpecifiedBenchmarks(&reporter, "^" + measurements[index].name + "/");
    }
  }
  benchmark::Shutdown();
  for (const std::string& failure : reporter.Failures()) std::printf("failed: %s\n", failure.c_str());

  const std::string load = LoadAverage();
  std::printf("%d rounds, load average before %s\n", rounds, loadBefore.c_str());
  bool measured = true;
  for (const Figure& figure : figures) measured = PrintFigure(figure, reporter, rounds, load) && measured;
  std::printf("reproduce: %s\n", command.c_str());
  return measured && reporter.Failures().empty() ? 0 : 1;
}
