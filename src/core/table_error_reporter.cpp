/*
 * Turns message ids into text and reports failures through the thread's error object plus a
 * returned status. ReportError and both I/O reports end in ReportErrorWithDescription, which
 * formats with FormatMessageText and passes the result to SetErrorInfoForMessage. The I/O reports
 * first use up the error object left by the failed call, so nothing may replace it before they
 * run.
 */
#include "core/table_error_reporter.h"

#include <string>

#include "comrt/error_info.h"
#include "comrt/exception.h"
#include "base/text_util.h"
#include "resources/message_table.h"

namespace {

// "%1" to "%3" become the inserts (a missing one reads as ""); inserted text is not scanned again.
std::string SubstituteInserts(std::string_view text, ReportInserts inserts) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // One digit is read, so "%12" is insert 1 followed by "2"; "%0", "%4" and a final "%" are
    // copied as they are.
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '3') {
      const size_t index = static_cast<size_t>(text[i + 1] - '1');
      if (index < inserts.size()) result += inserts.begin()[index];
      ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

std::string InternalErrorText(int32_t messageId) {
  return "Internal Error: Unable to retrieve and format error message from message table.\nResource ID = " +
         std::to_string(messageId) +
         "\nLanguage ID = 0\nReason = 'The message number is not in the message table.'";
}

}  // namespace

HRESULT CErrorReporter::ReportErrorText(HRESULT hr, std::string_view text) {
  return CallAtBoundary([&] {
    InstallErrorObject(GUID_NULL, text, 0, nullptr);
    return hr == S_OK ? DISP_E_EXCEPTION : hr;
  });
}

HRESULT CErrorReporter::ReportError(int32_t messageId, ReportInserts inserts) {
  return ReportErrorWithDescription(messageId, {}, inserts);
}

HRESULT CErrorReporter::ReportErrorWithDescription(int32_t messageId, std::string_view description,
                                                   ReportInserts inserts) {
  return CallAtBoundary([&] {
    std::string text;
    const HRESULT hr = FormatMessageText(messageId, inserts, &text);
    // For an unknown id FormatMessageText has already reported the internal error, so its status
    // goes back unchanged and the description is left out.
    if (hr != S_OK) return hr;
    if (!description.empty()) {
      text += "\r\n";
      text += description;
    }
    return SetErrorInfoForMessage(messageId, text);
  });
}

HRESULT CErrorReporter::ReportIoError(std::string_view description) {
  return ReportWithThreadError(MSG_IO_ERROR, description);
}

HRESULT CErrorReporter::ReportIoTimeout(std::string_view description) {
  return ReportWithThreadError(MSG_IO_TIMEOUT, description);
}

// The failed call's error object (taken, so cleared) gives %1. The message's own period ends the sentence,
// so the failure's is dropped.
HRESULT CErrorReporter::ReportWithThreadError(int32_t messageId, std::string_view description) {
  return CallAtBoundary([&] {
    // Taken before the new report, which may install an error object of its own. With no
    // description, %1 becomes empty.
    std::string failure = TakeErrorInfoDescription();
    if (failure.ends_with('.')) failure.pop_back();
    return ReportErrorWithDescription(messageId, description, {failure});
  });
}

HRESULT CErrorReporter::FormatMessageText(int32_t messageId, ReportInserts inserts, std::string* text) {
  if (!text) return E_POINTER;
  return CallAtBoundary([&] {
    text->clear();
    const MessageTableEntry* message = FindMessage(messageId);
    // An unknown id leaves the text empty; the status, not the text, tells the caller.
    if (!message) return ReportErrorText(DISP_E_EXCEPTION, InternalErrorText(messageId));
    *text = Trim(SubstituteInserts(message->text, inserts));
    return S_OK;
  });
}

std::string CErrorReporter::GetCurrentMethodName() const { return CurrentCallContext().m_strMethod; }

const CCallContext& CErrorReporter::CurrentCallContext() const {
  const CCallContext* context = m_pCallContextProvider ? m_pCallContextProvider->GetCallContext() : nullptr;
  // A missing provider and a provider without a running method end alike, since a reference cannot
  // stand for none.
  if (!context) AtlThrow(E_FAIL);
  return *context;
}

void CErrorReporter::InstallErrorObject(REFIID iid, std::string_view description, DWORD helpContext,
                                        const OLECHAR* helpFile) const {
  // The result is not passed on: the reporting method chooses the status its caller sees.
  AtlSetErrorInfo(m_clsid, description, helpContext, helpFile, iid, S_OK);
}
