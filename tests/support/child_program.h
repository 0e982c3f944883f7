// A program a test runs in a child process: its standard output and error captured through pipes, its
// standard input empty, every wait bounded. What is still running when the object goes is killed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct ProgramRun {
  int exitCode = -1;  // -1: it did not end by itself within the bound, or a signal ended it
  std::string out;
  std::string err;
};

class ChildProgram {
 public:
  // argv[0] is the program's path. A program that cannot start ends at once with exit code 127.
  explicit ChildProgram(const std::vector<std::string>& argv);
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  // The next line of its standard output without the line feed; nullopt when none is complete within
  // `bound` or the output ends first.
  std::optional<std::string> ReadLine(std::chrono::milliseconds bound);
  // With SIGTERM first when `terminate`: waits for the end of both outputs and of the program, and kills it
  // once `bound` has passed. Its output includes what ReadLine has not taken.
  ProgramRun Finish(std::chrono::milliseconds bound, bool terminate = false);

 private:
  // Adds what arrives before `deadline` to the outputs; false once both have ended.
  bool Receive(std::chrono::steady_clock::time_point deadline);

  pid_t m_pid = -1;
  int m_out = -1;
  int m_err = -1;
  ProgramRun m_run;
};

// The program run to its end within `bound`.
ProgramRun RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds bound);
