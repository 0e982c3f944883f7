/*
 * Buffers both directions between the formatted conversions and a message-based device. On the
 * read side a fill holds one piece of a message: the unread count includes a trailing read
 * terminator, the available count leaves it out, and m_bEnd tells whether the device has finished
 * the message, so that the next fill begins a new one. The write side gathers bytes until its
 * buffer overflows or a flush ends the command and adds the write terminator. An optional observer
 * is told what was sent and can have an incoming message dropped. ExpectBinaryData belongs between
 * reading a block's header and its data, EndOfCountedRawRead after a ReadRaw.
 */
#include "formatted_io/instr_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "comrt/exception.h"
#include "comrt/variant.h"
#include "base/error_reporter.h"
#include "base/read_limit.h"
#include "formatted_io/validate_safe_array.h"
#include "formatted_io/low_level_io.h"

namespace {

constexpr LONG kDefaultBufferSize = 4096;
constexpr LONG kDiscardChunk = 1000;
constexpr LONG kSessionTimeout = -2;  // keeps the session's current I/O timeout

BYTE* Bytes(char* p) { return reinterpret_cast<BYTE*>(p); }

}  // namespace

CInstrBuffer::CInstrBuffer(ILowLevelIo* device, IErrorReporter* reporter, std::string_view readTerminator,
                           std::string_view writeTerminator, IReplyObserver* observer)
    : m_pDevice(device),
      m_pErrorReporter(reporter),
      m_pObserver(observer),
      m_strWriteTerminator(writeTerminator),
      m_strReadTerminator(readTerminator) {
  // The terminators are already stored at this point, which the write buffer needs because its
  // storage includes room for one. A failure cannot be returned from here; it surfaces as
  // E_OUTOFMEMORY at the first fill or write.
  AllocateReadBuffer(kDefaultBufferSize);
  AllocateWriteBuffer(kDefaultBufferSize);
}

// ---- Reading

HRESULT CInstrBuffer::FillReadBuffer() {
  if (m_nReadBufferSize < 1) return E_OUTOFMEMORY;  // a failed allocation left no storage
  // If the previous message has ended, this fill starts a new one. Only then is the observer asked
  // about dropping, so the middle of a message is not mistaken for its start.
  const bool begins = m_bEnd;
  HRESULT hr = S_OK;
  LONG got = 0;
  // Each pass takes the start of one message; when the observer wants that message dropped, the
  // next pass reads over it.
  do {
    // A fill that may meet a late reply reads on while the message goes on and the storage has room, so
    // that it sees all of one, however the device splits it.
    const bool judging = begins && m_pObserver && m_pObserver->JudgingLateReplies();
    // The storage can be larger than the size that was set, because AllocateReadBuffer keeps at
    // least kMinReadStorage. An ordinary fill stays within the set size.
    const LONG room = judging ? static_cast<LONG>(m_readBuffer.size()) : m_nReadBufferSize;
    got = 0;
    LONG n = 0;
    do {
      n = 0;
      hr = m_pDevice->LowLevelReadNoPoll(Bytes(m_readBuffer.data() + got), room - got, &n, kSessionTimeout);
      got += std::clamp(n, LONG{0}, room - got);  // a device never gets to overrun us
      if (FAILED(hr)) {
        if (got > 0) {  // a message began, and its rest is still on its way
          if (begins) ShouldDropMessage({m_readBuffer.data(), static_cast<size_t>(got)}, false);
          MessageCut();
        }
        return hr;
      }
    } while (judging && hr == MoreDataStatus && n > 0 && got < room);
  } while (begins && got > 0 &&
           ShouldDropMessage({m_readBuffer.data(), static_cast<size_t>(got)}, hr != MoreDataStatus));
  m_nUnreadCount = got;
  m_nReadPosition = 0;
  m_bEnd = hr != MoreDataStatus;
  m_bTerminatorConsumed = false;
  // This has to follow the update of m_bEnd, since terminator bytes count as a terminator only at
  // the end of a message.
  m_nAvailableCount = GetAvailableCount();
  return hr;
}

bool CInstrBuffer::ShouldDropMessage(std::string_view start, bool whole) {
  return m_pObserver && m_pObserver->ShouldDropMessage(start, whole);
}

