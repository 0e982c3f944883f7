#include "comrt/error_info.h"

#include <gtest/gtest.h>

#include <thread>

#include "comrt/bstr.h"

namespace {

CComPtr<IErrorInfo> MakeError(const char16_t* description) {
  CComPtr<ICreateErrorInfo> create;
  EXPECT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(description);
  create->SetSource(u"Quvelle.Quvelle.1");
  create->SetHelpContext(3);
  CComPtr<IErrorInfo> info;
  EXPECT_EQ(create.QueryInterface(&info), S_OK);
  return info;
}

}  // namespace

TEST(ErrorInfo, GetTakesAndClears) {
  SetErrorInfo(0, MakeError(u"first"));
  CComPtr<IErrorInfo> taken;
  ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
  CComBSTR description;
  taken->GetDescription(&description);
  EXPECT_EQ(description.ToAnsi(), "first");
  DWORD context = 0;
  taken->GetHelpContext(&context);
  EXPECT_EQ(context, 3u);

  CComPtr<IErrorInfo> again;
  EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
  EXPECT_EQ(again.get(), nullptr);
}

TEST(ErrorInfo, SetReplacesAndNullClears) {
  SetErrorInfo(0, MakeError(u"old"));
  SetErrorInfo(0, MakeError(u"new"));
  CComPtr<IErrorInfo> taken;
  ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
  CComBSTR description;
  taken->GetDescription(&description);
  EXPECT_EQ(description.ToAnsi(), "new");

  SetErrorInfo(0, MakeError(u"gone"));
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE);
}

TEST(ErrorInfo, UnsetFieldsReadAsNull) {
  CComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  CComPtr<IErrorInfo> info;
  ASSERT_EQ(create.QueryInterface(&info), S_OK);
  CComBSTR source, helpFile;
  info->GetSource(&source);
  info->GetHelpFile(&helpFile);
  EXPECT_EQ(source.m_str, nullptr);
  EXPECT_EQ(helpFile.m_str, nullptr);
}

TEST(ErrorInfo, EachThreadHasItsOwn) {
  SetErrorInfo(0, MakeError(u"main"));
  std::thread([] {
    CComPtr<IErrorInfo> taken;
    EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE);
    SetErrorInfo(0, MakeError(u"worker"));  // released when the thread ends
  }).join();
  CComPtr<IErrorInfo> taken;
  ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
  CComBSTR description;
  taken->GetDescription(&description);
  EXPECT_EQ(description.ToAnsi(), "main");
}
