// A program killed while it traces with TraceSaveInterval=0, which writes the file at every call: the file
// holds every call it made and is a whole document.
#include <gtest/gtest.h>

#include <string>

#include "support/child_program.h"
#include "support/hang_bound.h"
#include "support/temp_folder.h"
#include "support/xml_check.h"

namespace {

using namespace std::chrono_literals;

// The top-level Method elements of a trace file.
int CountTopLevelRecords(const std::string& file) {
  int count = 0;
  for (size_t at = file.find("\n\t<Method "); at != std::string::npos; at = file.find("\n\t<Method ", at + 1)) ++count;
  return count;
}

TEST(KilledWhileTracing, ASaveIntervalOfZeroKeepsEveryCallInAWellFormedFile) {
  constexpr int kCalls = 5;
  TempFolder folder;
  {
    ChildProgram program({TRACED_CALLS_PROGRAM,
                          "Simulate=true,DriverSetup=Trace=true,TraceSaveInterval=0,TraceName=" + (folder / "killed"),
                          std::to_string(kCalls)});
    ASSERT_EQ(program.ReadLine(HangBound(2000ms)), std::to_string(kCalls) + " calls made");
  }  // the program goes: it is killed with SIGKILL
  const std::string path = folder / "killed.xml";
  EXPECT_EQ(XmlLintComplaints(path), "");
  EXPECT_EQ(CountTopLevelRecords(ReadWholeFile(path)), kCalls);
}

}  // namespace