bool CInstrBuffer::UnreadEndsWithTerminator() const {
  // With the terminator "\n" and "1.5\n" unread at the end of a message, the unread count is 4 and
  // the available count 3. The same bytes in the middle of a message are all data.
  const auto length = static_cast<LONG>(m_strReadTerminator.size());
  return m_bEnd && length > 0 && m_nUnreadCount >= length &&
         std::memcmp(m_readBuffer.data() + m_nReadPosition + m_nUnreadCount - length, m_strReadTerminator.data(),
                     length) == 0;
}

LONG CInstrBuffer::GetAvailableCount() const {
  return UnreadEndsWithTerminator() ? m_nUnreadCount - static_cast<LONG>(m_strReadTerminator.size())
                                    : m_nUnreadCount;
}

// Hands out n bytes, where n must not exceed the unread count. With strip set, a terminator left
// alone at the end is taken along: after 3 bytes of "1.5\n" the position moves on to 4, nothing is
// unread, and m_bTerminatorConsumed lets UnreadChar undo the step. Raw reads pass false, because
// for them the terminator is data.
void CInstrBuffer::CopyFromReadBuffer(char* dest, LONG n, bool strip) {
  if (n > 0 && dest) std::memcpy(dest, m_readBuffer.data() + m_nReadPosition, n);
  m_nUnreadCount -= n;
  m_nReadPosition += n;
  // A raw read may take terminator bytes that were not counted as available, which would push the
  // count below zero.
  m_nAvailableCount = std::max(LONG{0}, m_nAvailableCount - n);
  m_bTerminatorConsumed = false;
  const auto length = static_cast<LONG>(m_strReadTerminator.size());
  if (strip && m_nUnreadCount == length && UnreadEndsWithTerminator()) {
    m_nUnreadCount = 0;
    m_nReadPosition += length;
    m_bTerminatorConsumed = true;
  }
}

// Gathers up to count bytes of one message, refilling as needed. With a buffer size of 4 and the
// message "ABCDEF\n", a request for 10 fills "ABCD", copies it, fills "EF\n", copies 2 more and
// returns S_OK with 6 delivered.
HRESULT CInstrBuffer::ReadBuffered(char* pBuf, LONG count, LONG* pDelivered) {
  HRESULT hr = S_OK;
  LONG delivered = 0;
  // Nothing available means either a new message or the next piece of the current one. A lone
  // terminator left over from an empty message is overwritten by this fill.
  if (count >= 1 && m_nAvailableCount == 0) hr = FillReadBuffer();
  while (SUCCEEDED(hr)) {
    if (m_nAvailableCount > 0) {
      const LONG n = std::min(count - delivered, m_nAvailableCount);
      CopyFromReadBuffer(pBuf + delivered, n, true);
      delivered += n;
    }
    // Refilling only while the message goes on keeps one call from running into the next message.
    if (m_nAvailableCount < count - delivered && !m_bEnd) hr = FillReadBuffer();
    // A fill that brought no data also ends the loop, so a silent device cannot keep it spinning.
    if (delivered >= count || m_nAvailableCount == 0) break;
  }
  *pDelivered = delivered;
  if (FAILED(hr)) return hr;
  return m_nAvailableCount > 0 || !m_bEnd ? MoreDataStatus : S_OK;
}

// The status comes with the byte: for "1\n" the character "1" already returns S_OK, because its
// terminator is taken along.
HRESULT CInstrBuffer::ReadChar(char* pch) { return Read(pch, 1, nullptr, false); }

HRESULT CInstrBuffer::Read(char* pBuf, LONG count, LONG* pActual, bool discardRest) {
  if (!pBuf) return m_pErrorReporter->ReportNullPointer("pBuf", "");
  if (count < 0) return E_INVALIDARG;
  LONG delivered = 0;
  HRESULT hr = ReadBuffered(pBuf, count, &delivered);
  // The count is stored even when the read fails, so the caller can tell how much arrived before
  // the failure.
  if (pActual) *pActual = delivered;
  if (FAILED(hr)) return hr;
  return discardRest ? ClearReadBuffer() : hr;
}

