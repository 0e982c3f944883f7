/*
 * Checks the bookkeeping a driver does while its methods run. A CCallContextGuard pushes a context
 * on construction and pops it on destruction, and the error reporter takes the method name from
 * the context on top. Commands and response formats wait on two further stacks of their own; an
 * empty command stack answers a pop with an empty string, while an empty context stack throws.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "test_driver.h"

namespace {

struct NameCase {
  const char* interfaceName;
  const char* method;
  const char* qualified;
};

// The qualified name drops a leading get_ or put_, matched with case and with its underscore:
// put_Function gives IQuvelle.Function, while Get_Value and the bare put stay whole. A method that
// is only the prefix leaves nothing after the dot. m_strMethod keeps the full name.
TEST(CallContext, QualifiedNames) {
  const NameCase cases[] = {{"IQuvelle", "put_Function", "IQuvelle.Function"},
                            {"IQuvelle", "get_Function2", "IQuvelle.Function2"},
                            {"IIviDmm", "get_Range", "IIviDmm.Range"},
                            {"IQuvelle", "GetConfiguration", "IQuvelle.GetConfiguration"},
                            {"IQuvelle", "Read", "IQuvelle.Read"},
                            {"IQuvelle", "Get_Value", "IQuvelle.Get_Value"},
                            {"IQuvelle", "get_", "IQuvelle."},
                            {"I", "put", "I.put"}};
  for (const NameCase& c : cases) {
    const CCallContext context(GUID_NULL, c.interfaceName, c.method);
    EXPECT_EQ(context.m_strQualifiedName, c.qualified);
    EXPECT_EQ(context.m_strMethod, c.method);
  }
}

TEST(CallContext, EmptyStackFailsWithEFail) {
  TestDriver driver;
  // The unary plus turns each lambda into a plain function pointer, which gives the list one
  // element type.
  for (auto operation : {+[](TestDriver& d) { d.GetCallContext(); }, +[](TestDriver& d) { d.PopCallContext(); }}) {
    try {
      operation(driver);
      FAIL() << "expected E_FAIL";
    } catch (const CAtlException& e) {
      EXPECT_HR(e.m_hr, E_FAIL);
    }
  }
}

TEST(CallContext, NestedGuardsRestoreTheStackAlsoOnException) {
  TestDriver driver;
  const CCallContext outer(GUID_NULL, "IIviDriverUtility", "ResetWithDefaults");
  const CCallContext inner(GUID_NULL, "IIviDriverOperation", "put_Cache");
  CCallContextGuard outerGuard(&driver, &outer);
  {
    CCallContextGuard innerGuard(&driver, &inner);
    EXPECT_EQ(driver.GetCallContext(), &inner);
  }
  EXPECT_EQ(driver.GetCallContext(), &outer);
  try {
    CCallContextGuard innerGuard(&driver, &inner);
    // Unwinding destroys innerGuard before the handler runs, so outer must be on top again
    // afterwards.
    throw std::runtime_error("inner failure");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(driver.GetCallContext(), &outer);
}

TEST(CallContext, ReportsNameTheInnermostMethod) {
  TestDriver driver;
  const CCallContext outer(GUID_NULL, "IIviDmm", "get_Range");
  CCallContextGuard guard(&driver, &outer);
  EXPECT_EQ(driver.reporter.ReportNullPointer("val", ""), static_cast<HRESULT>(0x80047058));
  EXPECT_EQ(TakeError().description, "Quvelle: Null pointer passed for method 'get_Range', parameter 'val'.");
}

TEST(PendingStacks, NewestFirstAndIndependent) {
  TestDriver driver;
  driver.PushCommand("CONF:VOLT:DC 10,0.001");
  driver.PushCommand("FUNC?");
  driver.PushResponseFormat("%lf");
  EXPECT_EQ(driver.GetPendingCommand(), "FUNC?");
  EXPECT_EQ(driver.PopCommand(), "FUNC?");
  EXPECT_EQ(driver.GetPendingCommand(), "CONF:VOLT:DC 10,0.001");
  EXPECT_EQ(driver.GetPendingResponseFormat(), "%lf");
  EXPECT_EQ(driver.PopCommand(), "CONF:VOLT:DC 10,0.001");
  EXPECT_EQ(driver.GetPendingCommand(), "");
  EXPECT_EQ(driver.PopResponseFormat(), "%lf");
  EXPECT_EQ(driver.PopCommand(), "");
}

}  // namespace
