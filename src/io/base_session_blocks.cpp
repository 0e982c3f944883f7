// The IEEE 488.2 block family of the base session: typed arrays written as definite-length blocks and
// blocks of a reply read into arrays and SAFEARRAYs. The element bytes go through the engine's binary
// readers and writers (formatted_io/binary_elements.h): reads in bounded pieces straight into the
// destination, nothing allocated by the length the instrument announces.
#include <algorithm>
#include <string>
#include <variant>

#include "base/error_reporter.h"
#include "formatted_io/binary_elements.h"
#include "formatted_io/block_header.h"
#include "io/base_session.h"
#include "io/call_deadline.h"
#include "io/number_element.h"

namespace {

constexpr int64_t kLargestBlock = 999'999'999;  // nine length digits
constexpr std::string_view kHeaderNotFound = "Binary block header not found.";

}  // namespace

// ---- Writes

template <class T>
HRESULT CIoSession::WriteBlockValues(const T* data, LONG count, bool flush, LONG timeout) {
  if (!m_pBuffer) return NotConnected();
  if (!data && count > 0) return NullPointer("WriteIEEEBlock", "data");
  const int64_t length = int64_t{count} * static_cast<int64_t>(sizeof(T));
  if (count < 0 || length > kLargestBlock) return m_pErrorReporter->ReportInvalidValue("count", count, "%d", "");
  const CCallDeadline call(this, timeout);
  const std::string digits = std::to_string(length);
  const std::string header = "#" + std::to_string(digits.size()) + digits;
  HRESULT hr = m_pBuffer->Write(header.data(), static_cast<LONG>(header.size()), nullptr, false);
  if (FAILED(hr)) return hr;
  int64_t written = 0;
  hr = WriteBinaryElements(m_pBuffer.get(), data, count, m_pBuffer->GetSwapBytes(), flush, &written);
  if (SUCCEEDED(hr) && written < length) {
    hr = IoError("Binary block write only successfully sent " + std::to_string(written) + " of " +
                 std::to_string(length) + " data bytes to the device.");
  }
  return hr;
}

HRESULT CIoSession::WriteIEEEBlockNoPoll(std::string_view command, SAFEARRAY* psaData, bool flush, LONG timeout) {
  const HRESULT hr = WriteCommand(command, timeout);
  return FAILED(hr) ? hr : WriteIEEEBlockNoPoll(psaData, flush, timeout);
}

HRESULT CIoSession::WriteIEEEBlockNoPoll(std::string_view command, ConstNumberPointer data, LONG count, bool flush,
                                         LONG timeout) {
  const HRESULT hr = WriteCommand(command, timeout);
  return FAILED(hr) ? hr : WriteIEEEBlockNoPoll(data, count, flush, timeout);
}

HRESULT CIoSession::WriteIEEEBlockNoPoll(SAFEARRAY* psaData, bool flush, LONG timeout) {
  if (!m_pBuffer) return NotConnected();
  return WithSafeArrayNumbers(psaData, m_pErrorReporter, [&](const auto* data, LONG count) {
    return WriteBlockValues(data, count, flush, timeout);
  });
}

HRESULT CIoSession::WriteIEEEBlockNoPoll(ConstNumberPointer data, LONG count, bool flush, LONG timeout) {
  return std::visit([&](const auto* values) { return WriteBlockValues(values, count, flush, timeout); }, data);
}

// ---- Reads

HRESULT CIoSession::ReadBlockLength(bool seekToBlock, LONG* pLength) {
  BlockHeader header;
  HRESULT hr = ReadBlockHeader(m_pBuffer.get(), seekToBlock, &header);
  if (hr == E_UNEXPECTED || (SUCCEEDED(hr) && !header.definite)) {
    return m_pErrorReporter->ReportUnexpectedResponse(kHeaderNotFound);
  }
  *pLength = header.length;
  return hr;
}

