// A traced call allocates nothing once the trace is warm: the record's text goes into a buffer that has
// grown, its fixed markup was made on the method's first call, its numbers and strings are written in place.
#include <gtest/gtest.h>

#include "comrt/bstr.h"
#include "core/method_trace.h"
#include "support/call_counting/call_counting.h"
#include "support/printers.h"
#include "support/temp_folder.h"

namespace {

const CCallContext kWrite(GUID_NULL, "IQuvelleSystem", "WriteString");

// One successful call with numbers in, a string in and numbers out.
void TracedCall(CTraceWriter& writer, BSTR text, int call) {
  HRESULT hr = S_OK;
  double reading = 0;
  LONG count = 0;
  const CTraceParameter parameters[] = {{"Range", 10.0}, {"Data", text}, {"val", &reading}, {"Count", &count}};
  CMethodTrace trace(&writer, kWrite, &hr, parameters);
  reading = 3.3 + call;
  count = call;
}

TEST(TraceAllocations, NonePerCallOnceWarm) {
  TempFolder folder;
  CTraceWriter writer;
  writer.m_settings.trace = true;
  writer.m_settings.traceName = folder / "trace";
  writer.m_settings.traceSizeMax = 1 << 30;
  ASSERT_HR(S_OK, writer.Start("Quvelle", "VANTORIX"));
  CComBSTR text("MEAS:VOLT:DC? 10,0.001 & \"more\"\r\n");
  constexpr int kCalls = 1000;  // several times what fills the write buffer once
  for (int call = 0; call < kCalls; ++call) TracedCall(writer, text, call);
  CountedCalls counted;
  {
    const CallCounting counting;
    for (int call = 0; call < kCalls; ++call) TracedCall(writer, text, call);
    counted = counting.Counted();
  }
  EXPECT_EQ(counted.allocations, 0);
  writer.CloseFile();
}

}  // namespace
