/*
 * Checks how CallAtBoundary turns a thrown exception into a status. The plain form gives only the
 * code, while the form with a source name also leaves an error object on the thread. Each failing
 * body runs through both.
 */
#include "comrt/exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "comrt/bstr.h"
#include "comrt/error_info.h"

TEST(Exception, ReportingBoundaryLeavesTheThrownTextOrOneNamingTheStatus) {
  struct Case {
    const char* name;
    std::function<HRESULT()> body;
    HRESULT expected;
    // The description expected from the reporting form. A status thrown without text is named in
    // hexadecimal: E_FAIL gives 0x80004005.
    const char* text;
  };
  for (const Case& c : {
           Case{"status with a text", []() -> HRESULT { AtlThrow(E_INVALIDARG, "The count is negative."); },
                E_INVALIDARG, "The count is negative."},
           Case{"status alone", []() -> HRESULT { AtlThrow(E_FAIL); }, E_FAIL, "Internal failure 0x80004005."},
           Case{"out of memory", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY, "Out of memory."},
           Case{"any other exception", []() -> HRESULT { throw std::runtime_error("lost"); }, E_UNEXPECTED,
                "Internal failure 0x8000FFFF."},
       }) {
    SCOPED_TRACE(c.name);
    // Clears any earlier error, so that one found after the plain call could only come from it.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(CallAtBoundary(c.body), c.expected);
    EXPECT_EQ(TakeErrorInfoDescription(), "") << "the plain boundary leaves no error object";

    EXPECT_EQ(CallAtBoundary(u"Component", c.body), c.expected);
    CComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    CComBSTR source, description;
    EXPECT_EQ(info->GetSource(&source), S_OK);
    EXPECT_EQ(info->GetDescription(&description), S_OK);
    EXPECT_EQ(source.ToAnsi(), "Component");
    EXPECT_EQ(description.ToAnsi(), c.text);
  }
}

TEST(Exception, ReportingBoundaryPassesASuccessWithoutAnErrorObject) {
  SetErrorInfo(0, nullptr);
  // S_FALSE differs from S_OK but is still a success code.
  EXPECT_EQ(CallAtBoundary(u"Component", [] { return S_FALSE; }), S_FALSE);
  CComPtr<IErrorInfo> info;
  EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
}
