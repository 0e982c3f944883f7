#include "io/base_session.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "comrt/error_info.h"
#include "comrt/exception.h"
#include "base/error_reporter.h"
#include "io/instr_error_poller.h"
#include "base/c_locale.h"
#include "base/commands_begun.h"
#include "base/read_limit.h"
#include "base/shown_reply.h"
#include "formatted_io/formatted_io.h"
#include "io/chunked_text.h"
#include "io/marker_exchange.h"
#include "io/number_element.h"
#include "io/call_deadline.h"
#include "resources/message_table.h"
#include "visa_com/visa_com.h"

namespace {

// Stale input is read in large pieces: an instrument that kept talking may have megabytes on their way.
constexpr LONG kStaleInputChunk = 1 << 20;
constexpr LONG kImmediate = 0;
constexpr LONG kDirectReadChunk = 4096;

// How much of a message's end is kept to recognise a marker's reply: as much as the buffer judges whole, with
// its line end, when a late one comes (a few identities of up to a kilobyte each).
constexpr size_t kMarkerReplyTail = CInstrBuffer::kMinReadStorage - 2;

std::string_view NonNullView(std::string_view text) { return text.data() ? text : std::string_view(""); }

}  // namespace

// ---- Helpers

HRESULT CIoSession::NotConnected() {
  if (m_pErrorReporter) return m_pErrorReporter->ReportNotConnected("");
  return FindMessage(MSG_NOT_CONNECTED)->status;
}

HRESULT CIoSession::NullPointer(std::string_view operation, std::string_view parameter) {
  return m_pErrorReporter ? m_pErrorReporter->ReportNullPointer(operation, parameter, "") : E_POINTER;
}

HRESULT CIoSession::IoError(std::string_view description) {
  if (!m_pErrorReporter) return E_FAIL;
  SetErrorInfo(0, nullptr);
  return m_pErrorReporter->ReportIoError(description);
}

HRESULT CIoSession::ReadLimitReached() {
  m_ledger.MarkUnsure();
  return IoError(ReadLimitExceeded());
}

HRESULT CIoSession::NoNumberInReply() {
  constexpr auto kShownLength = static_cast<LONG>(kShownReplyLength);
  std::array<char, kShownLength> text;
  LONG got = 0;
  // No more than is shown is read: the rest of the reply may not have come yet.
  const HRESULT hr = m_pBuffer->Read(text.data(), kShownLength, &got, false);
  const std::string_view start(text.data(),
                               SUCCEEDED(hr) ? static_cast<size_t>(std::clamp(got, LONG{0}, kShownLength)) : 0);
  SetErrorInfo(0, nullptr);
  return m_pErrorReporter->ReportUnexpectedResponse("The reply " + QuotedReply(start, hr == MoreDataStatus) +
                                                    " holds no number where one was asked for.");
}

HRESULT CIoSession::Polled(HRESULT hr, bool complete) { return SUCCEEDED(hr) && complete ? PollErrors() : hr; }

// ---- Session control

HRESULT CIoSession::Open(std::string_view, IInstrErrorPoller* poller, IErrorReporter* reporter,
                         IEnumFormatter* formatter) {
  if (!poller || !reporter || !formatter) return E_POINTER;
  m_pBuffer.reset();
  try {
    m_pBuffer = std::make_unique<CInstrBuffer>(static_cast<ILowLevelIo*>(this), reporter, m_strReadTerminator,
                                               m_strWriteTerminator, &m_ledger);
  } catch (const std::bad_alloc&) {
    return reporter->ReportOutOfMemory("Failed to create the formatted I/O read and write buffers.");
  }
  m_pErrorPoller = poller;
  m_pErrorReporter = reporter;
  m_pEnumFormatter = formatter;
  m_ledger.Reset();
  m_nMarker = 0;
  m_nAwaitedMarker = 0;
  return S_OK;
}

