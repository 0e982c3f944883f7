// The trace record of one COM method call: a "Method" element with the call's start, its inputs, the
// records of the calls it makes on the same driver, its outputs, its status with the error text and its
// execution time. The method frame builds it on entry, with one parameter record per argument, and ends
// it on exit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "comrt/variant.h"
#include "core/call_context.h"
#include "core/trace_writer.h"

enum TraceDirection : int32_t { TraceDirectionIn = 0, TraceDirectionOut = 1, TraceDirectionInOut = 2 };

// One parameter of a traced call. It holds no copy and owns nothing: an input is written while the record
// is built, when the caller's value is valid; an output refers to the caller's variable, read when the
// record ends.
class CTraceParameter {
 public:
  CTraceParameter(std::string_view name, double value) : CTraceParameter(name, TraceDirectionIn, VT_R8) {
    m_varValue.dblVal = value;
  }
  CTraceParameter(std::string_view name, LONG value) : CTraceParameter(name, TraceDirectionIn, VT_I4) {
    m_varValue.lVal = value;
  }
  CTraceParameter(std::string_view name, VARIANT_BOOL value) : CTraceParameter(name, TraceDirectionIn, VT_BOOL) {
    m_varValue.boolVal = value;
  }
  CTraceParameter(std::string_view name, BSTR value) : CTraceParameter(name, TraceDirectionIn, VT_BSTR) {
    m_varValue.bstrVal = value;
  }
  CTraceParameter(std::string_view name, double* value) : CTraceParameter(name, VT_R8, value) {}
  CTraceParameter(std::string_view name, LONG* value) : CTraceParameter(name, VT_I4, value) {}
  CTraceParameter(std::string_view name, LONGLONG* value) : CTraceParameter(name, VT_I8, value) {}
  CTraceParameter(std::string_view name, VARIANT_BOOL* value) : CTraceParameter(name, VT_BOOL, value) {}
  CTraceParameter(std::string_view name, BSTR* value) : CTraceParameter(name, VT_BSTR, value) {}
  CTraceParameter(std::string_view name, IUnknown** value) : CTraceParameter(name, VT_UNKNOWN, value) {}
  CTraceParameter(std::string_view name, SAFEARRAY* value) : CTraceParameter(name, TraceDirectionIn, VT_EMPTY) {
    m_psa = value;
    m_bArray = true;
  }
  CTraceParameter(std::string_view name, SAFEARRAY** value) : CTraceParameter(name, TraceDirectionOut, VT_EMPTY) {
    m_ppsa = value;
    m_psa = value ? *value : nullptr;
    m_bArray = true;
  }

  // The start of its record, the same on every call of a method: attributes Name and Direction (empty for
  // an unknown direction), and for a scalar the start of Value; escaped.
  std::string FixedMarkup() const;
  // The rest of its record: the value and its type, or the array. E_UNEXPECTED for an unknown direction.
  HRESULT Write(CTraceWriter& writer) const;
  // Attributes Value and DataType of a scalar, by reference or not.
  static void WriteValue(CTraceWriter& writer, const VARIANT& value);
  // Attributes NumDims, DimSizes and DataType, and the first elements of a one-dimensional array when
  // TraceArray is on.
  static HRESULT WriteArray(CTraceWriter& writer, SAFEARRAY* psa);
  // "Int32", "Byte[]" ...; "(unknown)" for a type without a name.
  static std::string_view GetDataTypeName(VARTYPE vt, bool array);

  std::string_view m_strName;
  VARIANT m_varValue;
  SAFEARRAY* m_psa = nullptr;
  SAFEARRAY** m_ppsa = nullptr;
  TraceDirection m_eDirection;
  bool m_bArray = false;  // m_psa or m_ppsa holds the value

 private:
  CTraceParameter(std::string_view name, TraceDirection direction, VARTYPE vt)
      : m_strName(name), m_eDirection(direction) {
    m_varValue.vt = vt;
    m_varValue.llVal = 0;
  }
  // An output: a reference to the caller's variable of type vt.
  CTraceParameter(std::string_view name, VARTYPE vt, void* variable)
      : CTraceParameter(name, TraceDirectionOut, static_cast<VARTYPE>(VT_BYREF | vt)) {
    m_varValue.byref = variable;
  }
};

class CMethodTrace {
 public:
  // Active, and its start and inputs written at once, only while the writer records. result is read when
  // the record ends.
  CMethodTrace(CTraceWriter* writer, const CCallContext& method, const HRESULT* result,
               std::span<const CTraceParameter> parameters) noexcept;
  // Writes the outputs, the status and the time, then checks the file's limits; closes the file when
  // Close asked for it, traced or not.
  ~CMethodTrace();
  CMethodTrace(const CMethodTrace&) = delete;
  CMethodTrace& operator=(const CMethodTrace&) = delete;

 private:
  class Markup;

  HRESULT WriteBegin();
  HRESULT WriteEnd();
  void WriteParameters(bool outputs);

  bool m_bActive;
  CTraceWriter* m_pWriter;
  const CCallContext& m_method;
  const HRESULT* m_phr;
  std::span<const CTraceParameter> m_parameters;
  uint64_t m_llStart = 0;
  const Markup* m_pMarkup = nullptr;  // the fixed markup of this method's record
  uint64_t m_markupMade = 0;          // its count of makings when the record began
};
