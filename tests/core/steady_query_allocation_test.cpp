// A warm query formats its command and scans its reply without a heap allocation: the command step of the
// own-interface methods (the table's tokens, the pending stacks, QueryCommand) over a session that answers
// at once. Its own program, since counting replaces malloc for all of it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "com/method_frame.h"
#include "dmm/method_facts.h"
#include "support/call_counting/call_counting.h"
#include "test_driver.h"

namespace {

// Answers every query with one reply, copied into the caller's string, and polls nothing.
class FixedReplySession : public ScriptedIoSession {
 public:
  using ScriptedIoSession::QueryStringNoPoll;
  HRESULT QueryStringNoPoll(std::string_view command, std::string* result, LONG) override {
    sent.assign(command);
    result->assign(reply);
    return S_OK;
  }
  HRESULT PollErrors() override { return S_OK; }

  std::string reply;
  std::string sent;
};

class QueryDriver : public TestDriver {
 public:
  IIoSession* GetIoSession() override { return &fixed; }
  FixedReplySession fixed;
};

// The command step of a method row, as the frame runs it: format, push, query, pop.
template <class Output, class... Inputs>
HRESULT RunQuery(QueryDriver* driver, const CMethodDescriptor& method, Output* output, Inputs... inputs) {
  std::string& command = driver->PushEmptyCommand();
  HRESULT hr = FormatInstrumentCommand(driver, *method.m_commandFormat, &command, inputs..., output);
  driver->PushResponseFormat(*method.m_replyFormat);
  if (SUCCEEDED(hr)) hr = driver->QueryCommand(-2, output);
  driver->PopResponseFormat();
  driver->PopCommand();
  return hr;
}

TEST(SteadyQueryAllocations, WarmQueriesFormatAndScanWithoutAllocating) {
  QueryDriver driver;
  const CMethodDescriptor measure(IQuvelleMeasureVoltage::iid, "IQuvelleMeasureVoltage", "DC",
                                  "(Range, Resolution, val)", 0, nullptr,
                                  InstrumentCommandOf("IQuvelleMeasureVoltage", "DC"));
  const CMethodDescriptor count(IQuvelleTrigger::iid, "IQuvelleTrigger", "get_Count", "(val)", 0, nullptr,
                                InstrumentCommandOf("IQuvelleTrigger", "get_Count"));
  double reading = 0;
  LONG triggers = 0;
  const struct {
    const char* name;
    const char* reply;
    std::function<HRESULT()> query;
    const char* sent;
  } kQueries[] = {
      {"measurement", "-1.23456789012345678E-300", [&] { return RunQuery(&driver, measure, &reading, 1e-300, 1.0 / 3); },
       "MEAS:VOLT:DC? 1e-300,0.333333333333333"},
      {"integer read as a real", "+2.00000000E+01", [&] { return RunQuery(&driver, count, &triggers); }, "TRIG:COUN?"},
  };
  for (const auto& q : kQueries) {
    SCOPED_TRACE(q.name);
    driver.fixed.reply = q.reply;
    ASSERT_HR(q.query(), S_OK);  // warm
    CountedCalls counted;
    {
      const CallCounting counting;
      for (int i = 0; i < 100; ++i) ASSERT_HR(q.query(), S_OK);
      counted = counting.Counted();
    }
    EXPECT_EQ(counted, CountedCalls{});
    EXPECT_EQ(driver.fixed.sent, q.sent);
  }
  EXPECT_EQ(reading, -1.23456789012345678E-300);
  EXPECT_EQ(triggers, 20);
}

}  // namespace