HRESULT CIoSession::Close() {
  m_pBuffer.reset();
  m_ledger.Reset();
  m_nMarker = 0;
  m_nAwaitedMarker = 0;
  m_pErrorPoller = nullptr;
  m_pErrorReporter = nullptr;
  m_pEnumFormatter = nullptr;
  return S_OK;
}

HRESULT CIoSession::SetReadTerminator(std::string_view terminator) {
  return CallAtBoundary([&] {
    m_strReadTerminator = terminator;
    return m_pBuffer ? m_pBuffer->SetReadTerminator(terminator) : S_OK;
  });
}

HRESULT CIoSession::SetWriteTerminator(std::string_view terminator) {
  return CallAtBoundary([&] {
    m_strWriteTerminator = terminator;
    return m_pBuffer ? m_pBuffer->SetWriteTerminator(terminator) : S_OK;
  });
}

HRESULT CIoSession::SetBufferSize(LONG which, LONG size) {
  // Resizing the read buffer first discards the rest of the current reply.
  return AsOneOperation(kKeepTimeout, [&] { return m_pBuffer->SetBufferSize(which, size); });
}

HRESULT CIoSession::Flush(bool sendEnd, LONG timeout) {
  if (!m_pBuffer) return NotConnected();
  const CCallDeadline call(this, timeout);
  return m_pBuffer->Flush(sendEnd);
}

HRESULT CIoSession::ClearReadBuffer(LONG timeout) {
  if (!m_pBuffer) return NotConnected();
  const CCallDeadline call(this, timeout);
  return m_pBuffer->ClearReadBuffer();
}

HRESULT CIoSession::PollErrors() {
  if (!m_pBuffer) return NotConnected();
  return m_pErrorPoller->PollForErrors();
}

// ---- Formatted operations

HRESULT CIoSession::VPrintfNoPoll(std::string_view format, FormatArgs* args, LONG timeout) {
  if (!m_pBuffer) return NotConnected();
  if (!args) return E_POINTER;
  return CallAtBoundary([&] {
    const CCallDeadline call(this, timeout);
    const HRESULT hr = GetBackInStep(ReplyOwner::kDriver);
    return FAILED(hr) ? hr : CFormattedIo::PrintV(m_pBuffer.get(), m_pEnumFormatter, format, *args);
  });
}

// The polled formatted operations poll within the call's timeout too.
HRESULT CIoSession::VPrintf(std::string_view format, FormatArgs* args, LONG timeout) {
  return AsOneOperation(timeout, [&] {
    const HRESULT hr = VPrintfNoPoll(format, args, timeout);
    return Polled(FAILED(hr) ? hr : Flush(true, timeout));
  });
}

HRESULT CIoSession::VScanfNoPoll(std::string_view format, FormatArgs* args, LONG timeout) {
  if (!m_pBuffer) return NotConnected();
  if (!args) return E_POINTER;
  return CallAtBoundary([&] {
    const CCallDeadline call(this, timeout);
    return CFormattedIo::ScanV(m_pBuffer.get(), m_pEnumFormatter, format, *args);
  });
}

HRESULT CIoSession::VScanf(std::string_view format, FormatArgs* args, LONG timeout) {
  return AsOneOperation(timeout, [&] {
    const HRESULT hr = VScanfNoPoll(format, args, timeout);
    return Polled(FAILED(hr) ? hr : ClearReadBuffer(timeout));
  });
}

HRESULT CIoSession::VQueryfNoPoll(std::string_view writeFormat, std::string_view readFormat, FormatArgs* args,
                                  LONG timeout) {
  if (!m_pBuffer) return NotConnected();
  if (!args) return E_POINTER;
  return CallAtBoundary([&] {
    const CCallDeadline call(this, timeout);
    HRESULT hr = GetBackInStep(ReplyOwner::kDriver);
    if (SUCCEEDED(hr)) hr = CFormattedIo::PrintV(m_pBuffer.get(), m_pEnumFormatter, writeFormat, *args);
    if (SUCCEEDED(hr)) hr = m_pBuffer->Flush(true);
    if (FAILED(hr)) return hr;
    return CFormattedIo::ScanV(m_pBuffer.get(), m_pEnumFormatter, readFormat, *args);
  });
}

