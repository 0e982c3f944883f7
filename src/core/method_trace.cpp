#include "core/method_trace.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "comrt/error_info.h"
#include "core/trace_text.h"

namespace {

uint64_t PerformanceCounter() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}
constexpr double kCounterFrequency = 1e9;  // counts per second

// "hour:minute:second:millisecond" of the local time, without leading zeros. The local time of a second
// is worked out once per thread.
NumberText StartTime() {
  thread_local time_t cachedSecond = -1;
  thread_local struct tm local {};
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec != cachedSecond) {
    cachedSecond = now.tv_sec;
    ::localtime_r(&now.tv_sec, &local);
  }
  return NumberText::Joined({local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1000000}, ':');
}

int64_t ThreadId() {
  thread_local const auto id = static_cast<int64_t>(::syscall(SYS_gettid));
  return id;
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

const std::string_view kDirections[] = {"In", "Out", "InOut"};

struct DataTypeName {
  VARTYPE vt;
  std::string_view scalar;
  std::string_view array;
};
constexpr DataTypeName kDataTypeNames[] = {
    {VT_I2, "Int16", "Int16[]"},       {VT_I4, "Int32", "Int32[]"},          {VT_R4, "Single", "Single[]"},
    {VT_R8, "Double", "Double[]"},     {VT_BSTR, "String", "String[]"},      {VT_DISPATCH, "IDispatch", "IDispatch[]"},
    {VT_BOOL, "Boolean", "Boolean[]"}, {VT_VARIANT, "VARIANT", "VARIANT[]"}, {VT_UNKNOWN, "IUnknown", "IUnknown[]"},
    {VT_I1, "Char", "Char[]"},         {VT_UI1, "Byte", "Byte[]"},           {VT_UI2, "UInt16", "UInt16[]"},
    {VT_UI4, "UInt32", "UInt32[]"},    {VT_I8, "Int64", "Int64[]"},          {VT_UI8, "UInt64", "UInt64[]"},
    {VT_INT, "Int32", "Int32[]"},
};

template <class T>
T Read(const void* data) {
  return *static_cast<const T*>(data);
}

// The value of a VARIANT as a trace shows it; number and text hold what the view shows.
std::string_view ValueText(const VARIANT& value, NumberText* number, std::string* text) {
  const bool byReference = (value.vt & VT_BYREF) != 0;
  const void* data = byReference ? value.byref : &value.llVal;
  switch (value.vt & ~VT_BYREF) {
    case VT_EMPTY: return "(empty)";
    case VT_NULL: return "(null)";
    case VT_I2: return *number = NumberText::Decimal(Read<SHORT>(data));
    case VT_I4:
    case VT_INT:
    case VT_UI4: return *number = NumberText::Decimal(Read<LONG>(data));
    case VT_I1:
    case VT_UI1: return *number = NumberText::Decimal(Read<BYTE>(data));
    case VT_UI2: return *number = NumberText::Decimal(Read<USHORT>(data));
    case VT_I8: return *number = NumberText::Decimal(Read<LONGLONG>(data));
    case VT_UI8: return *number = NumberText::Unsigned(Read<ULONGLONG>(data));
    case VT_R4: return *number = NumberText::Real(Read<FLOAT>(data));
    case VT_R8: return *number = NumberText::Real(Read<DOUBLE>(data));
    case VT_BSTR: return *text = BstrToAnsi(Read<BSTR>(data));
    case VT_BOOL: return Read<VARIANT_BOOL>(data) ? "true" : "false";
    case VT_DISPATCH:
    case VT_UNKNOWN: return "(interface)";
    case VT_VARIANT: return byReference ? "(variant)" : "(unknown)";
    default: return "(unknown)";
  }
}

}  // namespace

std::string_view CTraceParameter::GetDataTypeName(VARTYPE vt, bool array) {
  const VARTYPE base = vt & VT_TYPEMASK;
  for (const DataTypeName& name : kDataTypeNames)
    if (name.vt == base) return array ? name.array : name.scalar;
  return "(unknown)";
}

void CTraceParameter::WriteValue(CTraceWriter& writer, const VARIANT& value) {
  NumberText number;
  std::string text;
  writer.WriteAttribute("Value", ValueText(value, &number, &text));
  writer.WriteAttribute("DataType", GetDataTypeName(value.vt, false));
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

HRESULT CTraceParameter::Write(CTraceWriter& writer) const {
  writer.WriteAttribute("Name", m_strName);
  const bool known = m_eDirection >= TraceDirectionIn && m_eDirection <= TraceDirectionInOut;
  writer.WriteAttribute("Direction", known ? kDirections[m_eDirection] : std::string_view());
  if (m_ppsa) WriteArray(writer, *m_ppsa);
  else if (m_bArray) WriteArray(writer, m_psa);
  else WriteValue(writer, m_varValue);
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
  m_llStart = PerformanceCounter();
  m_pWriter->StartElement("Method");
  m_pWriter->WriteAttribute("Name", m_method.m_strMethod);
  m_pWriter->WriteAttribute("Interface", m_method.m_strInterface);
  m_pWriter->WriteAttribute("StartTime", StartTime());
  m_pWriter->WriteAttribute("Thread", NumberText::Decimal(ThreadId()));
  m_pWriter->WriteAttribute("Timestamp", NumberText::Unsigned(m_llStart));
  WriteParameters(false);
  return S_OK;
}

void CMethodTrace::WriteParameters(bool outputs) {
  for (const CTraceParameter& parameter : m_parameters) {
    const bool output = parameter.m_eDirection != TraceDirectionIn;
    const bool input = parameter.m_eDirection != TraceDirectionOut;
    if (outputs ? !output : !input) continue;
    m_pWriter->StartElement("Parameter");
    parameter.Write(*m_pWriter);
    m_pWriter->EndElement();
  }
}

HRESULT CMethodTrace::WriteEnd() {
  const double elapsed = static_cast<double>(PerformanceCounter() - m_llStart) / kCounterFrequency;
  WriteParameters(true);
  m_pWriter->StartElement("HRESULT");
  m_pWriter->WriteAttribute("Value", NumberText::Status(*m_phr));
  if (FAILED(*m_phr)) {
    const std::string message = PeekErrorDescription();
    if (!message.empty()) m_pWriter->WriteAttribute("Message", message);
  }
  m_pWriter->EndElement();
  m_pWriter->StartElement("Execution");
  m_pWriter->WriteAttribute("ExecutionTime", NumberText::Scientific(elapsed));
  m_pWriter->EndElement();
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