// The rest of the block is left unread unless flushToEnd drops it with the rest of the reply: its
// terminator is then read with the termination character on, so the buffer stands at the end of the
// message and the next discard has nothing to wait for.
template <class T>
HRESULT CIoSession::ReadBlockValues(T* values, LONG maxCount, LONG* pCount, bool seekToBlock, bool flushToEnd,
                                    LONG timeout) {
  if (!m_pBuffer) return NotConnected();
  if (!values && maxCount > 0) return NullPointer("ReadIEEEBlock", "values");
  const CCallDeadline call(this, timeout);
  LONG length = 0;
  HRESULT hr = ReadBlockLength(seekToBlock, &length);
  if (FAILED(hr)) return hr;
  const LONG wanted = std::clamp(maxCount, LONG{0}, static_cast<LONG>(length / sizeof(T)));
  const bool swap = m_pBuffer->GetSwapBytes();
  LONG count = 0;
  if (wanted > 0) {
    const auto extent = BinaryExtent::Definite(static_cast<LONG>(wanted * sizeof(T)));
    hr = ReadBinaryElements(m_pBuffer.get(), values, wanted, extent, swap, &count);
    if (FAILED(hr)) return hr;
  }
  if (pCount) *pCount = count;
  // Swapped elements end the read with S_OK; elements in host order with the raw read's status.
  if (!flushToEnd) return swap ? S_OK : hr;
  // The length is the instrument's word: a status that says the message ended may come from a fill that
  // stopped at a terminator byte inside the data.
  const auto rest = static_cast<LONG>(length - count * static_cast<LONG>(sizeof(T)));
  if (count == wanted && rest > 0) hr = DropBinaryBytes(m_pBuffer.get(), rest);
  return FAILED(hr) ? hr : m_pBuffer->ClearReadBuffer();
}

template <class T>
HRESULT CIoSession::ReadBlockToSafeArray(bool seekToBlock, bool flushToEnd, SAFEARRAY** ppsaData) {
  LONG length = 0;
  HRESULT hr = ReadBlockLength(seekToBlock, &length);
  if (FAILED(hr)) return hr;
  SAFEARRAY* array = nullptr;
  hr = ReadBinaryToSafeArray<T>(m_pBuffer.get(), -1, BinaryExtent::Definite(length), m_pBuffer->GetSwapBytes(), &array);
  if (FAILED(hr)) return hr;
  if (flushToEnd) hr = m_pBuffer->ClearReadBuffer();
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return hr;
  }
  *ppsaData = array;
  return S_OK;
}

HRESULT CIoSession::ReadIEEEBlock(NumberPointer values, LONG maxCount, LONG* pCount, bool seekToBlock,
                                  bool flushToEnd, LONG timeout) {
  const bool real = std::holds_alternative<float*>(values) || std::holds_alternative<double*>(values);
  return Polled(ReadIEEEBlockNoPoll(values, maxCount, pCount, seekToBlock, flushToEnd, timeout), flushToEnd || real);
}

HRESULT CIoSession::ReadIEEEBlockNoPoll(SAFEARRAY** ppsaData, LONG eType, bool seekToBlock, bool flushToEnd,
                                        LONG timeout) {
  if (!m_pBuffer) return NotConnected();
  const HRESULT hrTarget = ClearSafeArrayTarget(ppsaData, m_pErrorReporter);
  if (FAILED(hrTarget)) return hrTarget;
  const CCallDeadline call(this, timeout);
  switch (eType) {
    case kListUi1:
      return ReadBlockToSafeArray<BYTE>(seekToBlock, flushToEnd, ppsaData);
    case kListI2:
      return ReadBlockToSafeArray<SHORT>(seekToBlock, flushToEnd, ppsaData);
    case kListI4:
      return ReadBlockToSafeArray<LONG>(seekToBlock, flushToEnd, ppsaData);
    case kListR4:
      return ReadBlockToSafeArray<float>(seekToBlock, flushToEnd, ppsaData);
    case kListR8:
      return ReadBlockToSafeArray<double>(seekToBlock, flushToEnd, ppsaData);
    default:
      return m_pErrorReporter->ReportInvalidValue("eType", eType, "%d", "");
  }
}

HRESULT CIoSession::ReadIEEEBlockNoPoll(NumberPointer values, LONG maxCount, LONG* pCount, bool seekToBlock,
                                        bool flushToEnd, LONG timeout) {
  return std::visit(
      [&](auto* data) { return ReadBlockValues(data, maxCount, pCount, seekToBlock, flushToEnd, timeout); }, values);
}
