/*
 * Builds the node trees of test drivers and checks reference counts, child counts and the order in
 * which children are initialized and closed. A driver lists its child collections in a null-ended
 * table, and a collection's entry supplies the child names and makes the children. Channels report
 * to one shared event list, so the test that compares it clears it first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "test_driver.h"

namespace {

std::vector<std::string> g_events;

class Channel : public CChildNode {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  // The count is kept in a local because the object may be gone before the return.
  ULONG Release() override {
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT InitializeNode() override {
    g_events.push_back("init " + GetName());
    return S_OK;
  }
  HRESULT CloseNode() override {
    g_events.push_back("close " + GetName());
    return S_OK;
  }
  // The cast is unchecked, so the root must be a CNode. The getters below that go through the
  // driver need the root to be set.
  CDriver* GetDriver() override { return static_cast<CNode*>(GetRoot())->GetDriver(); }
  IErrorReporter* GetErrorReporter() override { return GetDriver()->GetErrorReporter(); }
  std::string GetModel() override { return GetDriver()->GetModel(); }
  bool IsInitialized() override { return GetDriver()->IsInitialized(); }
  bool IsSimulating() override { return GetDriver()->IsSimulating(); }
  const NodeCollectionEntry* const* GetChildCollectionTable() override {
    static const NodeCollectionEntry* const kNone[] = {nullptr};
    return kNone;
  }
  HRESULT PollForErrors() override { return S_OK; }
  const CCallContext* GetCallContext() override { return GetDriver()->GetCallContext(); }

  // Starts at one, the reference the factory hands over with the new pointer.
  std::atomic<ULONG> refs{1};
};

const NodeCollectionEntry kChannels{"Channel", [] { return std::vector<std::string>{"CH1", "CH2"}; },
                                    []() -> CChildNode* { return new Channel; }};

class DriverWithChannels : public TestDriver {
 public:
  const NodeCollectionEntry* const* GetChildCollectionTable() override {
    // Static, so the returned pointer stays valid after the call.
    static const NodeCollectionEntry* const kTable[] = {&kChannels, nullptr};
    return kTable;
  }
};

TEST(NodeTree, DriverAloneIsItsOwnRootWithoutAReference) {
  TestDriver driver;
  const ULONG before = driver.refs;
  ASSERT_HR(driver.BuildNodeTree(), S_OK);
  EXPECT_TRUE(driver.IsRoot());
  EXPECT_EQ(driver.refs, before);
  EXPECT_HR(driver.ReleaseChildNodes(), S_OK);
  EXPECT_EQ(driver.refs, before);
  EXPECT_EQ(driver.GetName(), "");
  EXPECT_EQ(driver.GetModel(), "");
}

TEST(NodeTree, ChildrenHoldTheRootAndAreVisitedInIndexOrder) {
  g_events.clear();
  DriverWithChannels driver;
  const ULONG before = driver.refs;
  ASSERT_HR(driver.BuildNodeTree(), S_OK);
  EXPECT_EQ(driver.ChildCount("Channel"), 2u);
  EXPECT_EQ(driver.refs, before + 4);  // each child holds its root and its parent, both the driver
  // Closing comes before releasing, while the children are still there to log it.
  ASSERT_HR(driver.CloseChildNodes(), S_OK);
  ASSERT_HR(driver.ReleaseChildNodes(), S_OK);
  EXPECT_EQ(driver.refs, before);
  EXPECT_EQ(driver.ChildCount("Channel"), 0u);
  EXPECT_EQ(g_events, (std::vector<std::string>{"init CH1", "init CH2", "close CH1", "close CH2"}));
}

}  // namespace
