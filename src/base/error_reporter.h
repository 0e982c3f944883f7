// The error reporter: raises a message of the message table as the thread's error object and gives back
// the status code the failing method returns. Inserts are a counted list of texts ("%1" to "%3"); an
// insert that is not given reads as "".
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "comrt/types.h"
#include "base/message_ids.h"

using ReportInserts = std::initializer_list<std::string_view>;

class IErrorReporter {
 public:
  virtual HRESULT ReportErrorText(HRESULT hr, std::string_view text) = 0;
  virtual HRESULT ReportError(int32_t messageId, ReportInserts inserts) = 0;
  virtual HRESULT ReportErrorWithDescription(int32_t messageId, std::string_view description,
                                             ReportInserts inserts) = 0;

  // %1 is the description of the thread's current error object (taken, so cleared).
  virtual HRESULT ReportIoError(std::string_view description) = 0;
  virtual HRESULT ReportIoTimeout(std::string_view description) = 0;
  virtual HRESULT ReportModelNotSupported(std::string_view feature, std::string_view description) = 0;
  virtual HRESULT ReportMethodNotSupported(std::string_view method, std::string_view description) = 0;
  virtual HRESULT ReportMethodNotSupported(std::string_view description) = 0;  // the running method
  virtual HRESULT ReportPropertyNotSupported(std::string_view property, std::string_view description) = 0;
  virtual HRESULT ReportPropertyNotSupported(std::string_view description) = 0;  // the running method

  // Message 8. The value forms turn the value into text first: "True"/"False", or the caller's printf
  // format ("%d", "%.15g") applied to the number.
  virtual HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, bool value,
                                     std::string_view description) = 0;
  virtual HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, int32_t value,
                                     std::string_view format, std::string_view description) = 0;
  virtual HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, double value,
                                     std::string_view format, std::string_view description) = 0;
  virtual HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, std::string_view value,
                                     std::string_view description) = 0;
  virtual HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, const OLECHAR* value,
                                     std::string_view description) = 0;
  // The same, naming the running method.
  virtual HRESULT ReportInvalidValue(std::string_view parameter, bool value, std::string_view description) = 0;
  virtual HRESULT ReportInvalidValue(std::string_view parameter, int32_t value, std::string_view format,
                                     std::string_view description) = 0;
  virtual HRESULT ReportInvalidValue(std::string_view parameter, double value, std::string_view format,
                                     std::string_view description) = 0;
  virtual HRESULT ReportInvalidValue(std::string_view parameter, std::string_view value,
                                     std::string_view description) = 0;
  virtual HRESULT ReportInvalidValue(std::string_view parameter, const OLECHAR* value,
                                     std::string_view description) = 0;
  // A text literal is a text, never a bool.
  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, const char* value,
                             std::string_view description) {
    return ReportInvalidValue(method, parameter, std::string_view(value), description);
  }
  HRESULT ReportInvalidValue(std::string_view parameter, const char* value, std::string_view description) {
    return ReportInvalidValue(parameter, std::string_view(value), description);
  }
  // Any other pointer would silently become a bool.
  template <class T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char> && !std::is_same_v<std::remove_cv_t<T>, OLECHAR>)
  HRESULT ReportInvalidValue(std::string_view, std::string_view, T*, std::string_view) = delete;
  template <class T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char> && !std::is_same_v<std::remove_cv_t<T>, OLECHAR>)
  HRESULT ReportInvalidValue(std::string_view, T*, std::string_view) = delete;

  virtual HRESULT ReportOptionNameUnknown(std::string_view name, std::string_view description) = 0;
  virtual HRESULT ReportOptionValueUnknown(std::string_view value, std::string_view description) = 0;
  virtual HRESULT ReportSelectorLevelsInvalid(std::string_view name, std::string_view description) = 0;
  virtual HRESULT ReportSelectorRangeInvalid(std::string_view range, std::string_view name,
                                             std::string_view description) = 0;
  virtual HRESULT ReportNullPointer(std::string_view parameter, std::string_view description) = 0;
  virtual HRESULT ReportNullPointer(std::string_view method, std::string_view parameter,
                                    std::string_view description) = 0;
  virtual HRESULT ReportEnumValueNotSupported(std::string_view value, std::string_view parameter,
                                              std::string_view description) = 0;
  virtual HRESULT ReportEnumValueNotSupported(std::string_view value, std::string_view parameter,
                                              std::string_view method, std::string_view description) = 0;

  // The messages raised with only a description, one operation each (named in base/messages.def).
#define MESSAGE(id, number, status, helpContext, text, cStatus, cName, cText, ...) \
  __VA_OPT__(HRESULT __VA_ARGS__(std::string_view description) {                   \
    return ReportErrorWithDescription(id, description, {});                        \
  })
#include "base/messages.def"

  // The message text with its inserts, trimmed; on an unknown number the internal-error text becomes the
  // error object and DISP_E_EXCEPTION is returned.
  virtual HRESULT FormatMessageText(int32_t messageId, ReportInserts inserts, std::string* text) = 0;
  // Installs the error object for the message's status and help; returns the status.
  virtual HRESULT SetErrorInfoForMessage(int32_t messageId, std::string_view text) = 0;

 protected:
  ~IErrorReporter() = default;
};
