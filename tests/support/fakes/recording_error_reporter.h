// An error reporter that records each report (message number, inserts, description) and returns the
// message's status code.
#pragma once

#include <string>
#include <vector>

#include "base/error_reporter.h"

// Apart from ReportErrorText, the Report methods end in Record, which appends one entry and
// returns StatusOf for the message. A test can therefore check both what the code under test
// reported and whether it passed the status on. The overloads differ in which inserts they build
// and in what order.
class RecordingErrorReporter final : public IErrorReporter {
 public:
  // Owns its strings, so an entry stays valid after the views passed to the report call have gone.
  struct Report {
    int32_t message;
    std::string description;
    std::vector<std::string> inserts;
  };

  // Static, so a test can compute the status it expects from the same mapping.
  static HRESULT StatusOf(int32_t message) {
    switch (message) {
      case MSG_INVALID_VALUE:
        return MakeHResult(0x80047010u);
      case MSG_NOT_CONNECTED:
        return MakeHResult(0x8004701Du);
      case MSG_OUT_OF_MEMORY:
        return MakeHResult(0x80047056u);
      case MSG_NULL_POINTER:
        return MakeHResult(0x80047058u);
      case MSG_IO_ERROR:
        return MakeHResult(0x80044214u);
      // Messages without a case share E_FAIL, among them MSG_IO_TIMEOUT and
      // MSG_ENUM_VALUE_NOT_SUPPORTED. Their statuses can't tell them apart; the message number in
      // the report can.
      default:
        return E_FAIL;
    }
  }

  // Entries stand in call order and accumulate for the object's life unless a test clears them.
  std::vector<Report> reports;

