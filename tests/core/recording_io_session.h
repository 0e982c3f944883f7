// A session that records the operations the node's forwards reach, with their arguments as text, and
// answers each with a scripted status (a failure per operation name, else `status`). Pointers are shown by
// the names given to them in `names` ("?" for others, "null"); printed formats show the text they print.
// It reaches no meter: the reads fill their targets with the scripted values below.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "comrt/variant.h"
#include "formatted_io/formatted_io.h"
#include "scripted_io_session.h"

// The overrides here replace the scripted meter's behaviour for the operations they cover: each
// logs its call through Record, and those with a status return what the script says.
class RecordingIoSession final : public ScriptedIoSession {
 public:
  static constexpr HRESULT kStatus = 0x00040123;  // a success other than S_OK, so a forward must pass it on

  // Mutable because GetReadTerminator is const and still logs its call.
  mutable std::vector<std::string> calls;
  // The key is the bare name, so one entry fails every recorded overload of that operation, both
  // forms of WriteBytes for example.
  std::map<std::string, HRESULT> failures;  // by operation name
  std::map<const void*, std::string> names;
  HRESULT status = kStatus;
  // What ReadStatusByte, ReadString and ReadNumber put in their targets when the scripted status
  // is a success.
  SHORT statusByte = 0;
  std::string reply = "1";
  double number = 0;

// The parameter list comes in its own parentheses so that its commas stay within one macro
// argument. __VA_OPT__ adds the comma after the name only when arguments follow, so Clear becomes
// Record("Clear").
#define RECORDED(name, parameters, ...) \
  HRESULT name parameters override { return Record(#name __VA_OPT__(, ) __VA_ARGS__); }
  // These forwards only log and answer. They write no out parameter, so after GetTimeout the
  // caller's variable is unchanged even though the status is a success.
  RECORDED(Clear, ())
  RECORDED(SetTimeout, (LONG ms), ms)
  RECORDED(GetTimeout, (LONG * ms), ms)
  RECORDED(SetReadTerminator, (std::string_view terminator), terminator)
  RECORDED(SetBufferSize, (LONG which, LONG size), which, size)
  RECORDED(Flush, (bool sendEnd, LONG timeout), sendEnd, timeout)
  RECORDED(ClearReadBuffer, (LONG timeout), timeout)
  RECORDED(QueryNumber, (std::string_view command, NumberPointer value, bool flushToEnd, LONG timeout), command, value,
           flushToEnd, timeout)
  RECORDED(WriteBytes, (SAFEARRAY * data, LONG count, LONG* written, bool flush, LONG timeout), data, count, written,
           flush, timeout)
  RECORDED(WriteBytes, (const BYTE* data, LONG count, LONG* written, bool flush, LONG timeout), data, count, written,
           flush, timeout)
  RECORDED(WriteBytesNoPoll, (SAFEARRAY * data, LONG count, LONG* written, bool flush, LONG timeout), data, count,
           written, flush, timeout)
  RECORDED(WriteBytesNoPoll, (const BYTE* data, LONG count, LONG* written, bool flush, LONG timeout), data, count,
           written, flush, timeout)
  RECORDED(WriteString, (std::string_view text, bool flush, LONG timeout), text, flush, timeout)
  RECORDED(WriteStringNoPoll, (std::string_view text, bool flush, LONG timeout), text, flush, timeout)
  RECORDED(WriteNumber, (NumberValue value, bool flush, LONG timeout), value, flush, timeout)
  RECORDED(WriteList, (SAFEARRAY * values, std::string_view separator, bool flush, LONG timeout), values, separator,
           flush, timeout)
  RECORDED(WriteList, (ConstNumberPointer values, LONG count, std::string_view separator, bool flush, LONG timeout),
           values, count, separator, flush, timeout)
  RECORDED(ReadBytes, (SAFEARRAY * *data, LONG count, bool flushToEnd, LONG timeout), data, count, flushToEnd, timeout)
  RECORDED(ReadBytes, (BYTE * data, LONG count, LONG* read, bool flushToEnd, LONG timeout), data, count, read,
           flushToEnd, timeout)
  RECORDED(ReadString, (BSTR * result, LONG timeout), result, timeout)
  RECORDED(ReadList, (CComBSTR * values, LONG maxCount, LONG* count, std::string_view separators, LONG timeout), values,
           maxCount, count, separators, timeout)
  RECORDED(ReadList, (NumberPointer values, LONG maxCount, LONG* count, std::string_view separators, LONG timeout),
           values, maxCount, count, separators, timeout)
  RECORDED(WriteIEEEBlock, (std::string_view command, SAFEARRAY * data, bool flush, LONG timeout), command, data, flush,
           timeout)
  RECORDED(WriteIEEEBlock, (std::string_view command, ConstNumberPointer data, LONG count, bool flush, LONG timeout),
           command, data, count, flush, timeout)
  RECORDED(ReadIEEEBlock, (SAFEARRAY * *result, LONG eType, bool seekToBlock, bool flushToEnd, LONG timeout), result,
           eType, seekToBlock, flushToEnd, timeout)
  RECORDED(ReadIEEEBlock,
           (NumberPointer values, LONG maxCount, LONG* count, bool seekToBlock, bool flushToEnd, LONG timeout), values,
           maxCount, count, seekToBlock, flushToEnd, timeout)
#undef RECORDED

  // The reads that fill a target of the node's own.
  HRESULT ReadStatusByte(SHORT* value) override { return Filled(Record("ReadStatusByte", value), value, statusByte); }
  HRESULT ReadString(std::string* result, LONG timeout) override {
    return Filled(Record("ReadString", result, timeout), result, reply);
  }
  HRESULT ReadNumber(NumberPointer value, bool flushToEnd, LONG timeout) override {
    // The call is logged for whichever pointer type the variant holds, but only a double target is
    // filled; other types keep their old value.
    const HRESULT hr = Record("ReadNumber", value, flushToEnd, timeout);
    if (double** target = std::get_if<double*>(&value)) return Filled(hr, *target, number);
    return hr;
  }
  HRESULT ReadList(SAFEARRAY** result, LONG eType, std::string_view separators, LONG timeout) override {
    const HRESULT hr = Record("ReadList", result, eType, separators, timeout);
    // The array is created only after the checks, so a scripted failure or a null target leaves
    // none without an owner. It has two VT_R8 elements from index 0, whatever eType asks for, and
    // the caller must destroy it.
    if (SUCCEEDED(hr) && result) *result = SafeArrayCreateVector(VT_R8, 0, 2);
    return hr;
  }
  std::string GetReadTerminator() const override {
    // Logged directly, not through Record: the method returns text, so there is no status for
    // `failures` or `status` to set.
    calls.push_back("GetReadTerminator()");
    return "\n";
  }

  // The printed formats show the text printed; a query shows its printed command, its read format and the
  // read targets that follow.
  HRESULT VPrintf(std::string_view format, FormatArgs* args, LONG timeout) override {
    return Record("VPrintf", Printed(format, args), timeout);
  }
  HRESULT VPrintfNoPoll(std::string_view format, FormatArgs* args, LONG timeout) override {
    return Record("VPrintfNoPoll", Printed(format, args), timeout);
  }
  HRESULT VQueryf(std::string_view writeFormat, std::string_view readFormat, FormatArgs* args, LONG timeout) override {
    // Printing must come first: it uses up the arguments of the write format, and the read targets
    // are next in line only after that.
    const std::string printed = Printed(writeFormat, args);
    LONG* size = nullptr;
    std::string* text = nullptr;
    // Expects a size pointer and then a string pointer. A size of 64 and a string named "reply" in
    // `names` give "#64 reply"; other arguments are logged as "unexpected targets", so the
    // comparison in a test shows them. The string itself is not filled.
    const std::string targets = SUCCEEDED(args->Take(&size)) && SUCCEEDED(args->Take(&text))
                                    ? "#" + std::to_string(*size) + " " + Describe(text)
                                    : "unexpected targets";
    return Record("VQueryf", printed, readFormat, timeout, targets);
  }

 private:
  // Builds the call's text, stores it, then looks up the status. Record("Flush", true, 500) logs
  // "Flush(true, 500)".
  template <class... Args>
  HRESULT Record(std::string_view operation, const Args&... args) {
    std::string call = std::string(operation) + "(";
    // Empty before the first argument and ", " after it; the fold runs left to right, which keeps
    // the arguments in order. Without arguments nothing reads it, hence the attribute.
    [[maybe_unused]] const char* separator = "";
    ((call += separator + Describe(args), separator = ", "), ...);
    // Logged before the failure lookup, so calls scripted to fail appear in the list too.
    calls.push_back(call + ")");
    const auto failure = failures.find(std::string(operation));
    return failure == failures.end() ? status : failure->second;
  }
  // Writes the target only on success and only if there is one, and passes the status on
  // unchanged. The default status counts as a success.
  template <class T, class V>
  static HRESULT Filled(HRESULT hr, T* target, V value) {
    if (SUCCEEDED(hr) && target) *target = value;
    return hr;
  }

  // Puts the quotes on here, because the result is a std::string and Describe adds none to those.
  std::string Printed(std::string_view format, FormatArgs* args) {
    std::string text;
    const HRESULT hr = CFormattedIo::FormatStringV(&text, nullptr, format, *args);
    return SUCCEEDED(hr) ? "\"" + text + "\"" : "unprintable";
  }

  // A plain overload wins over the arithmetic template below, so a bool shows as a word and not as
  // 1 or 0.
  static std::string Describe(bool value) { return value ? "true" : "false"; }
  static std::string Describe(std::string_view text) { return "\"" + std::string(text) + "\""; }
  // Without this overload a std::string would convert to string_view and be quoted a second time.
  static std::string Describe(const std::string& text) { return text; }  // already described
  template <class T>
    requires std::is_arithmetic_v<T>
  static std::string Describe(T value) {
    // Reals come out with six decimals, 0.5 as "0.500000", and a BYTE as its number, not as a
    // character.
    return std::to_string(value);
  }
  // Typed pointers land here because conversion to const void* ranks above conversion to bool. The
  // lookup is by address alone.
  std::string Describe(const void* pointer) const {
    if (!pointer) return "null";
    const auto name = names.find(pointer);
    return name == names.end() ? "?" : name->second;
  }
  // A number shows its type: BYTE, short, long, float or double.
  template <class... T>
  std::string Describe(const std::variant<T...>& value) const {
    // Serves variants of numbers and variants of pointers. Alternative 2 holding 5 shows as "long
    // 5"; a pointer shows by its name, without a type.
    return std::visit(
        [this, &value](auto element) {
          if constexpr (std::is_arithmetic_v<decltype(element)>)
            return std::string(kNumberTypes[value.index()]) + " " + Describe(element);
          else
            return Describe(element);
        },
        value);
  }
  // Indexed by the variant's alternative, so the order here must match the order of the number
  // types in the variant.
  static constexpr const char* kNumberTypes[] = {"BYTE", "short", "long", "float", "double"};
};