HRESULT CInstrBuffer::Read(unsigned char* pBuf, LONG count, LONG* pActual, bool discardRest) {
  return Read(reinterpret_cast<char*>(pBuf), count, pActual, discardRest);
}

// Appends to *bytes, which the callers pass empty. Memory grows by at most 4096 bytes ahead of the
// data, so a huge count costs only what really arrives; a count of 10000 is read as 4096, 4096 and
// 1808.
HRESULT CInstrBuffer::ReadAll(LONG count, bool discardRest, std::string* bytes) {
  if (count < 0) return E_INVALIDARG;
  HRESULT hr = S_OK;
  LONG got = 0;
  do {
    // Reached again only when the message goes on and more was asked for, so the limit is an error
    // only while data are still wanted.
    if (bytes->size() >= kMaxReadBytes) return m_pErrorReporter->ReportIoError(ReadLimitExceeded());
    const LONG chunk = std::min(count - static_cast<LONG>(bytes->size()), kDefaultBufferSize);
    const size_t before = bytes->size();
    bytes->resize(before + chunk);
    hr = ReadBuffered(bytes->data() + before, chunk, &got);
    // Cuts off the part of the chunk that was not filled, also before a failure is returned.
    bytes->resize(before + got);
    if (FAILED(hr)) return hr;
  } while (hr == MoreDataStatus && got > 0 && static_cast<LONG>(bytes->size()) < count);
  return discardRest ? ClearReadBuffer() : hr;
}