HRESULT CIoSession::VQueryf(std::string_view writeFormat, std::string_view readFormat, FormatArgs* args, LONG timeout) {
  return AsOneOperation(timeout, [&] { return Polled(VQueryfNoPoll(writeFormat, readFormat, args, timeout)); });
}

// ---- Queries

HRESULT CIoSession::GetBackInStep(ReplyOwner commandOwner) {
  CountCommandBegun();  // so that the caller of a driver call learns that it talked to the meter
  if (m_pBuffer->HoldsCommand()) return S_OK;  // settled when the command began
  if (m_ledger.LineOpen()) {
    if (m_ledger.LineOwner() == commandOwner) return S_OK;  // its own line goes on
    const HRESULT hr = EndOpenLine();
    if (FAILED(hr)) return hr;
  }
  const bool othersWrote = OthersWrote();
  if (othersWrote || m_pBuffer->InMessage()) m_ledger.MarkUnsure();
  m_pBuffer->ForgetUnreadInput();
  const bool firstCommand = m_pCall->ClaimFirstCommand();
  const bool arrived = InputArrived();
  if (!arrived && !m_ledger.Owed()) return S_OK;
  // Getting back in step, the arrived input dropped first, has the I/O timeout of its own, so that a meter
  // slow to answer, but within the timeout, still gets back in step; the rest of the operation has the
  // whole timeout again. A later command of the operation (its status poll) shares what is left.
  if (firstCommand) m_pCall->Restart();
  // Dropping arrived input pays for no owed reply: a stray line may have come before the reply.
  bool keptComing = false;
  HRESULT hr = arrived ? DropArrivedInput(&keptComing) : S_OK;
  if (SUCCEEDED(hr) && m_ledger.Owed()) hr = ExchangeMarker(keptComing);
  if (SUCCEEDED(hr) && firstCommand) m_pCall->Restart();
  return hr;
}

// A command never joins the line that the other road left open: the instrument would read the two as one
// command. The line ends first, on the account of the road that opened it. A line end does not end a line
// inside a string or block data, and whatever is sent there becomes part of them: the command is refused.
HRESULT CIoSession::EndOpenLine() {
  if (!m_ledger.LineEndEndsLine()) {
    return IoError(
        "The last write left its line inside a string or block data, which a line end does not end: the command "
        "was not sent, so that it does not become part of them. Finish the string or block with a direct write.");
  }
  constexpr BYTE kLineEnd = CProgramMessageScanner::kLineEnd;
  LONG written = 0;
  const HRESULT hr = LowLevelWriteNoPoll(&kLineEnd, 1, &written, kKeepTimeout);
  m_ledger.Sent(written > 0 ? "\n" : "", m_ledger.LineOwner());
  return hr;
}

// Input that arrived before the command answers nothing the command asks: the rest of a reply, a line the
// instrument sent unasked, a reply late for its own query. What arrived is read without waiting and
// dropped; a message whose rest is still on its way is owed.
HRESULT CIoSession::DropArrivedInput(bool* pKeptComing) {
  CComPtr<IErrorInfo> callersError;  // a read that finds nothing more is no failure of the caller's
  GetErrorInfo(0, &callersError);
  HRESULT hr = S_OK;
  for (;;) {
    SAFEARRAY* bytes = nullptr;
    hr = LowLevelReadNoPoll(&bytes, kStaleInputChunk, kImmediate);
    if (bytes) SafeArrayDestroy(bytes);
    if (FAILED(hr) || !InputArrived()) break;
    if (m_pCall->DeadlinePassed()) {  // it keeps coming: the marker tells where it ends
      m_ledger.MarkUnsure();
      *pKeptComing = true;
      break;
    }
  }
  if (hr == MoreDataStatus) m_ledger.MarkUnsure();
  if (FAILED(hr) && !m_ledger.Owed()) return hr;  // no timeout: the transport failed
  SetErrorInfo(0, callersError);
  return S_OK;
}

