#include "dmm/quvelle_error_reporter.h"

#include <cstdio>
#include <optional>
#include <string>

#include "comrt/bstr.h"
#include "comrt/exception.h"
#include "base/c_locale.h"
#include "resources/message_table.h"

namespace {

constexpr const OLECHAR* kHelpFile = u"Quvelle.chm";

// A caller's printf format for one number: literal text around exactly one conversion of the value's
// kind, in the platform's dialect ("l" and "I32" on integers mean 32 bits, "l" and "L" on reals mean
// double). The conversion is rebuilt without its size letters, so glibc gets exactly the type passed.
struct NumberFormat {
  std::string prefix;
  std::string conversion;  // "%" flags width precision letter
  std::string suffix;
  char letter = 0;
};

enum class NumberKind { Integer, Real };

bool TakeDigits(std::string_view format, size_t* i, std::string* out) {
  constexpr size_t kMaxDigits = 2;  // widths and precisions up to 99
  const size_t start = *i;
  while (*i < format.size() && format[*i] >= '0' && format[*i] <= '9') out->push_back(format[(*i)++]);
  return *i - start <= kMaxDigits;
}

// Skips the size letters the platform allows for the kind.
void SkipSize(std::string_view format, size_t* i, NumberKind kind) {
  static constexpr std::string_view kIntegerSizes[] = {"I32", "l"};
  static constexpr std::string_view kRealSizes[] = {"l", "L"};
  const std::string_view rest = format.substr(*i);
  for (std::string_view size : kind == NumberKind::Integer ? kIntegerSizes : kRealSizes) {
    if (rest.starts_with(size)) {
      *i += size.size();
      return;
    }
  }
}

// Null when the format is not a single conversion of that kind.
std::optional<NumberFormat> ParseNumberFormat(std::string_view format, NumberKind kind) {
  const std::string_view letters = kind == NumberKind::Integer ? "diuoxX" : "fFeEgGaA";
  NumberFormat parsed;
  for (size_t i = 0; i < format.size();) {
    std::string& literal = parsed.letter ? parsed.suffix : parsed.prefix;
    if (format[i] != '%') {
      literal.push_back(format[i++]);
      continue;
    }
    if (format.substr(i, 2) == "%%") {
      literal.push_back('%');
      i += 2;
      continue;
    }
    if (parsed.letter) return std::nullopt;  // a second conversion
    std::string& conversion = parsed.conversion;
    conversion.push_back(format[i++]);
    bool alternateForm = false;
    while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) {
      alternateForm |= format[i] == '#';
      conversion.push_back(format[i++]);
    }
    if (!TakeDigits(format, &i, &conversion)) return std::nullopt;
    if (i < format.size() && format[i] == '.') {
      conversion.push_back(format[i++]);
      if (!TakeDigits(format, &i, &conversion)) return std::nullopt;
    }
    SkipSize(format, &i, kind);
    if (i == format.size() || letters.find(format[i]) == std::string_view::npos) return std::nullopt;
    if (alternateForm && std::string_view("diu").find(format[i]) != std::string_view::npos) return std::nullopt;
    parsed.letter = format[i];
    conversion.push_back(format[i++]);
  }
  if (!parsed.letter) return std::nullopt;
  return parsed;
}

// Numbers are printed in the "C" locale whatever the host program chose.
template <class Value>
std::string Print(const std::string& conversion, Value value) {
  const CCLocaleScope cLocale;
  const int size = std::snprintf(nullptr, 0, conversion.c_str(), value);
  if (size < 0) AtlThrow(E_UNEXPECTED);
  std::string text(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), conversion.c_str(), value);
  text.pop_back();
  return text;
}

// A format that does not fit the value falls back to "%d" or "%.15g".
std::string NumberText(int32_t value, std::string_view format) {
  const NumberFormat parsed =
      ParseNumberFormat(format, NumberKind::Integer).value_or(NumberFormat{{}, "%d", {}, 'd'});
  const bool isSigned = parsed.letter == 'd' || parsed.letter == 'i';
  return parsed.prefix +
         (isSigned ? Print(parsed.conversion, value) : Print(parsed.conversion, static_cast<uint32_t>(value))) +
         parsed.suffix;
}

