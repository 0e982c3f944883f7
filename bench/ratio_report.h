// The frame of every benchmark here: each figure is a ratio of two measurements taken in the same run, the
// median over rounds that each run every measurement once, in alternating order, so that a change of the
// machine's load falls on all of them; the load average is printed beside it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Measurement {
  std::string name;
  int64_t iterations;  // each run lasts a few tenths of a second
  std::function<void(benchmark::State&)> run;
  bool manualTime = false;  // the run sets each iteration's time itself
};

enum class Clock { WALL, CPU };  // CPU: the whole process's

// numerator's time / denominator's time; as a percentage when percent.
struct Figure {
  std::string numerator;
  std::string denominator;
  std::string target;
  Clock clock = Clock::WALL;
  bool percent = false;
};

// Runs the rounds and prints every figure, with the command that reproduces them; the exit status: 0 when
// every measurement ran in every round. Benchmark flags on the command line are passed on
// (--benchmark_filter has no effect: every measurement runs in every round).
int RunRounds(int argc, char** argv, int rounds, const std::vector<Measurement>& measurements,
              const std::vector<Figure>& figures);
