// The exported utility functions that return a number and a text, or two texts: self test, error query
// and revision query. Their message buffers hold 256 bytes.
#include "ivic/call_shapes.h"

namespace {

constexpr ViInt32 kMessageBufferSize = 256;

// Self test and error query: a number and a message, both written when the member did not fail.
template <class Number>
ViStatus CallNumberAndMessage(ViSession vi, HRESULT (IIviDriverUtility::*member)(LONG*, BSTR*),
                              const char* numberName, Number* number, ViChar* message) {
  return ivic::AtCBoundary([&] {
    if (!number) return ivic::RefuseNullPointer(vi, numberName);
    ivic::LockedInterface<IIviDriverUtility> utility;
    if (const ViStatus status = ivic::GetSessionInterface(vi, &utility)) return status;
    LONG value = 0;
    CComBSTR text;
    const HRESULT hr = (utility.get()->*member)(&value, &text);
    const ViStatus status = ivic::ConvertStatus(vi, hr);
    if (FAILED(hr)) return status;
    *number = static_cast<Number>(value);
    return ivic::TextResult(status, text, kMessageBufferSize, message);
  });
}

}  // namespace

extern "C" ViStatus Quvelle_self_test(ViSession Vi, ViInt16* TestResult, ViChar TestMessage[256]) {
  return CallNumberAndMessage(Vi, &IIviDriverUtility::SelfTest, "TestResult", TestResult, TestMessage);
}

extern "C" ViStatus Quvelle_error_query(ViSession Vi, ViInt32* ErrorCode, ViChar ErrorMessage[256]) {
  return CallNumberAndMessage(Vi, &IIviDriverUtility::ErrorQuery, "ErrorCode", ErrorCode, ErrorMessage);
}

// The driver revision is cut to the buffer silently; only the firmware revision's length can become the
// status.
extern "C" ViStatus Quvelle_revision_query(ViSession Vi, ViChar DriverRev[256], ViChar InstrRev[256]) {
  return ivic::AtCBoundary([&] {
    ivic::LockedInterface<IIviDriverIdentity> identity;
    if (const ViStatus status = ivic::GetSessionInterface(Vi, &identity)) return status;
    CComBSTR revision;
    HRESULT hr = identity->get_Revision(&revision);
    ViStatus status = ivic::ConvertStatus(Vi, hr);
    if (FAILED(hr)) return status;
    CopyToViString(revision.ToAnsi(), kMessageBufferSize, DriverRev);
    CComBSTR firmware;
    hr = identity->get_InstrumentFirmwareRevision(&firmware);
    status = ivic::ConvertStatus(Vi, hr);
    return FAILED(hr) ? status : ivic::TextResult(status, firmware, kMessageBufferSize, InstrRev);
  });
}
