#include "core/method_trace.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "comrt/error_info.h"
#include "core/trace_text.h"

namespace {

constexpr uint64_t kCounterFrequency = 1'000'000'000;  // counts per second
constexpr int kCounterDigits = 9;                        // of a second in a count
constexpr uint64_t kClockReadingsApart = 20'000;         // counts, at most, for a reading of the real time
constexpr int kClockAttempts = 3;

uint64_t PerformanceCounter() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * kCounterFrequency + static_cast<uint64_t>(now.tv_nsec);
}

// A record's start: the performance counter, and the local time as "hour:minute:second:millisecond"
// without leading zeros. The local time is read with the counter once a second per thread, and follows the
// counter in between, so that a record reads one clock.
struct StartClock {
  uint64_t counter;
  std::string_view localSecond;  // "hour:minute:second"
  int64_t millisecond;
  int64_t threadId;
};

StartClock ReadStartClock() {
  thread_local struct {
    bool known = false;
    uint64_t secondStart = 0;  // the counter at the start of the local second held
    NumberText localSecond;
    int64_t threadId = static_cast<int64_t>(::syscall(SYS_gettid));
  } clock;
  uint64_t counter = PerformanceCounter();
  if (!clock.known || counter - clock.secondStart >= kCounterFrequency) {
    // The real time between two counter readings close together, so that a pause of the thread between
    // the readings does not shift the second.
    timespec now;
    uint64_t before = 0;
    for (int attempt = 0; attempt < kClockAttempts; ++attempt) {
      before = PerformanceCounter();
      ::clock_gettime(CLOCK_REALTIME, &now);
      counter = PerformanceCounter();
      if (counter - before <= kClockReadingsApart) break;
    }
    counter = before + (counter - before) / 2;  // the instant of the real time read
    clock.secondStart = counter - static_cast<uint64_t>(now.tv_nsec);
    struct tm local;
    ::localtime_r(&now.tv_sec, &local);
    clock.localSecond = NumberText::Joined({local.tm_hour, local.tm_min, local.tm_sec}, ':');
    clock.known = true;
  }
  const auto millisecond = static_cast<int64_t>((counter - clock.secondStart) / (kCounterFrequency / 1000));
  return {counter, clock.localSecond, millisecond, clock.threadId};
}

// The description of the calling thread's error object, which stays installed for the caller; empty when
// the thread has none.
std::string PeekErrorDescription() {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return {};
  CComBSTR description;
  info->GetDescription(&description);
  SetErrorInfo(0, info);
  return description.ToAnsi();
}

// Each direction as markup that follows the parameter's name.
const std::string_view kDirectionMarkup[] = {"\" Direction=\"In\"", "\" Direction=\"Out\"", "\" Direction=\"InOut\""};

// A type's name, for arrays with "[]", and the markup that ends a scalar's value with it.
struct DataType {
  std::string_view name;
  std::string_view arrayName;
  std::string_view afterValue;
};
#define TRACE_DATA_TYPE(name) {name, name "[]", "\" DataType=\"" name "\""}
constexpr DataType kUnknownDataType = {"(unknown)", "(unknown)", "\" DataType=\"(unknown)\""};
constexpr VARTYPE kNamedTypes = VT_INT + 1;  // the types below have their own names
constexpr auto kDataTypes = [] {
  std::array<DataType, kNamedTypes> types{};
  types.fill(kUnknownDataType);
  types[VT_I2] = TRACE_DATA_TYPE("Int16");
  types[VT_I4] = TRACE_DATA_TYPE("Int32");
  types[VT_R4] = TRACE_DATA_TYPE("Single");
  types[VT_R8] = TRACE_DATA_TYPE("Double");
  types[VT_BSTR] = TRACE_DATA_TYPE("String");
  types[VT_DISPATCH] = TRACE_DATA_TYPE("IDispatch");
  types[VT_BOOL] = TRACE_DATA_TYPE("Boolean");
  types[VT_VARIANT] = TRACE_DATA_TYPE("VARIANT");
  types[VT_UNKNOWN] = TRACE_DATA_TYPE("IUnknown");
  types[VT_I1] = TRACE_DATA_TYPE("Char");
  types[VT_UI1] = TRACE_DATA_TYPE("Byte");
  types[VT_UI2] = TRACE_DATA_TYPE("UInt16");
  types[VT_UI4] = TRACE_DATA_TYPE("UInt32");
  types[VT_I8] = TRACE_DATA_TYPE("Int64");
  types[VT_UI8] = TRACE_DATA_TYPE("UInt64");
  types[VT_INT] = TRACE_DATA_TYPE("Int32");
  return types;
}();
#undef TRACE_DATA_TYPE

