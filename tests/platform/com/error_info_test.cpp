/*
 * Checks the error object that each thread holds: setting it, taking it, and filling its fields.
 * GetErrorInfo removes the object from the thread, so an error can be read once. MakeError builds
 * objects for the tests that set one directly, while TakeErrorFields reads back what
 * SetErrorObject and AtlSetErrorInfo leave. Each test takes or clears what it sets on the main
 * thread, so the next one starts without an error.
 */
#include "comrt/error_info.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "comrt/bstr.h"
#include "comrt/class_table.h"

namespace {

// Fills the object through ICreateErrorInfo and returns it as IErrorInfo, the interface by which
// it is set and read. The GUID and the help file are left unset.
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

// The fields of the thread's error object, taken; an unset text field reads as nullopt.
struct ErrorFields {
  GUID guid{};
  std::optional<std::string> source, description, helpFile;
  DWORD helpContext = 0;
};

// Takes the getter as a member pointer so that the three text fields share one check. The getter
// has to succeed even for an unset field; the null string is what tells unset from empty.
std::optional<std::string> Text(HRESULT (IErrorInfo::*get)(BSTR*), IErrorInfo* info) {
  CComBSTR text;
  EXPECT_EQ((info->*get)(&text), S_OK);
  if (!text.m_str) return std::nullopt;
  return text.ToAnsi();
}

// Takes the object off the thread, so a second call without a new error gives nullopt.
std::optional<ErrorFields> TakeErrorFields() {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK) return std::nullopt;
  ErrorFields fields;
  EXPECT_EQ(info->GetGUID(&fields.guid), S_OK);
  EXPECT_EQ(info->GetHelpContext(&fields.helpContext), S_OK);
  fields.source = Text(&IErrorInfo::GetSource, info.get());
  fields.description = Text(&IErrorInfo::GetDescription, info.get());
  fields.helpFile = Text(&IErrorInfo::GetHelpFile, info.get());
  return fields;
}

constexpr IID kFailingIid = MakeGuid("6A1E0C4B-2F3D-4E5A-8B7C-9D0E1F2A3B4C");
constexpr CLSID kNamedClsid = MakeGuid("7B2F1D5C-3A4E-4F6B-9C8D-0E1F2A3B4C5D");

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
  // The first call took the object, so nothing is left to return.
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
  // Null drops the error just set, which is therefore never delivered.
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
    // The main thread's error is still set at this point, so S_FALSE shows that the worker does
    // not see it.
    EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE);
    SetErrorInfo(0, MakeError(u"worker"));  // released when the thread ends
  }).join();
  // The worker has been joined, so its own error was set before this check and must not have
  // replaced the main one.
  CComPtr<IErrorInfo> taken;
  ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
  CComBSTR description;
  taken->GetDescription(&description);
  EXPECT_EQ(description.ToAnsi(), "main");
}

TEST(ErrorInfo, SetErrorObjectSetsTheGivenFieldsOnly) {
  // One call of SetErrorObject with the text fields it should leave; the GUID and help context are
  // expected back as given.
  struct Case {
    const char* name;
    GUID guid;
    LPCOLESTR source;
    DWORD helpContext;
    LPCOLESTR helpFile;
    std::optional<std::string> expectedSource, expectedHelpFile;
  };
  for (const Case& c : {
           Case{"everything", kFailingIid, u"Source", 7, u"help.chm", "Source", "help.chm"},
           Case{"no source", kFailingIid, nullptr, 7, u"help.chm", std::nullopt, "help.chm"},
           Case{"help context 0 leaves the help file unset", GUID_NULL, u"Source", 0, u"help.chm", "Source",
                std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    // The status comes back unchanged, so a caller can record an error and return its code in one
    // statement.
    EXPECT_EQ(SetErrorObject(E_INVALIDARG, c.guid, c.source, "It failed.", c.helpContext, c.helpFile), E_INVALIDARG);
    const std::optional<ErrorFields> fields = TakeErrorFields();
    // Ends the test here if no object was set, since the lines below dereference the optional.
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->guid, c.guid);
    EXPECT_EQ(fields->source, c.expectedSource);
    EXPECT_EQ(fields->description, "It failed.");
    EXPECT_EQ(fields->helpContext, c.helpContext);
    EXPECT_EQ(fields->helpFile, c.expectedHelpFile);
  }
}

TEST(ErrorInfo, AtlSetErrorInfoNamesTheClassByItsProgIdWhenItHasOne) {
  // The factory function can be null because this test only looks up the name and creates no
  // object.
  CoAddClassEntry({kNamedClsid, u"Test.Named.1", u"Test.Named", nullptr});
  EXPECT_EQ(AtlSetErrorInfo(kNamedClsid, "Named.", 3, u"help.chm", kFailingIid, E_FAIL), E_FAIL);
  std::optional<ErrorFields> fields = TakeErrorFields();
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->guid, kFailingIid);
  EXPECT_EQ(fields->source, "Test.Named.1");
  EXPECT_EQ(fields->description, "Named.");
  EXPECT_EQ(fields->helpContext, 3u);
  EXPECT_EQ(fields->helpFile, "help.chm");

  EXPECT_TRUE(CoRemoveClassEntry(kNamedClsid));
  // With the entry gone no program id can be found, so the source stays unset while the
  // description is still recorded.
  EXPECT_EQ(AtlSetErrorInfo(kNamedClsid, "Unnamed.", 0, nullptr, kFailingIid, E_FAIL), E_FAIL);
  fields = TakeErrorFields();
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->source, std::nullopt);
  EXPECT_EQ(fields->description, "Unnamed.");
}
