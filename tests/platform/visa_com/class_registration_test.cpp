// Built as its own program that uses no symbol of the VISA-COM library: its classes must still be
// registered when the program starts.
#include <gtest/gtest.h>

#include "comrt/class_table.h"
#include "visa_com/visa_com.h"

TEST(ClassRegistration, ClassesAreThereWithoutCallingIntoTheLibrary) {
  struct Class {
    CLSID clsid;
    IID iid;
  };
  for (const Class& c : {Class{CLSID_ResourceManager, IResourceManager::iid},
                         Class{CLSID_ResourceManagerAlternate, IResourceManager::iid},
                         Class{CLSID_FormattedIO488, IFormattedIO488::iid}}) {
    SCOPED_TRACE(GuidToString(c.clsid));
    IUnknown* object = nullptr;
    ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_ALL, c.iid, reinterpret_cast<void**>(&object)), S_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Release(), 0u);
  }
  IUnknown* outer = reinterpret_cast<IUnknown*>(1);
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_ResourceManager, outer, CLSCTX_ALL, IUnknown::iid, &object), CLASS_E_NOAGGREGATION);
}