const DataType& DataTypeOf(VARTYPE vt) {
  const VARTYPE base = vt & VT_TYPEMASK;
  return base < kNamedTypes ? kDataTypes[base] : kUnknownDataType;
}

template <class T>
T Read(const void* data) {
  return *static_cast<const T*>(data);
}

// The value of a VARIANT as a trace shows it, written into the open start tag.
void WriteValueText(CTraceWriter& writer, const VARIANT& value) {
  const bool byReference = (value.vt & VT_BYREF) != 0;
  const void* data = byReference ? value.byref : &value.llVal;
  switch (value.vt & ~VT_BYREF) {
    case VT_EMPTY: return writer.WriteMarkup("(empty)");
    case VT_NULL: return writer.WriteMarkup("(null)");
    case VT_I2: return writer.WriteMarkup(NumberText::Decimal(Read<SHORT>(data)));
    case VT_I4:
    case VT_INT:
    case VT_UI4: return writer.WriteMarkup(NumberText::Decimal(Read<LONG>(data)));
    case VT_I1:
    case VT_UI1: return writer.WriteMarkup(NumberText::Decimal(Read<BYTE>(data)));
    case VT_UI2: return writer.WriteMarkup(NumberText::Decimal(Read<USHORT>(data)));
    case VT_I8: return writer.WriteMarkup(NumberText::Decimal(Read<LONGLONG>(data)));
    case VT_UI8: return writer.WriteMarkup(NumberText::Unsigned(Read<ULONGLONG>(data)));
    case VT_R4: return writer.WriteMarkup(NumberText::Real(Read<FLOAT>(data)));
    case VT_R8: return writer.WriteMarkup(NumberText::Real(Read<DOUBLE>(data)));
    case VT_BSTR: {
      const BSTR text = Read<BSTR>(data);
      return writer.WriteEscaped(std::u16string_view(text ? text : u"", SysStringLen(text)));
    }
    case VT_BOOL: return writer.WriteMarkup(Read<VARIANT_BOOL>(data) ? "true" : "false");
    case VT_DISPATCH:
    case VT_UNKNOWN: return writer.WriteMarkup("(interface)");
    case VT_VARIANT: return writer.WriteMarkup(byReference ? "(variant)" : "(unknown)");
    default: return writer.WriteMarkup("(unknown)");
  }
}

// A scalar's value text and the DataType after it.
void WriteValueAndType(CTraceWriter& writer, const VARIANT& value) {
  WriteValueText(writer, value);
  writer.WriteMarkup(DataTypeOf(value.vt).afterValue);
}

}  // namespace

// The fixed markup of a method's record, made on the method's first traced call on a thread: its names and
// each parameter's name and direction, escaped once. The frame passes the same parameters on every call of
// a method; other parameters make the markup again.
class CMethodTrace::Markup {
 public:
  static const Markup& Of(const CCallContext& method, std::span<const CTraceParameter> parameters) {
    thread_local std::unordered_map<const CCallContext*, Markup> made;
    Markup& markup = made[&method];
    if (!markup.IsFor(method, parameters)) markup.Make(method, parameters);
    return markup;
  }

  std::string m_method;                   // Name, Interface and the start of StartTime
  std::vector<std::string> m_parameters;  // CTraceParameter::FixedMarkup of each
  uint64_t m_made = 0;                    // times made: a record ends with the markup it began with

 private:
  // A parameter's name is known by where it is: a frame's names are those of its method's table row,
  // which lives as long as the process.
  struct Key {
    const char* name;
    size_t nameSize;
    TraceDirection direction;
    bool array;
    bool operator==(const Key&) const = default;
  };
  static Key KeyOf(const CTraceParameter& parameter) {
    return {parameter.m_strName.data(), parameter.m_strName.size(), parameter.m_eDirection, parameter.m_bArray};
  }

