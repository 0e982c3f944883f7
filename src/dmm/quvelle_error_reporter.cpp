/*
 * Turns each kind of driver error into a message number, a caller's description and an ordered
 * list of text inserts, which go to ReportErrorWithDescription. Numbers, booleans and wide strings
 * are first made into text, and the forms without a method argument take the running method's name
 * from the call context before calling their fuller overload. SetErrorInfoForMessage works at the
 * other end: it looks a message number up in the message table, installs the COM error object and
 * gives the status to return.
 */
#include "dmm/quvelle_error_reporter.h"

#include <string>

#include "comrt/bstr.h"
#include "comrt/exception.h"
#include "formatted_io/formatted_io.h"
#include "resources/message_table.h"

namespace {

constexpr const OLECHAR* kHelpFile = u"Quvelle.chm";

// Overload resolution on the value's type picks the fallback, so the conversion matches the
// argument. Fifteen significant digits keep 0.1 as "0.1", where seventeen would print
// 0.10000000000000001.
constexpr std::string_view DefaultFormat(int32_t) { return "%d"; }
constexpr std::string_view DefaultFormat(double) { return "%.15g"; }

// The caller's format when it is one conversion of the value's type, else the default.
template <class Value>
std::string NumberText(Value value, std::string_view format) {
  std::string text;
  if (SUCCEEDED(CFormattedIo::FormatNumberText(&text, format, value))) return text;
  const HRESULT hr = CFormattedIo::FormatNumberText(&text, DefaultFormat(value), value);
  // Only a failure of the default format gets this far. It leaves as an exception, so callers run
  // NumberText inside CallAtBoundary.
  if (FAILED(hr)) AtlThrow(hr);
  return text;
}

}  // namespace

// The template is defined here and not in the header, which suffices while only this file's
// members call it.
template <class Report>
HRESULT CQuvelleErrorReporter::InRunningMethod(Report&& report) {
  // The name is fetched inside the boundary too, so a failure to find a running method becomes an
  // HRESULT just as one in report does.
  return CallAtBoundary([&] { return report(GetCurrentMethodName()); });
}

HRESULT CQuvelleErrorReporter::ReportModelNotSupported(std::string_view feature, std::string_view description) {
  return ReportErrorWithDescription(MSG_MODEL_NOT_SUPPORTED, description, {feature});
}

HRESULT CQuvelleErrorReporter::ReportMethodNotSupported(std::string_view method, std::string_view description) {
  return ReportErrorWithDescription(MSG_METHOD_NOT_SUPPORTED, description, {method});
}

HRESULT CQuvelleErrorReporter::ReportMethodNotSupported(std::string_view description) {
  // Two arguments select the overload that takes a method name, so this does not call itself.
  return InRunningMethod([&](std::string_view method) { return ReportMethodNotSupported(method, description); });
}

HRESULT CQuvelleErrorReporter::ReportPropertyNotSupported(std::string_view property, std::string_view description) {
  return ReportErrorWithDescription(MSG_PROPERTY_NOT_SUPPORTED, description, {property});
}

HRESULT CQuvelleErrorReporter::ReportPropertyNotSupported(std::string_view description) {
  // The running method's name serves as the property name here.
  return InRunningMethod([&](std::string_view method) { return ReportPropertyNotSupported(method, description); });
}

HRESULT CQuvelleErrorReporter::ReportInvalidValue(std::string_view method, std::string_view parameter,
                                                  std::string_view value, std::string_view description) {
  // The inserts go value first, then method and parameter, unlike the argument order: method
  // "Configure", parameter "Range" and value "5" become {"5", "Configure", "Range"}.
  return ReportErrorWithDescription(MSG_INVALID_VALUE, description, {value, method, parameter});
}

HRESULT CQuvelleErrorReporter::ReportInvalidValue(std::string_view method, std::string_view parameter, bool value,
                                                  std::string_view description) {
  // The explicit string_view selects the text overload. The conditional yields a const char*, for
  // which conversion to bool ranks ahead of conversion to string_view.
  return ReportInvalidValue(method, parameter, std::string_view(value ? "True" : "False"), description);
}

HRESULT CQuvelleErrorReporter::ReportInvalidValue(std::string_view method, std::string_view parameter,
                                                  int32_t value, std::string_view format,
                                                  std::string_view description) {
  // NumberText can throw, hence the boundary. Its temporary string lives until the inner call
  // returns, so the view of it stays valid throughout.
  return CallAtBoundary([&] {
    return ReportInvalidValue(method, parameter, std::string_view(NumberText(value, format)), description);
  });
}

HRESULT CQuvelleErrorReporter::ReportInvalidValue(std::string_view method, std::string_view parameter,
                                                  double value, std::string_view format,
                                                  std::string_view description) {
  // With "%.3f" the value 0.25 is reported as "0.250"; with a format that FormatNumberText refuses
  // it becomes "0.25" through the default.
  return CallAtBoundary([&] {
    return ReportInvalidValue(method, parameter, std::string_view(NumberText(value, format)), description);
  });
}

