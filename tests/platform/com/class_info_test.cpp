/*
 * Checks two calls that have nothing to deliver: the event interface of a class without events,
 * and a registered type library.
 */
#include "comrt/class_info.h"

#include <gtest/gtest.h>

namespace {

constexpr GUID kSomeGuid = MakeGuid("0C5D3A42-6E1F-4B7A-9D21-5A0F3E8C7B11");

TEST(ClassInfo, GetGuidOfAClassWithoutEventSource) {
  const struct {
    DWORD kind;
    HRESULT expected;
  } cases[] = {{GUIDKIND_DEFAULT_SOURCE_DISP_IID, E_FAIL}, {0, E_INVALIDARG}, {2, E_INVALIDARG}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Starts as a real identifier, so the GUID_NULL check shows that every refusal clears the
    // output.
    GUID guid = kSomeGuid;
    EXPECT_EQ(GetGuidOfClassWithoutEvents(c.kind, &guid), c.expected);
    EXPECT_EQ(guid, GUID_NULL);
  }
  EXPECT_EQ(GetGuidOfClassWithoutEvents(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr), E_POINTER);
}

TEST(ClassInfo, TypeLibrariesAreNeverRegistered) {
  // Any non-null address will do here, as the call must overwrite it.
  ITypeLib* library = reinterpret_cast<ITypeLib*>(&library);
  EXPECT_EQ(LoadRegTypeLib(kSomeGuid, 1, 1, 0, &library), TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(library, nullptr);
  EXPECT_EQ(LoadRegTypeLib(kSomeGuid, 1, 1, 0, nullptr), E_INVALIDARG);
}

}  // namespace