// Waiting for the owed replies alone would not do: an instrument sends nothing for a query it found
// erroneous, and may lose replies when busy. The marker's reply tells where the stale input ends.
HRESULT CIoSession::ExchangeMarker(bool inputCame) {
  const std::string marker = MarkerQuery(++m_nMarker);
  const HRESULT hr = m_pBuffer->Write(marker.data(), static_cast<LONG>(marker.size()), nullptr, true);
  if (FAILED(hr)) return hr;
  m_nAwaitedMarker = m_nMarker;
  return AwaitMarkerReply("the command was not sent", inputCame);
}

HRESULT CIoSession::AwaitMarkerReply(std::string_view notDone, bool inputCame) {
  m_ledger.JudgeLateReplies(false);  // markers' replies are what this exchange looks for
  std::string message;               // the end of the message being read
  bool repliesCame = inputCame;
  std::array<char, 4096> chunk;
  HRESULT hr = S_OK;
  for (;;) {
    LONG got = 0;
    hr = m_pBuffer->Read(chunk.data(), static_cast<LONG>(chunk.size()), &got, false);
    got = std::clamp(got, LONG{0}, static_cast<LONG>(chunk.size()));
    repliesCame = repliesCame || got > 0;
    message.append(chunk.data(), static_cast<size_t>(got));
    if (message.size() > kMarkerReplyTail) message.erase(0, message.size() - kMarkerReplyTail);
    if (FAILED(hr)) break;
    if (hr != MoreDataStatus && EndsWithMarkerReply(message, m_nAwaitedMarker, m_ledger.InstrumentIdentity())) break;
    if (hr != MoreDataStatus) message.clear();
  }
  // Nothing shaped like a marker's reply answers a later query: this marker's may still come, and a
  // meter may send a stale line of that shape.
  m_ledger.JudgeLateReplies(true);
  if (SUCCEEDED(hr)) {
    m_nMarker = m_nAwaitedMarker = 0;  // every earlier marker's reply came before this one's, or never will
    m_ledger.Settle();
    return S_OK;
  }
  if (hr != visa::kErrorTimeout) return hr;
  const std::string timeout = "the call's timeout of " + std::to_string(m_pCall->OperationTimeout()) + " ms";
  const std::string ofMarker = "the marker \"" + MarkerQuery(m_nAwaitedMarker) +
                               "\" that the session sends after replies that were not read to their end";
  const std::string what =
      repliesCame ? "Replies came within " + timeout + ", but none ended with the reply to " + ofMarker +
                        " (the identity the instrument gave when the session opened, for each \"*IDN?\")"
                  : "No reply came within " + timeout + " to " + ofMarker;
  return m_pErrorReporter->ReportIoTimeout(what + ", so the session could not get back in step with the instrument; " +
                                           std::string(notDone) + ". The next call tries again.");
}

// ---- The direct road

HRESULT CIoSession::ReadDirect(CChunkedText<char>* pReply) {
  return AsOneOperation(kKeepTimeout, [&] {
    return CallAtBoundary([&] {
      // A call that could not get back in step left its marker's reply to come, and what is owed before it
      // is no longer known: everything before that reply is stale. The read then has a timeout of its own.
      if (m_nAwaitedMarker > 0) {
        const HRESULT hr = AwaitMarkerReply("nothing was read", false);
        if (FAILED(hr)) return hr;
        m_pCall->Restart();
      }
      if (m_pBuffer->InMessage()) {
        CChunkedText<char> rest;
        const HRESULT hr = ReadMessage(&rest);
        if (FAILED(hr)) return hr;
      }
      m_pBuffer->ForgetUnreadInput();
      for (;;) {
        *pReply = CChunkedText<char>();
        const std::optional<ReplyOwner> owner = m_ledger.NextOwner();
        const HRESULT hr = ReadMessage(pReply);
        const std::string_view start = pReply->Start();
        if (FAILED(hr)) {
          if (!start.empty()) m_ledger.ShouldDropMessage(start, false);  // a reply began: it is paid for
          return hr;
        }
        const bool lateMarkerReply = m_ledger.ShouldDropMessage(start, start.size() == pReply->size());
        if (!lateMarkerReply && owner != ReplyOwner::kDriver) return hr;
      }
    });
  });
}