HRESULT CQuvelleErrorReporter::ReportInvalidValue(std::string_view method, std::string_view parameter,
                                                  const OLECHAR* value, std::string_view description) {
  // The conversion to narrow text runs inside the boundary, and its result outlives the call that
  // views it.
  return CallAtBoundary(
      [&] { return ReportInvalidValue(method, parameter, std::string_view(ToAnsi(value)), description); });
}

HRESULT CQuvelleErrorReporter::ReportInvalidValue(std::string_view parameter, bool value,
                                                  std::string_view description) {
  return InRunningMethod(
      [&](std::string_view method) { return ReportInvalidValue(method, parameter, value, description); });
}

HRESULT CQuvelleErrorReporter::ReportInvalidValue(std::string_view parameter, int32_t value, std::string_view format,
                                                  std::string_view description) {
  // The format is passed on untouched, as the fuller form does the conversion. That form's text
  // overload also takes four arguments; the number in second place tells the two apart.
  return InRunningMethod(
      [&](std::string_view method) { return ReportInvalidValue(method, parameter, value, format, description); });
}

HRESULT CQuvelleErrorReporter::ReportInvalidValue(std::string_view parameter, double value, std::string_view format,
                                                  std::string_view description) {
  return InRunningMethod(
      [&](std::string_view method) { return ReportInvalidValue(method, parameter, value, format, description); });
}

HRESULT CQuvelleErrorReporter::ReportInvalidValue(std::string_view parameter, std::string_view value,
                                                  std::string_view description) {
  return InRunningMethod(
      [&](std::string_view method) { return ReportInvalidValue(method, parameter, value, description); });
}

HRESULT CQuvelleErrorReporter::ReportInvalidValue(std::string_view parameter, const OLECHAR* value,
                                                  std::string_view description) {
  return InRunningMethod(
      [&](std::string_view method) { return ReportInvalidValue(method, parameter, value, description); });
}

HRESULT CQuvelleErrorReporter::ReportOptionNameUnknown(std::string_view name, std::string_view description) {
  return ReportErrorWithDescription(MSG_OPTION_NAME_UNKNOWN, description, {name});
}

HRESULT CQuvelleErrorReporter::ReportOptionValueUnknown(std::string_view value, std::string_view description) {
  return ReportErrorWithDescription(MSG_OPTION_VALUE_UNKNOWN, description, {value});
}

HRESULT CQuvelleErrorReporter::ReportSelectorLevelsInvalid(std::string_view name, std::string_view description) {
  return ReportErrorWithDescription(MSG_SELECTOR_LEVELS_INVALID, description, {name});
}

HRESULT CQuvelleErrorReporter::ReportSelectorRangeInvalid(std::string_view range, std::string_view name,
                                                          std::string_view description) {
  // The range comes before the selector's name in the inserts, in step with the parameters.
  return ReportErrorWithDescription(MSG_SELECTOR_RANGE_INVALID, description, {range, name});
}

HRESULT CQuvelleErrorReporter::ReportNullPointer(std::string_view parameter, std::string_view description) {
  // The method goes in front for the three-argument form. Both forms take only string views, so
  // the argument count alone separates them.
  return InRunningMethod([&](std::string_view method) { return ReportNullPointer(method, parameter, description); });
}

HRESULT CQuvelleErrorReporter::ReportNullPointer(std::string_view method, std::string_view parameter,
                                                 std::string_view description) {
  return ReportErrorWithDescription(MSG_NULL_POINTER, description, {method, parameter});
}

HRESULT CQuvelleErrorReporter::ReportEnumValueNotSupported(std::string_view value, std::string_view parameter,
                                                           std::string_view description) {
  return InRunningMethod([&](std::string_view method) {
    // Here the method comes third, after value and parameter, whereas ReportInvalidValue takes it
    // first. All are string views, so the compiler does not notice a swapped pair.
    return ReportEnumValueNotSupported(value, parameter, method, description);
  });
}

HRESULT CQuvelleErrorReporter::ReportEnumValueNotSupported(std::string_view value, std::string_view parameter,
                                                           std::string_view method, std::string_view description) {
  return ReportErrorWithDescription(MSG_ENUM_VALUE_NOT_SUPPORTED, description, {value, parameter, method});
}

HRESULT CQuvelleErrorReporter::SetErrorInfoForMessage(int32_t messageId, std::string_view text) {
  return CallAtBoundary([&] {
    const MessageTableEntry* message = FindMessage(messageId);
    const HRESULT status = message ? message->status : E_UNEXPECTED;
    // The error object is installed for an unknown message number as well, with the caller's text
    // and help context 0. The interface comes from the current call context, so this belongs
    // inside the running method's call.
    InstallErrorObject(CurrentCallContext().m_iid, text, message ? message->helpContext : 0, kHelpFile);
    // A table status of S_OK would tell the COM caller that the call succeeded despite the error
    // object, so it is replaced. Other statuses pass through unchanged.
    return status == S_OK ? DISP_E_EXCEPTION : status;
  });
}
