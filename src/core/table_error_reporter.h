// The framework's error reporter: formats messages of the message table, reads the running method from
// the driver's call-context stack and installs the thread's error object. The driver's reporter adds the
// per-message operations and the status and help of each message.
// No operation throws: an internal failure (no running method, no memory) is returned as its status and
// installs no error object.
#pragma once

#include "comrt/guid.h"
#include "core/call_context.h"
#include "base/error_reporter.h"

class CErrorReporter : public IErrorReporter {
 public:
  CErrorReporter(REFCLSID clsid, ICallContextProvider* pCallContextProvider)
      : m_clsid(clsid), m_pCallContextProvider(pCallContextProvider) {}
  virtual ~CErrorReporter() = default;

  // The text is the description; hr is returned, DISP_E_EXCEPTION in place of 0.
  HRESULT ReportErrorText(HRESULT hr, std::string_view text) override;
  HRESULT ReportError(int32_t messageId, ReportInserts inserts) override;
  // The description follows the message text after CR LF; an empty one appends nothing.
  HRESULT ReportErrorWithDescription(int32_t messageId, std::string_view description,
                                     ReportInserts inserts) override;
  HRESULT ReportIoError(std::string_view description) override;
  HRESULT ReportIoTimeout(std::string_view description) override;
  HRESULT FormatMessageText(int32_t messageId, ReportInserts inserts, std::string* text) override;

  // The method name of the running method, "get_" or "put_" included; throws E_FAIL when none runs.
  std::string GetCurrentMethodName() const;

 protected:
  // Installs a new error object as the thread's; a failure to create one leaves the thread's as it was.
  // The help file is set only with a help context other than 0.
  void InstallErrorObject(REFIID iid, std::string_view description, DWORD helpContext,
                          const OLECHAR* helpFile) const;
  const CCallContext& CurrentCallContext() const;

  GUID m_clsid;
  ICallContextProvider* m_pCallContextProvider;  // the owning driver object

 private:
  HRESULT ReportWithThreadError(int32_t messageId, std::string_view description);
};
