/*
 * Checks the table that links a class id to its program ids and factory function, and the text
 * form of identifiers. An added entry stays until it is removed, so the test that adds one also
 * takes it out.
 */
#include "comrt/class_table.h"

#include <gtest/gtest.h>

#include "comrt/bstr.h"

namespace {

constexpr CLSID kClsid = MakeGuid("0C5D3A42-6E1F-4B7A-9D21-5A0F3E8C7B11");

// Fails with a code of its own, so the result of CoCreateInstance tells whether the entry's
// function was reached.
HRESULT NoFactory(REFCLSID, REFIID, void** ppv) {
  *ppv = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace

TEST(ClassTable, ProgIdOfAnUnknownClassIsNotRegistered) {
  LPOLESTR progId = reinterpret_cast<LPOLESTR>(1);
  EXPECT_EQ(ProgIDFromCLSID(kClsid, &progId), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(progId, nullptr);
}

TEST(ClassTable, ProgIdAndBackOnceAdded) {
  CoAddClassEntry({kClsid, u"Test.Class.1", u"Test.Class", NoFactory});
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(kClsid, &progId), S_OK);
  EXPECT_EQ(ToAnsi(progId), "Test.Class.1");
  // ProgIDFromCLSID allocates the string and the caller frees it.
  CoTaskMemFree(progId);

  for (const char16_t* name : {u"Test.Class.1", u"Test.Class"}) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(name, &clsid), S_OK);
    EXPECT_EQ(clsid, kClsid);
  }
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_TRUE(CoRemoveClassEntry(kClsid));
  EXPECT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, &object), REGDB_E_CLASSNOTREG);
}

TEST(Guid, TextRoundTrip) {
  EXPECT_EQ(GuidToString(kClsid), "{0C5D3A42-6E1F-4B7A-9D21-5A0F3E8C7B11}");
  GUID parsed{};
  ASSERT_TRUE(GuidFromString("{0c5d3a42-6e1f-4b7a-9d21-5a0f3e8c7b11}", &parsed));
  EXPECT_EQ(parsed, kClsid);
  EXPECT_FALSE(GuidFromString("{0C5D3A42-6E1F-4B7A-9D21-5A0F3E8C7B1}", &parsed));
  // Has all its digits, but lacks the braces and has an x for the last hyphen.
  EXPECT_FALSE(GuidFromString("0C5D3A42-6E1F-4B7A-9D21x5A0F3E8C7B11", &parsed));
}
