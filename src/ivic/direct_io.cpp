#include "ivic/direct_io.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <vector>

#include "ivic/buffer_rules.h"
#include "ivic/c_boundary.h"
#include "ivic/session_bridge.h"

namespace ivic {

namespace {

// The unread rest of each session's last reply.
class PendingBytes {
 public:
  std::vector<ViByte> Take(ViSession vi) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_bytes.find(vi);
    if (found == m_bytes.end()) return {};
    std::vector<ViByte> bytes = std::move(found->second);
    m_bytes.erase(found);
    return bytes;
  }
  void Keep(ViSession vi, std::vector<ViByte> bytes) {
    if (bytes.empty()) return;
    const std::lock_guard lock(m_mutex);
    m_bytes[vi] = std::move(bytes);
  }
  void Forget(ViSession vi) {
    const std::lock_guard lock(m_mutex);
    m_bytes.erase(vi);
  }

 private:
  std::mutex m_mutex;
  std::map<ViSession, std::vector<ViByte>> m_bytes;
};

PendingBytes& Pending() {
  static PendingBytes pending;
  return pending;
}

// A count the caller's buffer can have: from 0 to below 2^32.
bool IsBufferCount(ViInt64 count) { return count >= 0 && count <= INT64_C(0xFFFFFFFF); }

// The next reply of the meter, or the rest of the last one; the caller holds the session's lock.
ViStatus ReadReply(ViSession vi, IQuvelleSystem* system, std::vector<ViByte>* reply) {
  *reply = Pending().Take(vi);
  if (!reply->empty()) return VI_SUCCESS;
  SAFEARRAY* bytes = nullptr;
  HRESULT hr = system->ReadBytes(&bytes);
  // A read that ended at the termination character or at its count is a plain success with its data.
  if (hr == VI_SUCCESS_TERM_CHAR || hr == VI_SUCCESS_MAX_CNT) hr = S_OK;
  const ViStatus status = ConvertStatus(vi, hr);
  try {
    if (status >= 0) *reply = BytesOf(bytes);
  } catch (...) {
    SafeArrayDestroy(bytes);
    throw;
  }
  SafeArrayDestroy(bytes);
  return status;
}

}  // namespace

void ForgetPendingBytes(ViSession vi) { Pending().Forget(vi); }

}  // namespace ivic

using ivic::AtCBoundary;

extern "C" ViStatus Quvelle_viRead(ViSession Vi, ViInt64 Count, ViByte Buffer[], ViInt64* ReturnCount) {
  return AtCBoundary([&] {
    if (!ReturnCount) return ivic::RefuseNullPointer(Vi, "ReturnCount");
    if (!ivic::IsBufferCount(Count))
      return ivic::SetSessionError(Vi, IVI_ERROR_INVALID_VALUE, "Parameter Count is out of range.");
    if (!Buffer && Count > 0) return VI_ERROR;
    // The rest of the last reply is taken and kept under the lock that this call holds: no read of another
    // thread comes in between.
    ivic::LockedInterface<IQuvelleSystem> system;
    if (const ViStatus status = ivic::GetSystemForDirectRead(Vi, &system)) return status;
    std::vector<ViByte> reply;
    const ViStatus status = ivic::ReadReply(Vi, system.get(), &reply);
    if (status < 0) return status;
    const size_t copied = std::min(reply.size(), static_cast<size_t>(Count));
    std::copy_n(reply.begin(), copied, Buffer);
    *ReturnCount = static_cast<ViInt64>(copied);
    if (copied == reply.size()) return status;
    ivic::Pending().Keep(Vi, std::vector<ViByte>(reply.begin() + static_cast<ptrdiff_t>(copied), reply.end()));
    return status == VI_SUCCESS ? VI_SUCCESS_MAX_CNT : status;
  });
}

extern "C" ViStatus Quvelle_viWrite(ViSession Vi, ViInt64 Count, const ViByte Buffer[], ViInt64* ReturnCount) {
  return AtCBoundary([&] {
    if (!ReturnCount) return ivic::RefuseNullPointer(Vi, "ReturnCount");
    if (Count < 0) return ivic::SetSessionError(Vi, IVI_ERROR_INVALID_VALUE, "Parameter Count is negative.");
    if (!Buffer && Count > 0) return VI_ERROR;
    ivic::LockedInterface<IQuvelleSystem> system;
    if (const ViStatus status = ivic::GetSessionInterface(Vi, &system)) return status;
    // A SAFEARRAY holds at most 2^31 - 1 bytes.
    const size_t sent = static_cast<size_t>(std::min<ViInt64>(Count, INT32_MAX));
    SAFEARRAY* bytes = ivic::MakeByteArray(std::span(Buffer, sent));
    LONGLONG written = 0;
    const ViStatus status = ivic::ConvertStatus(Vi, system->WriteBytes(&bytes, &written));
    SafeArrayDestroy(bytes);
    if (status >= 0) *ReturnCount = written;
    return status;
  });
}