HRESULT CIoSession::ReadMessage(CChunkedText<char>* pBytes) {
  HRESULT hr = S_OK;
  do {
    if (pBytes->size() >= kMaxReadBytes) {
      m_pBuffer->MessageCut();
      return ReadLimitReached();
    }
    LONG got = 0;
    hr = LowLevelReadNoPoll(reinterpret_cast<BYTE*>(pBytes->Extend(kDirectReadChunk)), kDirectReadChunk, &got,
                            kKeepTimeout);
    pBytes->Keep(static_cast<size_t>(std::clamp(got, LONG{0}, kDirectReadChunk)));
  } while (hr == MoreDataStatus);
  if (FAILED(hr) && pBytes->size() > 0) m_pBuffer->MessageCut();
  return hr;
}

template <class ReadReply>
HRESULT CIoSession::Query(std::string_view command, LONG timeout, ReadReply&& readReply) {
  return AsOneOperation(timeout, [&] {
    const HRESULT hr = WriteStringNoPoll(command, true, timeout);
    return FAILED(hr) ? hr : readReply();
  });
}

HRESULT CIoSession::QueryStringNoPoll(std::string_view command, BSTR* pbstrResult, LONG timeout) {
  return Query(command, timeout, [&] { return ReadStringNoPoll(pbstrResult, timeout); });
}

// The first identity the instrument gives after the session opened is the one every marker's reply repeats.
HRESULT CIoSession::QueryStringNoPoll(std::string_view command, std::string* pResult, LONG timeout) {
  return Query(command, timeout, [&] {
    const HRESULT hr = ReadStringNoPoll(pResult, timeout);
    if (hr == S_OK && command == kIdentityQuery && m_ledger.InstrumentIdentity().empty())
      m_ledger.SetInstrumentIdentity(WithoutLineEnd(*pResult));
    return hr;
  });
}

HRESULT CIoSession::QueryNumberNoPoll(std::string_view command, NumberPointer value, bool flushToEnd, LONG timeout) {
  return Query(command, timeout, [&] { return ReadNumberNoPoll(value, flushToEnd, timeout); });
}

HRESULT CIoSession::QueryListNoPoll(std::string_view command, SAFEARRAY** ppsaData, LONG eType,
                                    std::string_view separators, LONG timeout) {
  return Query(command, timeout, [&] { return ReadListNoPoll(ppsaData, eType, separators, timeout); });
}

HRESULT CIoSession::QueryListNoPoll(std::string_view command, CComBSTR* values, LONG maxCount, LONG* pCount,
                                    std::string_view separators, LONG timeout) {
  return Query(command, timeout, [&] { return ReadListNoPoll(values, maxCount, pCount, separators, timeout); });
}

HRESULT CIoSession::QueryListNoPoll(std::string_view command, NumberPointer values, LONG maxCount, LONG* pCount,
                                    std::string_view separators, LONG timeout) {
  return Query(command, timeout, [&] { return ReadListNoPoll(values, maxCount, pCount, separators, timeout); });
}

// ---- Bytes and strings

HRESULT CIoSession::WriteBytesNoPoll(SAFEARRAY* psaData, LONG count, LONG* pcbWritten, bool flush, LONG timeout) {
  return WriteToBuffer(timeout, [&] { return m_pBuffer->Write(psaData, count, pcbWritten, flush); });
}

