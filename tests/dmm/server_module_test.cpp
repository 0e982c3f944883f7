/*
 * Checks the DLL's class lookup, its refusals first, then that factory references handed out hold
 * off unloading until released.
 */
#include "dmm/server_module.h"

#include <gtest/gtest.h>

#include "comrt/class_table.h"
#include "quvelle/quvelle_com.h"
#include "support/printers.h"

namespace {

TEST(ServerModule, DllGetClassObjectServesTheQuvelleClassOnly) {
  // The non-null start value shows that the failing call itself clears the pointer.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_HR(CLASS_E_CLASSNOTAVAILABLE, DllGetClassObject(IQuvelle::iid, IClassFactory::iid, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_HR(E_POINTER, DllGetClassObject(CLSID_Quvelle, IClassFactory::iid, nullptr));
  out = reinterpret_cast<void*>(1);
  EXPECT_HR(E_NOINTERFACE, DllGetClassObject(CLSID_Quvelle, IQuvelle::iid, &out));
  EXPECT_EQ(out, nullptr);

  void* first = nullptr;
  void* second = nullptr;
  ASSERT_HR(S_OK, DllGetClassObject(CLSID_Quvelle, IClassFactory::iid, &first));
  ASSERT_HR(S_OK, DllGetClassObject(CLSID_Quvelle, IUnknown::iid, &second));
  // Equality also lets second, asked for as IUnknown, be released below through an IClassFactory
  // cast.
  EXPECT_EQ(first, second);
  EXPECT_HR(S_FALSE, DllCanUnloadNow());
  static_cast<IClassFactory*>(first)->Release();
  static_cast<IClassFactory*>(second)->Release();
  EXPECT_HR(S_OK, DllCanUnloadNow());
}

}  // namespace
