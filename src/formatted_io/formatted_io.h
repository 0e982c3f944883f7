// The formatted I/O engine: VISA-style printf and scanf over an IIoBuffer, and the command string writer.
//
// Arguments travel as a typed list (format_arg.h) in format order. Within one specifier the print side
// takes one int32_t per "*" (width, precision), then the value; the scan side one int32_t* per "#" (a
// width or buffer size, which receives the count read), then the target (none when suppressed by "*").
//
//   std::string command;
//   CFormattedIo::FormatString(&command, enums, "MEAS:VOLT:DC? %0.15lg,%0.15lg", {range, resolution});
//   CFormattedIo::FormatString(&command, enums, "FUNC %{QuvelleFunctionEnum}s", {function});  // int32_t
//   CFormattedIo::FormatString(&command, enums, "ZERO:AUTO %{VARIANT_BOOL}s", {autoZero});     // int16_t
//
//   double reading = 0;
//   const FormatArg targets[] = {&reading};
//   FormatArgs args(targets);
//   CFormattedIo::ScanV(buffer, enums, "%lf", args);
//   // likewise "%{QuvelleFunctionEnum}[^\n]" {int32_t*}, "%d,%$Ct" {int32_t*, std::string*},
//   // "%#$Cs" {int32_t* size, std::string*}, "%$Bs" {BSTR*}, "%{VARIANT_BOOL}s" {int16_t*}
//
// A query prints and then scans with the same FormatArgs, so the read targets follow the write values.
// Statuses: a format or reply that does not match gives E_UNEXPECTED, a missing, null or mismatched
// argument E_INVALIDARG; these carry no error object. Binary blocks and raw binary: binary_conversions.h;
// arrays and lists: array_conversions.h.
//
//   const double values[] = {1, 2, 3};
//   CFormattedIo::FormatString(&command, enums, "DATA %*Zb", {3, values});  // "#224" and 24 bytes
//   std::vector<double> readings(50000);
//   int32_t count = 50000;
//   // up to 50000 numbers separated by commas; count receives how many were read
//   CFormattedIo::ScanV(buffer, enums, "%,#lf", args);  // {&count, readings.data()}
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "comrt/types.h"
#include "formatted_io/format_arg.h"
#include "formatted_io/io_buffer.h"
#include "formatted_io/parsed_format.h"

class IEnumFormatter;

class CFormattedIo {
 public:
  // An IIoBuffer that appends everything written to a string and reads nothing. Flush does nothing, no
  // terminator is added, and binary data keep the machine's byte order (GetSwapBytes answers false).
  class CCStringWriter final : public CUnsupportedIoBuffer {
   public:
    explicit CCStringWriter(std::string* out) : m_pString(out) {}

    HRESULT WriteChar(char ch, bool flush) override { return Write(&ch, 1, nullptr, flush); }
    HRESULT Write(BSTR text, LONG* pActual, bool flush) override;
    HRESULT Write(SAFEARRAY* psa, LONG count, LONG* pActual, bool flush) override;
    HRESULT Write(const char* text, LONG* pActual, bool flush) override;
    HRESULT Write(const char* pBuf, LONG count, LONG* pActual, bool flush) override;
    HRESULT Flush(bool) override { return S_OK; }

   private:
    std::string* m_pString;
  };

  // Formats a command and appends it to *out (callers pass an empty string). An empty format leaves out
  // as it is; on failure the text formatted before the failing conversion stays in *out.
  static HRESULT FormatString(std::string* out, IEnumFormatter* enums, std::string_view format,
                              std::initializer_list<FormatArg> args = {});
  static HRESULT FormatStringV(std::string* out, IEnumFormatter* enums, std::string_view format, FormatArgs& args);
  static HRESULT FormatStringV(std::string* out, IEnumFormatter* enums, const CParsedFormat& format,
                               FormatArgs& args);

  // Appends one number printed with a caller's format in the C library's printf dialect (the error
  // reporter's value formats, format_tokenizer.h): literal text around exactly one conversion of the
  // value's kind (an integer letter for int32_t, a real letter for double), widths and precisions written
  // in the format up to 99, "#" not on d i u. Any other format gives E_INVALIDARG and appends nothing.
  static HRESULT FormatNumberText(std::string* out, std::string_view format, int32_t value);
  static HRESULT FormatNumberText(std::string* out, std::string_view format, double value);

  // Scans a reply that was read whole (without its read terminator) as ScanV scans it from the instrument.
  static HRESULT ScanString(std::string_view reply, IEnumFormatter* enums, std::string_view format,
                            std::initializer_list<FormatArg> args);

  // The print loop: writes the format's text into the buffer (no final flush; a line feed of literal
  // text flushes up to it). Stops at the first failing conversion.
  static HRESULT PrintV(IIoBuffer* buffer, IEnumFormatter* enums, std::string_view format, FormatArgs& args);
  // The same from a format tokenized once (its side must be the call's).
  static HRESULT PrintV(IIoBuffer* buffer, IEnumFormatter* enums, const CParsedFormat& format, FormatArgs& args);

  // The scan loop: runs the conversions while the response continues. MoreDataStatus when the response
  // still has bytes after the last conversion, S_OK when it ended (later conversions are then not run and
  // their targets not touched), or the first failure. An empty format reads nothing (S_OK).
  static HRESULT ScanV(IIoBuffer* buffer, IEnumFormatter* enums, std::string_view format, FormatArgs& args);
  static HRESULT ScanV(IIoBuffer* buffer, IEnumFormatter* enums, const CParsedFormat& format, FormatArgs& args);
};