  bool IsFor(const CCallContext& method, std::span<const CTraceParameter> parameters) const {
    if (parameters.size() != m_keys.size() || method.m_strMethod != m_strMethod ||
        method.m_strInterface != m_strInterface)
      return false;
    for (size_t i = 0; i < parameters.size(); ++i)
      if (!(KeyOf(parameters[i]) == m_keys[i])) return false;
    return true;
  }

  void Make(const CCallContext& method, std::span<const CTraceParameter> parameters) {
    m_strMethod = method.m_strMethod;
    m_strInterface = method.m_strInterface;
    TraceText text;
    text.Append(" Name=\"");
    text.AppendEscaped(method.m_strMethod);
    text.Append("\" Interface=\"");
    text.AppendEscaped(method.m_strInterface);
    text.Append("\" StartTime=\"");
    m_method = std::string_view(text);
    m_parameters.clear();
    m_keys.clear();
    for (const CTraceParameter& parameter : parameters) {
      m_parameters.push_back(parameter.FixedMarkup());
      m_keys.push_back(KeyOf(parameter));
    }
    ++m_made;
  }

  // What the markup was made from.
  std::string m_strMethod;
  std::string m_strInterface;
  std::vector<Key> m_keys;
};

std::string_view CTraceParameter::GetDataTypeName(VARTYPE vt, bool array) {
  const DataType& type = DataTypeOf(vt);
  return array ? type.arrayName : type.name;
}

void CTraceParameter::WriteValue(CTraceWriter& writer, const VARIANT& value) {
  writer.WriteMarkup(" Value=\"");
  WriteValueAndType(writer, value);
}

HRESULT CTraceParameter::WriteArray(CTraceWriter& writer, SAFEARRAY* psa) {
  if (!psa) {
    writer.WriteAttribute("NumDims", "0");
    return S_OK;
  }
  writer.WriteAttribute("NumDims", NumberText::Decimal(psa->cDims));
  std::string sizes;
  for (USHORT i = 0; i < psa->cDims && i < kSafeArrayMaxDims; ++i) {
    if (i) sizes += ',';
    sizes += NumberText::Decimal(psa->rgsabound[i].cElements);
  }
  writer.WriteAttribute("DimSizes", sizes);
  VARTYPE vt = VT_EMPTY;
  HRESULT hr = SafeArrayGetVartype(psa, &vt);
  if (FAILED(hr)) return hr;
  writer.WriteAttribute("DataType", GetDataTypeName(vt, true));
  if (psa->cDims != 1 || !writer.m_settings.traceArray) return hr;
  const LONG count = static_cast<LONG>(std::min<ULONG>(
      psa->rgsabound[0].cElements, static_cast<ULONG>(std::max<LONG>(writer.m_settings.traceArraySizeMax, 0))));
  for (LONG i = 0; i < count && SUCCEEDED(hr); ++i) {
    const LONG index = psa->rgsabound[0].lLbound + i;
    CComVariant element;
    hr = SafeArrayGetElement(psa, &index, vt == VT_VARIANT ? static_cast<void*>(&element) : &element.llVal);
    if (FAILED(hr)) break;
    if (vt != VT_VARIANT) element.vt = vt;
    writer.StartElement("Element");
    WriteValue(writer, element);
    writer.EndElement();
  }
  return hr;
}

std::string CTraceParameter::FixedMarkup() const {
  TraceText text;
  text.Append(" Name=\"");
  text.AppendEscaped(m_strName);
  const bool known = m_eDirection >= TraceDirectionIn && m_eDirection <= TraceDirectionInOut;
  text.Append(known ? kDirectionMarkup[m_eDirection] : "\" Direction=\"\"");
  if (!m_bArray) text.Append(" Value=\"");
  return std::string(std::string_view(text));
}

