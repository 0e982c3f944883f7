// The driver's error reporter: the operations that insert values into their message (those that take only a
// description come with the interface), and the status code, help context and help file of every message.
#pragma once

#include "core/table_error_reporter.h"

class CQuvelleErrorReporter final : public CErrorReporter {
 public:
  using CErrorReporter::CErrorReporter;
  using IErrorReporter::ReportInvalidValue;  // keeps the text-literal and deleted pointer forms visible

  HRESULT ReportModelNotSupported(std::string_view feature, std::string_view description) override;
  HRESULT ReportMethodNotSupported(std::string_view method, std::string_view description) override;
  HRESULT ReportMethodNotSupported(std::string_view description) override;
  HRESULT ReportPropertyNotSupported(std::string_view property, std::string_view description) override;
  HRESULT ReportPropertyNotSupported(std::string_view description) override;

  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, bool value,
                             std::string_view description) override;
  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, int32_t value,
                             std::string_view format, std::string_view description) override;
  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, double value,
                             std::string_view format, std::string_view description) override;
  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, std::string_view value,
                             std::string_view description) override;
  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, const OLECHAR* value,
                             std::string_view description) override;
  HRESULT ReportInvalidValue(std::string_view parameter, bool value, std::string_view description) override;
  HRESULT ReportInvalidValue(std::string_view parameter, int32_t value, std::string_view format,
                             std::string_view description) override;
  HRESULT ReportInvalidValue(std::string_view parameter, double value, std::string_view format,
                             std::string_view description) override;
  HRESULT ReportInvalidValue(std::string_view parameter, std::string_view value,
                             std::string_view description) override;
  HRESULT ReportInvalidValue(std::string_view parameter, const OLECHAR* value,
                             std::string_view description) override;

  HRESULT ReportOptionNameUnknown(std::string_view name, std::string_view description) override;
  HRESULT ReportOptionValueUnknown(std::string_view value, std::string_view description) override;
  HRESULT ReportSelectorLevelsInvalid(std::string_view name, std::string_view description) override;
  HRESULT ReportSelectorRangeInvalid(std::string_view range, std::string_view name,
                                     std::string_view description) override;
  HRESULT ReportNullPointer(std::string_view parameter, std::string_view description) override;
  HRESULT ReportNullPointer(std::string_view method, std::string_view parameter,
                            std::string_view description) override;
  HRESULT ReportEnumValueNotSupported(std::string_view value, std::string_view parameter,
                                      std::string_view description) override;
  HRESULT ReportEnumValueNotSupported(std::string_view value, std::string_view parameter, std::string_view method,
                                      std::string_view description) override;

  // Status and help context from the message table (E_UNEXPECTED and no help for an unknown number), the
  // running interface, the class's ProgID as source; returns the status, DISP_E_EXCEPTION in place of 0.
  HRESULT SetErrorInfoForMessage(int32_t messageId, std::string_view text) override;

 private:
  // Runs a current-method form: report(the running method's name); a missing method is E_FAIL.
  template <class Report>
  HRESULT InRunningMethod(Report&& report);
};
