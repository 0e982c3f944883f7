// A string read whose temporary buffer cannot be allocated: message 20 with its text, nothing handed out,
// and the next query gets its own reply. In a program of its own: the probe replaces operator new for it.
#include "session_fixture.h"
#include "support/allocation_probe/allocation_probe.h"

namespace {

constexpr HRESULT kOutOfMemory = MakeHResult(0x80047056u);  // message 20
constexpr size_t kReplyLength = 40000;

// The rest of a reply that does not fit the caller's string goes into a block of at least 64 KiB; the BSTR
// read reads into a string of its own first.
struct AllocationCase {
  const char* name;
  size_t failFrom;
  bool intoBstr;
};

const AllocationCase kCases[] = {
    {"StringBlock", 64 * 1024, false},
    {"BstrBlock", 64 * 1024, true},
};

class ReadStringAllocation : public SessionTest, public testing::WithParamInterface<AllocationCase> {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    instrument.SetReply("TEXT?", std::string(kReplyLength, 'x') + "\n");
    instrument.SetReply("*IDN?", "Quvelle,Q1,0,1.0\n");
    instrument.SetReply("*IDN?;*IDN?", "Quvelle,Q1,0,1.0;Quvelle,Q1,0,1.0\n");
  }
};

TEST_P(ReadStringAllocation, IsMessage20AndTheNextQueryGetsItsOwnReply) {
  const AllocationCase& c = GetParam();
  std::string text = "left over";
  CComBSTR bstr;
  HRESULT hr = S_OK;
  {
    const AllocationProbe probe(c.failFrom);
    hr = c.intoBstr ? session.QueryStringNoPoll("TEXT?", &bstr, kKeepTimeout)
                    : session.QueryStringNoPoll("TEXT?", &text, kKeepTimeout);
  }
  EXPECT_HR(kOutOfMemory, hr);
  EXPECT_EQ(TakeError().description,
            "Quvelle: Could not allocate necessary memory.\r\nCouldn't allocate temporary buffer.");
  EXPECT_EQ(text, c.intoBstr ? "left over" : "");
  EXPECT_EQ(bstr.m_str, nullptr);

  ASSERT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &text, kKeepTimeout));
  EXPECT_EQ(text, "Quvelle,Q1,0,1.0");
}

INSTANTIATE_TEST_SUITE_P(Reads, ReadStringAllocation, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