HRESULT CInstrBuffer::Read(BSTR* pbstrBuf, LONG count, bool discardRest) {
  if (!pbstrBuf) return m_pErrorReporter->ReportNullPointer("pbstrBuf", "");
  *pbstrBuf = nullptr;
  try {
    std::string bytes;
    HRESULT hr = ReadAll(count, discardRest, &bytes);
    if (FAILED(hr)) return hr;
    // The BSTR carries the raw bytes, one per byte of length, without widening them to UTF-16. The
    // caller owns it and frees it with SysFreeString.
    BSTR result = SysAllocStringByteLen(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (!result) return m_pErrorReporter->ReportOutOfMemory("Could not allocate BSTR memory for Read.");
    *pbstrBuf = result;
    return hr;
  } catch (const std::bad_alloc&) {
    return m_pErrorReporter->ReportOutOfMemory("Could not allocate BSTR memory for Read.");
  }
}

HRESULT CInstrBuffer::Read(SAFEARRAY** ppsaBuf, LONG count, bool discardRest) {
  if (!ppsaBuf) return m_pErrorReporter->ReportNullPointer("ppsaBuf", "");
  *ppsaBuf = nullptr;
  try {
    std::string bytes;
    HRESULT hr = ReadAll(count, discardRest, &bytes);
    if (FAILED(hr)) return hr;
    SAFEARRAY* result = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (!result) return m_pErrorReporter->ReportOutOfMemory("Could not allocate SAFEARRAY memory for Read.");
    void* data = nullptr;
    HRESULT hrAccess = SafeArrayAccessData(result, &data);
    if (SUCCEEDED(hrAccess)) {
      if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
      hrAccess = SafeArrayUnaccessData(result);
    }
    // The array is not yet in the caller's hands, so it is destroyed here.
    if (FAILED(hrAccess)) {
      SafeArrayDestroy(result);
      return hrAccess;
    }
    *ppsaBuf = result;
    // Returns the read's own status, so that MoreDataStatus is not lost behind the success of the
    // array calls.
    return hr;
  } catch (const std::bad_alloc&) {
    return m_pErrorReporter->ReportOutOfMemory("Could not allocate SAFEARRAY memory for Read.");
  }
}

HRESULT CInstrBuffer::UnreadChar() {
  // Position 0 means that no byte before the current one is held, as after a fill, a reset or a
  // raw read that went to the device.
  if (m_nReadPosition == 0) {
    return m_pErrorReporter->ReportOutOfMemory(
        "Can't push character back into read buffer.  Buffer has not been read from.");
  }
  if (m_bTerminatorConsumed) {  // the byte given back is the data byte before the terminator
    const auto length = static_cast<LONG>(m_strReadTerminator.size());
    m_nReadPosition -= length;
    m_nUnreadCount += length;
    m_bTerminatorConsumed = false;
  }
  // After "1.5\n" was read to its end, the block above has moved the position from 4 back to 3
  // with 1 byte unread; this step makes it 2 with 2 unread, and "5" is available again.
  --m_nReadPosition;
  ++m_nUnreadCount;
  ++m_nAvailableCount;
  return S_OK;
}

HRESULT CInstrBuffer::ReadRaw(char* pBuf, LONG count, LONG* pActual, bool discardRest) {
  if (!pBuf) return m_pErrorReporter->ReportNullPointer("pBuf", "");
  if (count < 0) return E_INVALIDARG;
  if (pActual) *pActual = 0;
  bool termCharOn = false;
  // The device's termination character is switched off for the read, as a data byte equal to it
  // would otherwise end the transfer early. From there on failures fall through to the end of the
  // method instead of returning, so that the setting is restored.
  HRESULT hr = m_pDevice->GetTerminationCharacterEnabled(&termCharOn);
  if (FAILED(hr)) return hr;
  if (termCharOn) {
    hr = m_pDevice->SetTerminationCharacterEnabled(false);
    if (FAILED(hr)) return hr;
  }

  // Uses the unread count, not the available one, so a buffered terminator is delivered as data
  // too.
  const LONG buffered = std::min(m_nUnreadCount, count);
  CopyFromReadBuffer(pBuf, buffered, false);
  LONG actual = buffered;
  m_bLastRawIsTermChar = false;
  // The rest comes straight from the device: a fill that ended at a terminator byte inside binary data
  // did not end the data.
  if (count > buffered) {
    LONG got = 0;
    hr = m_pDevice->LowLevelReadNoPoll(Bytes(pBuf + buffered), count - buffered, &got, kSessionTimeout);
    got = std::clamp(got, LONG{0}, count - buffered);
    // The answer is ignored: the bytes are already in the caller's buffer, so the observer is only
    // shown the start of the new message.
    if (m_bEnd && got > 0) ShouldDropMessage({pBuf + buffered, static_cast<size_t>(got)}, false);
    if (SUCCEEDED(hr)) {
      actual += got;
      m_bLastRawIsTermChar = termCharOn && got > 0 && !m_strReadTerminator.empty() &&
                             pBuf[actual - 1] == m_strReadTerminator.back();
      m_bEnd = hr != MoreDataStatus;
      m_nReadPosition = 0;  // the last byte delivered is not in the read buffer: nothing to push back
    } else if (got > 0) {  // a message began, and its rest is still on its way
      MessageCut();
    }
  } else {
    // A message whose unread rest is its terminator has ended, as the buffered reads see it.
    hr = m_nAvailableCount > 0 || !m_bEnd ? MoreDataStatus : S_OK;
  }
  if (pActual) *pActual = actual;
  if (SUCCEEDED(hr) && discardRest) hr = ClearReadBuffer();

  if (termCharOn) {
    const HRESULT hrRestore = m_pDevice->SetTerminationCharacterEnabled(true);
    // A successful restore keeps the read's status, which may be MoreDataStatus; a failed one is
    // reported only if the read itself succeeded.
    if (SUCCEEDED(hr)) hr = hrRestore == S_OK ? hr : hrRestore;
  }
  return hr;
}

// With the termination character off, the device read stopped at its count; had it been on, a last byte
// equal to it would have ended the message there, and on a stream nothing else will.
HRESULT CInstrBuffer::EndOfCountedRawRead() {
  if (m_bEnd || m_nUnreadCount > 0 || !m_bLastRawIsTermChar) return MoreDataStatus;
  // With the end set, ClearReadBuffer has nothing to drain and the next fill counts as the start
  // of a new message.
  m_bEnd = true;
  return S_OK;
}

// On a stream the device read that brought the header may have ended at the terminator's bytes in the
// data, and the header's last byte may have taken them along as the end of the message. Within the
// block's length they are data, and the message goes on past them to its own terminator.
void CInstrBuffer::ExpectBinaryData(LONG length) {
  if (length < 1) return;
  if (m_bTerminatorConsumed) {
    const auto terminator = static_cast<LONG>(m_strReadTerminator.size());
    m_nReadPosition -= terminator;
    m_nUnreadCount += terminator;
    m_bTerminatorConsumed = false;
  }
  // For a block of 24 bytes with 10 unread, a "\n" in the tenth place lies inside the data, so the
  // message is reopened and all 10 become available. With 25 unread the "\n" comes after the block
  // and remains the terminator.
  if (m_nUnreadCount <= length && UnreadEndsWithTerminator()) m_bEnd = false;
  m_nAvailableCount = GetAvailableCount();
}

void CInstrBuffer::ResetReadSide() {
  m_nUnreadCount = m_nAvailableCount = m_nReadPosition = 0;
  m_bEnd = true;
  m_bTerminatorConsumed = false;
}

// Drops what is buffered and, if the message has not ended, reads the rest from the device in
// chunks and throws it away. After an ended message the device is not touched.
HRESULT CInstrBuffer::ClearReadBuffer() {
  HRESULT hr = S_OK;
  if (!m_bEnd) {
    do {
      BSTR chunk = nullptr;
      hr = m_pDevice->LowLevelReadStringNoPoll(&chunk, kDiscardChunk, kSessionTimeout);
      const bool empty = SysStringByteLen(chunk) == 0;
      SysFreeString(chunk);
      if (hr == MoreDataStatus && empty) hr = S_OK;  // a device that delivers nothing is not drained forever
    } while (hr == MoreDataStatus);
  }
  ResetReadSide();
  m_bEnd = SUCCEEDED(hr);  // after a failed drain the rest of the message is still on its way
  return hr;
}

// ---- Writing

HRESULT CInstrBuffer::AppendToWriteBuffer(const char* src, LONG count, LONG* pActual, bool flush, bool data) {
  if (count < 0) return E_INVALIDARG;
  if (m_nWriteBufferSize < 1) return E_OUTOFMEMORY;  // a failed allocation left no storage
  // Bytes are copied in pieces that fit. With a size of 4096 and an empty buffer, 5000 bytes
  // become a block of 4096 sent without END and 904 that wait; exactly 4096 bytes all wait.
  LONG taken = 0;
  while (taken < count) {
    // A full buffer is sent only when more bytes follow, so the last block of a command always goes out
    // with the final flush and carries the terminator and END.
    if (m_nWriteCount == m_nWriteBufferSize) {
      const HRESULT hr = Flush(false);
      if (FAILED(hr)) return hr;
    }
    const LONG n = std::min(count - taken, m_nWriteBufferSize - m_nWriteCount);
    std::memcpy(&m_writeBuffer[m_nWriteCount], src + taken, n);
    m_nWriteCount += n;
    taken += n;
  }
  // Counts the text bytes written since the last data byte, for AppendWriteTerminator. The sum is
  // made in 64 bits and capped, as the counter may already stand at INT32_MAX. It must be updated
  // before the flush below, which uses it.
  if (count > 0) m_nTextSinceData = data ? 0 : std::min<int64_t>(INT32_MAX, int64_t{m_nTextSinceData} + count);
  const HRESULT hr = flush ? Flush(true) : S_OK;
  if (SUCCEEDED(hr) && pActual) *pActual = taken;
  return hr;
}

// Returns how many bytes it put behind the buffered ones, leaving m_nWriteCount alone. Text that
// already ends with the terminator gets no second one: "*RST\n" goes out as it is. Binary data
// whose last byte happens to be "\n" do get one, because the text counter is then 0.
LONG CInstrBuffer::AppendWriteTerminator() {
  const auto length = static_cast<LONG>(m_strWriteTerminator.size());
  if (length == 0) return 0;
  if (m_nWriteCount >= length && m_nTextSinceData >= length &&
      std::memcmp(&m_writeBuffer[m_nWriteCount - length], m_strWriteTerminator.data(), length) == 0) {
    return 0;
  }
  // There is room even when the buffer is full, since the storage is allocated larger than the
  // buffer size by the terminator's length.
  std::memcpy(&m_writeBuffer[m_nWriteCount], m_strWriteTerminator.data(), length);
  return length;
}

// Sends the buffered bytes; end tells whether they finish the command. An empty buffer sends
// nothing, not even a terminator.
HRESULT CInstrBuffer::Flush(bool end) {
  if (m_nWriteCount < 1) return S_OK;
  HRESULT hr = S_OK;
  bool restoreSendEnd = false;
  // A block in the middle of a command must not carry END, or the device would take it for the
  // whole command. The setting is switched back below, whether or not the write succeeded.
  if (!end) {
    bool sendEnd = false;
    hr = m_pDevice->GetSendEndEnabled(&sendEnd);
    if (SUCCEEDED(hr) && sendEnd) {
      hr = m_pDevice->SetSendEndEnabled(false);
      restoreSendEnd = SUCCEEDED(hr);
    }
  }
  if (SUCCEEDED(hr)) {
    const LONG length = m_nWriteCount + (end ? AppendWriteTerminator() : 0);
    LONG written = 0;
    hr = m_pDevice->LowLevelWriteNoPoll(Bytes(m_writeBuffer.data()), length, &written, kSessionTimeout);
    written = std::clamp(written, LONG{0}, length);
    // The observer gets the bytes the device accepted, also after a failed or short write.
    if (m_pObserver) m_pObserver->Sent({m_writeBuffer.data(), static_cast<size_t>(written)});
    if (SUCCEEDED(hr) && written < length) {
      hr = m_pErrorReporter->ReportIoError("Flush of formatted I/O write buffer only successfully sent " +
                                           std::to_string(written) + " of " + std::to_string(length) +
                                           " bytes to the device.");
    }
  }
  // A command that could not be sent whole is dropped with its failure: kept, it would go out glued to the
  // start of the next command.
  m_nWriteCount = 0;
  // The next command starts with no data before it, so its whole content counts as text.
  if (end || FAILED(hr)) m_nTextSinceData = INT32_MAX;
  if (FAILED(hr) && m_pObserver) m_pObserver->CommandDropped();
  if (restoreSendEnd) {
    const HRESULT hrRestore = m_pDevice->SetSendEndEnabled(true);
    if (SUCCEEDED(hr)) hr = hrRestore;
  }
  return hr;
}

HRESULT CInstrBuffer::WriteChar(char ch, bool flush) { return AppendToWriteBuffer(&ch, 1, nullptr, flush); }

HRESULT CInstrBuffer::Write(BSTR text, LONG* pActual, bool flush) {
  try {
    const std::string ansi = BstrToAnsi(text);
    return AppendToWriteBuffer(ansi.data(), static_cast<LONG>(ansi.size()), pActual, flush);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CInstrBuffer::Write(SAFEARRAY* psa, LONG count, LONG* pActual, bool flush) {
  HRESULT hr = ValidateSafeArray(psa, VT_UI1, m_pErrorReporter);
  if (FAILED(hr)) return hr;
  // The elements are single bytes, so the element count is also the limit for count.
  if (count < 0 || static_cast<ULONG>(count) > SafeArrayElementCount(psa)) return E_INVALIDARG;
  void* data = nullptr;
  hr = SafeArrayAccessData(psa, &data);
  if (FAILED(hr)) return hr;
  hr = AppendToWriteBuffer(static_cast<const char*>(data), count, pActual, flush);
  const HRESULT hrUnlock = SafeArrayUnaccessData(psa);
  // The array is released on both paths, and a failure to write takes precedence over one to
  // release.
  return FAILED(hr) ? hr : hrUnlock;
}

// The length comes from strlen, so the text ends at its first zero byte; content that may hold
// zeros needs the overload with a count.
HRESULT CInstrBuffer::Write(const char* text, LONG* pActual, bool flush) {
  if (!text) return m_pErrorReporter->ReportNullPointer("text", "");
  return AppendToWriteBuffer(text, static_cast<LONG>(std::strlen(text)), pActual, flush);
}

HRESULT CInstrBuffer::Write(const char* pBuf, LONG count, LONG* pActual, bool flush) {
  if (!pBuf) return m_pErrorReporter->ReportNullPointer("pBuf", "");
  return AppendToWriteBuffer(pBuf, count, pActual, flush);
}

// Same as Write, except that the bytes are marked as data, so that their last ones are not taken
// for a write terminator.
HRESULT CInstrBuffer::WriteData(const char* pBuf, LONG count, LONG* pActual, bool flush) {
  if (!pBuf) return m_pErrorReporter->ReportNullPointer("pBuf", "");
  return AppendToWriteBuffer(pBuf, count, pActual, flush, true);
}

// ---- Sizes and terminators

HRESULT CInstrBuffer::AllocateReadBuffer(LONG size) {
  try {
    std::vector<char> storage(std::max(size, kMinReadStorage));  // the old storage stays when this fails
    m_readBuffer.swap(storage);
  } catch (const std::bad_alloc&) {
    return m_pErrorReporter->ReportOutOfMemory("Couldn't allocate formatted I/O read buffer with a capacity of " +
                                               std::to_string(size) + " bytes.");
  }
  // The size that was asked for is recorded, not the possibly larger storage. The reset forgets
  // unread bytes, which is why SetBufferSize clears the read side first.
  m_nReadBufferSize = size;
  ResetReadSide();
  return S_OK;
}

HRESULT CInstrBuffer::AllocateWriteBuffer(LONG size) {
  try {
    std::vector<char> storage(static_cast<size_t>(size) + m_strWriteTerminator.size());
    m_writeBuffer.swap(storage);
  } catch (const std::bad_alloc&) {
    return m_pErrorReporter->ReportOutOfMemory("Couldn't allocate formatted I/O write buffer with a capacity of " +
                                               std::to_string(size) + " bytes.");
  }
  m_nWriteBufferSize = size;
  // Pending bytes are forgotten, so they have to be flushed before this call.
  m_nWriteCount = 0;
  return S_OK;
}

// 0 selects the read buffer, 1 the write buffer and 2 both; other values are ignored with S_OK,
// whatever the size. With 2, the read buffer has already changed when the write side fails.
HRESULT CInstrBuffer::SetBufferSize(int which, LONG size) {
  if (which < 0 || which > 2) return S_OK;
  if (size < 1) return E_INVALIDARG;
  HRESULT hr = S_OK;
  if (which == 0 || which == 2) {
    hr = ClearReadBuffer();
    if (FAILED(hr)) return hr;
    hr = AllocateReadBuffer(size);
    if (FAILED(hr)) return hr;
  }
  if (which == 1 || which == 2) {
    // Pending text goes out as a finished command, with terminator and END.
    hr = Flush(true);
    if (FAILED(hr)) return hr;
    hr = AllocateWriteBuffer(size);
  }
  return hr;
}

HRESULT CInstrBuffer::GetReadBufferSize(LONG* pSize) {
  if (!pSize) return E_POINTER;
  *pSize = m_nReadBufferSize;
  return S_OK;
}

HRESULT CInstrBuffer::GetWriteBufferSize(LONG* pSize) {
  if (!pSize) return E_POINTER;
  *pSize = m_nWriteBufferSize;
  return S_OK;
}

HRESULT CInstrBuffer::SetWriteTerminator(std::string_view terminator) {
  try {
    std::string copy(terminator);
    // Both steps that can run out of memory come before the swap, so a failure leaves the old
    // terminator in force. Pending bytes survive the resize, as they lie within the first
    // m_nWriteBufferSize bytes.
    m_writeBuffer.resize(static_cast<size_t>(m_nWriteBufferSize) + copy.size());
    m_strWriteTerminator.swap(copy);
  } catch (const std::bad_alloc&) {
    return m_pErrorReporter->ReportOutOfMemory("Couldn't allocate formatted I/O write buffer with a capacity of " +
                                               std::to_string(m_nWriteBufferSize) + " bytes.");
  }
  return S_OK;
}

// Changes only the string that the read side compares with; the device's own termination character
// is not set here.
HRESULT CInstrBuffer::SetReadTerminator(std::string_view terminator) {
  return CallAtBoundary([&] {
    m_strReadTerminator.assign(terminator);
    return S_OK;
  });
}