HRESULT CIoSession::WriteBytesNoPoll(const BYTE* pData, LONG count, LONG* pcbWritten, bool flush, LONG timeout) {
  return WriteToBuffer(timeout,
                       [&] { return m_pBuffer->Write(reinterpret_cast<const char*>(pData), count, pcbWritten, flush); });
}

HRESULT CIoSession::WriteBytesNoPoll(BYTE value, bool flush, LONG timeout) {
  return WriteToBuffer(timeout, [&] { return m_pBuffer->WriteChar(static_cast<char>(value), flush); });
}

HRESULT CIoSession::WriteStringNoPoll(const char* text, bool flush, LONG timeout) {
  if (!text) return NullPointer("WriteString", "text");
  return WriteStringNoPoll(std::string_view(text), flush, timeout);
}

HRESULT CIoSession::WriteStringNoPoll(std::string_view text, bool flush, LONG timeout) {
  text = NonNullView(text);
  return WriteToBuffer(timeout,
                       [&] { return m_pBuffer->Write(text.data(), static_cast<LONG>(text.size()), nullptr, flush); });
}

template <class Write>
HRESULT CIoSession::WriteToBuffer(LONG timeout, Write&& write) {
  if (!m_pBuffer) return NotConnected();
  const CCallDeadline call(this, timeout);
  const HRESULT hr = GetBackInStep(ReplyOwner::kDriver);
  return FAILED(hr) ? hr : write();
}

HRESULT CIoSession::WriteStringNoPoll(BSTR text, bool flush, LONG timeout) {
  return CallAtBoundary([&] { return WriteStringNoPoll(std::string_view(BstrToAnsi(text)), flush, timeout); });
}

HRESULT CIoSession::WriteCommand(std::string_view command, LONG timeout) {
  return WriteStringNoPoll(command, false, timeout);
}

HRESULT CIoSession::ReadBytesNoPoll(SAFEARRAY** ppsaData, LONG count, bool flushToEnd, LONG timeout) {
  return ReadFromBuffer(timeout, [&] { return m_pBuffer->Read(ppsaData, count, flushToEnd); });
}

HRESULT CIoSession::ReadBytesNoPoll(BYTE* pData, LONG count, LONG* pcbRead, bool flushToEnd, LONG timeout) {
  return ReadFromBuffer(timeout, [&] { return m_pBuffer->Read(pData, count, pcbRead, flushToEnd); });
}

HRESULT CIoSession::ReadBytesNoPoll(BYTE* pValue, LONG timeout) {
  return ReadFromBuffer(timeout, [&] { return m_pBuffer->Read(pValue, 1, nullptr, false); });
}

HRESULT CIoSession::ReadStringNoPoll(BSTR* pbstrResult, LONG timeout) {
  if (!pbstrResult) return m_pErrorReporter ? m_pErrorReporter->ReportNullPointer("pbstrResult", "") : E_POINTER;
  *pbstrResult = nullptr;
  return CallAtBoundary([&] {
    std::string text;
    const HRESULT hr = ReadStringNoPoll(&text, timeout);
    if (SUCCEEDED(hr)) *pbstrResult = AnsiToBstr(text);
    return hr;
  });
}

HRESULT CIoSession::ReadStringNoPoll(std::string* pResult, LONG timeout) {
  return ReadFromBuffer(timeout, [&] {
    if (!pResult) return NullPointer("ReadString", "pResult");
    HRESULT hr = S_OK;
    try {
      hr = ReadWholeString(pResult);
    } catch (...) {
      if (HResultFromCurrentException() != E_OUTOFMEMORY || !m_pErrorReporter) throw;
      hr = m_pErrorReporter->ReportOutOfMemory("Couldn't allocate temporary buffer.");
    }
    if (FAILED(hr)) pResult->clear();
    return hr;
  });
}