  HRESULT ReportErrorText(HRESULT hr, std::string_view text) override {
    // Free text has no message number, so 0 is stored and the text goes into description. The
    // caller's hr comes back unchanged instead of a status from StatusOf.
    reports.push_back({0, std::string(text), {}});
    return hr;
  }
  // Leaves the description empty, which makes the entry equal to one from
  // ReportErrorWithDescription with an empty text.
  HRESULT ReportError(int32_t messageId, ReportInserts inserts) override { return Record(messageId, "", inserts); }
  HRESULT ReportErrorWithDescription(int32_t messageId, std::string_view description, ReportInserts inserts) override {
    return Record(messageId, description, inserts);
  }
  HRESULT ReportIoError(std::string_view description) override { return Record(MSG_IO_ERROR, description, {}); }
  HRESULT ReportIoTimeout(std::string_view description) override { return Record(MSG_IO_TIMEOUT, description, {}); }
  HRESULT ReportModelNotSupported(std::string_view feature, std::string_view description) override {
    return Record(MSG_MODEL_NOT_SUPPORTED, description, {feature});
  }
  HRESULT ReportMethodNotSupported(std::string_view method, std::string_view description) override {
    return Record(MSG_METHOD_NOT_SUPPORTED, description, {method});
  }
  // Without a method name the insert list stays empty; kRunning is not filled in here, unlike in
  // the short ReportInvalidValue overloads.
  HRESULT ReportMethodNotSupported(std::string_view description) override {
    return Record(MSG_METHOD_NOT_SUPPORTED, description, {});
  }
  HRESULT ReportPropertyNotSupported(std::string_view property, std::string_view description) override {
    return Record(MSG_PROPERTY_NOT_SUPPORTED, description, {property});
  }
  HRESULT ReportPropertyNotSupported(std::string_view description) override {
    return Record(MSG_PROPERTY_NOT_SUPPORTED, description, {});
  }
  // The inserts of an invalid value are ordered value, method, parameter, although the value comes
  // third among the arguments. The overloads for the other value types keep that order.
  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, bool value,
                             std::string_view description) override {
    return Record(MSG_INVALID_VALUE, description, {value ? "True" : "False", method, parameter});
  }
  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, int32_t value, std::string_view,
                             std::string_view description) override {
    // The unnamed format argument is ignored, so the insert is the plain decimal number: 5 gives
    // "5" whatever format was passed.
    return Record(MSG_INVALID_VALUE, description, {std::to_string(value), method, parameter});
  }
  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, double value, std::string_view,
                             std::string_view description) override {
    // std::to_string writes six decimals: 0.5 is recorded as "0.500000" and 0.0000001 as
    // "0.000000". Expected inserts must be written in that form.
    return Record(MSG_INVALID_VALUE, description, {std::to_string(value), method, parameter});
  }
  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, std::string_view value,
                             std::string_view description) override {
    return Record(MSG_INVALID_VALUE, description, {value, method, parameter});
  }
  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, const OLECHAR*,
                             std::string_view description) override {
    // The wide string is neither read nor converted, so a null pointer is fine and the value
    // insert is empty for any input.
    return Record(MSG_INVALID_VALUE, description, {"", method, parameter});
  }
  HRESULT ReportInvalidValue(std::string_view parameter, bool value, std::string_view description) override {
    // The overloads without a method put kRunning in its place and forward to the longer one for
    // the same value type. An int32_t 5 for "Range" thus records "5", "RunningMethod", "Range".
    return ReportInvalidValue(kRunning, parameter, value, description);
  }
  HRESULT ReportInvalidValue(std::string_view parameter, int32_t value, std::string_view format,
                             std::string_view description) override {
    return ReportInvalidValue(kRunning, parameter, value, format, description);
  }
  HRESULT ReportInvalidValue(std::string_view parameter, double value, std::string_view format,
                             std::string_view description) override {
    return ReportInvalidValue(kRunning, parameter, value, format, description);
  }
  HRESULT ReportInvalidValue(std::string_view parameter, std::string_view value,
                             std::string_view description) override {
    return ReportInvalidValue(kRunning, parameter, value, description);
  }
  HRESULT ReportInvalidValue(std::string_view parameter, const OLECHAR* value, std::string_view description) override {
    return ReportInvalidValue(kRunning, parameter, value, description);
  }
  HRESULT ReportOptionNameUnknown(std::string_view name, std::string_view description) override {
    return Record(MSG_OPTION_NAME_UNKNOWN, description, {name});
  }
  HRESULT ReportOptionValueUnknown(std::string_view value, std::string_view description) override {
    return Record(MSG_OPTION_VALUE_UNKNOWN, description, {value});
  }
  HRESULT ReportSelectorLevelsInvalid(std::string_view name, std::string_view description) override {
    return Record(MSG_SELECTOR_LEVELS_INVALID, description, {name});
  }
  HRESULT ReportSelectorRangeInvalid(std::string_view range, std::string_view name,
                                     std::string_view description) override {
    // The range goes before the name, so the name is the second insert here but the first in
    // ReportSelectorLevelsInvalid.
    return Record(MSG_SELECTOR_RANGE_INVALID, description, {range, name});
  }
  HRESULT ReportNullPointer(std::string_view parameter, std::string_view description) override {
    // There is no value to show, so the method comes first and the parameter second.
    return Record(MSG_NULL_POINTER, description, {kRunning, parameter});
  }
  HRESULT ReportNullPointer(std::string_view method, std::string_view parameter,
                            std::string_view description) override {
    return Record(MSG_NULL_POINTER, description, {method, parameter});
  }
  HRESULT ReportEnumValueNotSupported(std::string_view value, std::string_view parameter,
                                      std::string_view description) override {
    // The method is the last insert here, after the parameter, whereas ReportInvalidValue puts it
    // before the parameter.
    return Record(MSG_ENUM_VALUE_NOT_SUPPORTED, description, {value, parameter, kRunning});
  }
  HRESULT ReportEnumValueNotSupported(std::string_view value, std::string_view parameter, std::string_view method,
                                      std::string_view description) override {
    return Record(MSG_ENUM_VALUE_NOT_SUPPORTED, description, {value, parameter, method});
  }
  HRESULT FormatMessageText(int32_t, ReportInserts, std::string* text) override {
    // Succeeds with an empty text for any message, so callers get no wording to compare.
    text->clear();
    return S_OK;
  }
  // Only maps the number to its status; nothing is added to reports, so a test can't see this call
  // there.
  HRESULT SetErrorInfoForMessage(int32_t messageId, std::string_view) override { return StatusOf(messageId); }

 private:
  // Stands for the method name wherever a caller gives none and the message has an insert for it.
  static constexpr std::string_view kRunning = "RunningMethod";

  HRESULT Record(int32_t message, std::string_view description, ReportInserts inserts) {
    Report report{message, std::string(description), {}};
    // Each insert is copied because its view may point into a temporary, such as a std::to_string
    // result, that ends with the reporting call.
    for (std::string_view insert : inserts) report.inserts.emplace_back(insert);
    reports.push_back(std::move(report));
    return StatusOf(message);
  }
};