std::string NumberText(double value, std::string_view format) {
  const NumberFormat parsed =
      ParseNumberFormat(format, NumberKind::Real).value_or(NumberFormat{{}, "%.15g", {}, 'g'});
  return parsed.prefix + Print(parsed.conversion, value) + parsed.suffix;
}

}  // namespace

template <class Report>
HRESULT CQuvelleErrorReporter::InRunningMethod(Report&& report) {
  return CallAtBoundary([&] { return report(GetCurrentMethodName()); });
}

HRESULT CQuvelleErrorReporter::ReportModelNotSupported(std::string_view feature, std::string_view description) {
  return ReportErrorWithDescription(MSG_MODEL_NOT_SUPPORTED, description, {feature});
}

HRESULT CQuvelleErrorReporter::ReportMethodNotSupported(std::string_view method, std::string_view description) {
  return ReportErrorWithDescription(MSG_METHOD_NOT_SUPPORTED, description, {method});
}

HRESULT CQuvelleErrorReporter::ReportMethodNotSupported(std::string_view description) {
  return InRunningMethod([&](std::string_view method) { return ReportMethodNotSupported(method, description); });
}

HRESULT CQuvelleErrorReporter::ReportPropertyNotSupported(std::string_view property, std::string_view description) {
  return ReportErrorWithDescription(MSG_PROPERTY_NOT_SUPPORTED, description, {property});
}

HRESULT CQuvelleErrorReporter::ReportPropertyNotSupported(std::string_view description) {
  return InRunningMethod([&](std::string_view method) { return ReportPropertyNotSupported(method, description); });
}

HRESULT CQuvelleErrorReporter::ReportInvalidValue(std::string_view method, std::string_view parameter,
                                                  std::string_view value, std::string_view description) {
  return ReportErrorWithDescription(MSG_INVALID_VALUE, description, {value, method, parameter});
}

HRESULT CQuvelleErrorReporter::ReportInvalidValue(std::string_view method, std::string_view parameter, bool value,
                                                  std::string_view description) {
  return ReportInvalidValue(method, parameter, std::string_view(value ? "True" : "False"), description);
}

HRESULT CQuvelleErrorReporter::ReportInvalidValue(std::string_view method, std::string_view parameter,
                                                  int32_t value, std::string_view format,
                                                  std::string_view description) {
  return CallAtBoundary([&] {
    return ReportInvalidValue(method, parameter, std::string_view(NumberText(value, format)), description);
  });
}

HRESULT CQuvelleErrorReporter::ReportInvalidValue(std::string_view method, std::string_view parameter,
                                                  double value, std::string_view format,
                                                  std::string_view description) {
  return CallAtBoundary([&] {
    return ReportInvalidValue(method, parameter, std::string_view(NumberText(value, format)), description);
  });
}

HRESULT CQuvelleErrorReporter::ReportInvalidValue(std::string_view method, std::string_view parameter,
                                                  const OLECHAR* value, std::string_view description) {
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
  return ReportErrorWithDescription(MSG_SELECTOR_RANGE_INVALID, description, {range, name});
}

HRESULT CQuvelleErrorReporter::ReportNullPointer(std::string_view parameter, std::string_view description) {
  return InRunningMethod([&](std::string_view method) { return ReportNullPointer(method, parameter, description); });
}

HRESULT CQuvelleErrorReporter::ReportNullPointer(std::string_view method, std::string_view parameter,
                                                 std::string_view description) {
  return ReportErrorWithDescription(MSG_NULL_POINTER, description, {method, parameter});
}

HRESULT CQuvelleErrorReporter::ReportEnumValueNotSupported(std::string_view value, std::string_view parameter,
                                                           std::string_view description) {
  return InRunningMethod([&](std::string_view method) {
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
    InstallErrorObject(CurrentCallContext().m_iid, text, message ? message->helpContext : 0, kHelpFile);
    return status == S_OK ? DISP_E_EXCEPTION : status;
  });
}