// The reply goes straight into the caller's string while it has room, so a string that is used again costs
// no allocation; what does not fit is kept in blocks (memory follows what arrived) and joined at the end.
HRESULT CIoSession::ReadWholeString(std::string* pResult) {
  LONG chunk = 0;
  m_pBuffer->GetReadBufferSize(&chunk);
  chunk = std::max(chunk, LONG{1});
  std::string& result = *pResult;
  result.clear();
  HRESULT hr = MoreDataStatus;
  LONG got = 1;
  while (hr == MoreDataStatus && got > 0 && result.size() < std::min(result.capacity(), kMaxReadBytes)) {
    const size_t kept = result.size();
    const auto room = static_cast<LONG>(std::min<size_t>(result.capacity() - kept, static_cast<size_t>(chunk)));
    result.resize(kept + static_cast<size_t>(room));
    got = 0;
    hr = m_pBuffer->Read(result.data() + kept, room, &got, false);
    result.resize(kept + static_cast<size_t>(std::clamp(got, LONG{0}, room)));
  }
  return hr == MoreDataStatus && got > 0 ? ReadRestOfString(chunk, &result) : hr;
}

HRESULT CIoSession::ReadRestOfString(LONG chunk, std::string* pResult) {
  CChunkedText<char> rest;
  HRESULT hr = S_OK;
  LONG got = 0;
  do {
    if (pResult->size() + rest.size() >= kMaxReadBytes) return ReadLimitReached();
    char* room = rest.Extend(static_cast<size_t>(chunk));
    got = 0;
    hr = m_pBuffer->Read(room, chunk, &got, false);
    rest.Keep(static_cast<size_t>(std::clamp(got, LONG{0}, chunk)));
  } while (hr == MoreDataStatus && got > 0);
  if (FAILED(hr)) return hr;
  std::string whole;
  whole.reserve(pResult->size() + rest.size());
  whole.append(*pResult);
  whole.resize(pResult->size() + rest.size());
  rest.CopyTo(whole.data() + pResult->size());
  pResult->swap(whole);
  return hr;
}

// ---- Numbers

template <class T>
HRESULT CIoSession::ReadNumberValue(T* pValue, bool flushToEnd) {
  if (!pValue) return NullPointer("ReadNumber", "pValue");
  double number = 0;
  CScanReader reader(m_pBuffer.get());
  HRESULT hr = ScanDecimalValue(reader, kReplyNumberSpec, &number);
  if (hr == E_UNEXPECTED) return NoNumberInReply();
  if (FAILED(hr)) return hr;
  if (flushToEnd) {
    hr = m_pBuffer->ClearReadBuffer();
    if (FAILED(hr)) return hr;
  }
  if (const std::string refusal = ReadRangeRefusal<T>(number); !refusal.empty()) return IoError(refusal);
  *pValue = NumberElement<T>::Store(number);
  return S_OK;
}

HRESULT CIoSession::ReadNumberNoPoll(NumberPointer value, bool flushToEnd, LONG timeout) {
  return ReadFromBuffer(timeout, [&] {
    return std::visit([&](auto* pValue) { return ReadNumberValue(pValue, flushToEnd); }, value);
  });
}

HRESULT CIoSession::WriteNumberNoPoll(std::string_view command, NumberValue value, bool flush, LONG timeout) {
  const HRESULT hr = WriteCommand(command, timeout);
  return FAILED(hr) ? hr : WriteNumberNoPoll(value, flush, timeout);
}

HRESULT CIoSession::WriteNumberNoPoll(NumberValue value, bool flush, LONG timeout) {
  return CallAtBoundary([&] {
    std::string text;
    const HRESULT hr = std::visit(
        [&](auto number) {
          using T = decltype(number);
          if constexpr (std::is_integral_v<T>)
            return PrintfInCLocale(&text, NumberElement<T>::kWriteFormat, static_cast<int>(number));
          else
            return PrintfInCLocale(&text, NumberElement<T>::kWriteFormat, static_cast<double>(number));
        },
        value);
    return FAILED(hr) ? hr : WriteStringNoPoll(std::string_view(text), flush, timeout);
  });
}