HRESULT CTraceParameter::Write(CTraceWriter& writer) const {
  if (m_ppsa) WriteArray(writer, *m_ppsa);
  else if (m_bArray) WriteArray(writer, m_psa);
  else WriteValueAndType(writer, m_varValue);
  const bool known = m_eDirection >= TraceDirectionIn && m_eDirection <= TraceDirectionInOut;
  return known ? S_OK : E_UNEXPECTED;
}

CMethodTrace::CMethodTrace(CTraceWriter* writer, const CCallContext& method, const HRESULT* result,
                           std::span<const CTraceParameter> parameters) noexcept
    : m_bActive(writer && writer->GetState() == TraceStateRecording),
      m_pWriter(writer),
      m_method(method),
      m_phr(result),
      m_parameters(parameters) {
  if (!m_bActive) return;
  try {
    WriteBegin();
  } catch (...) {
    // Tracing never fails a call; the file closes whatever is left open.
  }
}

HRESULT CMethodTrace::WriteBegin() {
  const StartClock start = ReadStartClock();
  m_llStart = start.counter;
  m_pMarkup = &Markup::Of(m_method, m_parameters);
  m_markupMade = m_pMarkup->m_made;
  m_pWriter->StartElement("Method");
  m_pWriter->WriteMarkup(m_pMarkup->m_method);
  m_pWriter->WriteMarkup(start.localSecond);
  m_pWriter->WriteMarkup(":");
  m_pWriter->WriteMarkup(NumberText::Decimal(start.millisecond));
  m_pWriter->WriteMarkup("\" Thread=\"");
  m_pWriter->WriteMarkup(NumberText::Decimal(start.threadId));
  m_pWriter->WriteMarkup("\" Timestamp=\"");
  m_pWriter->WriteMarkup(NumberText::Unsigned(m_llStart));
  m_pWriter->WriteMarkup("\"");
  WriteParameters(false);
  return S_OK;
}

void CMethodTrace::WriteParameters(bool outputs) {
  for (size_t i = 0; i < m_parameters.size(); ++i) {
    const CTraceParameter& parameter = m_parameters[i];
    const bool output = parameter.m_eDirection != TraceDirectionIn;
    const bool input = parameter.m_eDirection != TraceDirectionOut;
    if (outputs ? !output : !input) continue;
    // Only an array's record may get children.
    if (parameter.m_bArray) m_pWriter->StartElement("Parameter");
    else m_pWriter->StartEmptyElement("Parameter");
    m_pWriter->WriteMarkup(m_pMarkup->m_parameters[i]);
    parameter.Write(*m_pWriter);
    if (parameter.m_bArray) m_pWriter->EndElement();
    else m_pWriter->EndEmptyElement();
  }
}

HRESULT CMethodTrace::WriteEnd() {
  const uint64_t elapsed = PerformanceCounter() - m_llStart;
  // A nested call of the same method with other parameters has made its markup anew.
  if (m_pMarkup->m_made != m_markupMade) m_pMarkup = &Markup::Of(m_method, m_parameters);
  WriteParameters(true);
  m_pWriter->StartEmptyElement("HRESULT");
  m_pWriter->WriteMarkup(" Value=\"");
  m_pWriter->WriteMarkup(NumberText::Status(*m_phr));
  m_pWriter->WriteMarkup("\"");
  if (FAILED(*m_phr)) {
    const std::string message = PeekErrorDescription();
    if (!message.empty()) m_pWriter->WriteAttribute("Message", message);
  }
  m_pWriter->EndEmptyElement();
  m_pWriter->StartEmptyElement("Execution");
  m_pWriter->WriteMarkup(" ExecutionTime=\"");
  m_pWriter->WriteMarkup(NumberText::Scientific(elapsed, kCounterDigits));
  m_pWriter->WriteMarkup("\"");
  m_pWriter->EndEmptyElement();
  m_pWriter->EndElement();
  m_pWriter->EndTopLevelRecord();
  return S_OK;
}

CMethodTrace::~CMethodTrace() {
  if (!m_pWriter) return;
  try {
    const bool ended = !m_bActive || (SUCCEEDED(WriteEnd()) && SUCCEEDED(m_pWriter->CheckLimits()));
    if (ended) m_pWriter->CloseFileIfRequested();
  } catch (...) {
    // Tracing never fails a call.
  }
}
