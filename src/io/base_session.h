// The base session: everything of IIoSession and ILowLevelIo that does not depend on the transport (the
// formatted I/O buffer, the terminators, the per-call timeouts, the polls, the queries and the typed
// conversions). A concrete session supplies the timeout, the termination character and END switches,
// device clear, the status byte and the raw NoPoll transfers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "formatted_io/instr_buffer.h"
#include "io/io_session.h"
#include "formatted_io/low_level_io.h"
#include "io/call_deadline.h"
#include "io/chunked_text.h"
#include "io/reply_ledger.h"

// The two interfaces are virtual bases: the VISA session interfaces extend them and share this one copy.
class CIoSession : public virtual IIoSession, public virtual ILowLevelIo {
 public:
  CIoSession() = default;
  virtual ~CIoSession() = default;
  CIoSession(const CIoSession&) = delete;
  CIoSession& operator=(const CIoSession&) = delete;

  // The base part of Open and Close: the buffer and the driver's three interfaces. A concrete session runs
  // Open first and Close first.
  HRESULT Open(std::string_view resourceDescriptor, IInstrErrorPoller* poller, IErrorReporter* reporter,
               IEnumFormatter* formatter) override;
  HRESULT Close() override;
  bool IsOpen() const override { return m_pBuffer != nullptr; }

  std::string GetReadTerminator() const override { return m_strReadTerminator; }
  HRESULT SetReadTerminator(std::string_view terminator) override;
  std::string GetWriteTerminator() const override { return m_strWriteTerminator; }
  HRESULT SetWriteTerminator(std::string_view terminator) override;
  HRESULT SetBufferSize(LONG which, LONG size) override;
  HRESULT Flush(bool sendEnd, LONG timeout) override;
  HRESULT ClearReadBuffer(LONG timeout) override;
  HRESULT PollErrors() override;

  HRESULT VPrintf(std::string_view format, FormatArgs* args, LONG timeout) override;
  HRESULT VPrintfNoPoll(std::string_view format, FormatArgs* args, LONG timeout) override;
  HRESULT VScanf(std::string_view format, FormatArgs* args, LONG timeout) override;
  HRESULT VScanfNoPoll(std::string_view format, FormatArgs* args, LONG timeout) override;
  HRESULT VQueryf(std::string_view writeFormat, std::string_view readFormat, FormatArgs* args, LONG timeout) override;
  HRESULT VQueryfNoPoll(std::string_view writeFormat, std::string_view readFormat, FormatArgs* args,
                        LONG timeout) override;

  HRESULT QueryString(std::string_view command, BSTR* pbstrResult, LONG timeout) override;
  HRESULT QueryString(std::string_view command, std::string* pResult, LONG timeout) override;
  HRESULT QueryStringNoPoll(std::string_view command, BSTR* pbstrResult, LONG timeout) override;
  HRESULT QueryStringNoPoll(std::string_view command, std::string* pResult, LONG timeout) override;
  HRESULT QueryNumber(std::string_view command, NumberPointer value, bool flushToEnd, LONG timeout) override;
  HRESULT QueryNumberNoPoll(std::string_view command, NumberPointer value, bool flushToEnd, LONG timeout) override;
  HRESULT QueryList(std::string_view command, SAFEARRAY** ppsaData, LONG eType, std::string_view separators,
                    LONG timeout) override;
  HRESULT QueryList(std::string_view command, CComBSTR* values, LONG maxCount, LONG* pCount,
                    std::string_view separators, LONG timeout) override;
  HRESULT QueryList(std::string_view command, NumberPointer values, LONG maxCount, LONG* pCount,
                    std::string_view separators, LONG timeout) override;
  HRESULT QueryListNoPoll(std::string_view command, SAFEARRAY** ppsaData, LONG eType, std::string_view separators,
                          LONG timeout) override;
  HRESULT QueryListNoPoll(std::string_view command, CComBSTR* values, LONG maxCount, LONG* pCount,
                          std::string_view separators, LONG timeout) override;
  HRESULT QueryListNoPoll(std::string_view command, NumberPointer values, LONG maxCount, LONG* pCount,
                          std::string_view separators, LONG timeout) override;

  HRESULT WriteBytes(SAFEARRAY* psaData, LONG count, LONG* pcbWritten, bool flush, LONG timeout) override;
  HRESULT WriteBytes(const BYTE* pData, LONG count, LONG* pcbWritten, bool flush, LONG timeout) override;
  HRESULT WriteBytes(BYTE value, bool flush, LONG timeout) override;
  HRESULT WriteBytesNoPoll(SAFEARRAY* psaData, LONG count, LONG* pcbWritten, bool flush, LONG timeout) override;
  HRESULT WriteBytesNoPoll(const BYTE* pData, LONG count, LONG* pcbWritten, bool flush, LONG timeout) override;
  HRESULT WriteBytesNoPoll(BYTE value, bool flush, LONG timeout) override;
  HRESULT WriteString(const char* text, bool flush, LONG timeout) override;
  HRESULT WriteString(std::string_view text, bool flush, LONG timeout) override;
  HRESULT WriteString(BSTR text, bool flush, LONG timeout) override;
  HRESULT WriteStringNoPoll(const char* text, bool flush, LONG timeout) override;
  HRESULT WriteStringNoPoll(std::string_view text, bool flush, LONG timeout) override;
  HRESULT WriteStringNoPoll(BSTR text, bool flush, LONG timeout) override;
  HRESULT WriteNumber(std::string_view command, NumberValue value, bool flush, LONG timeout) override;
  HRESULT WriteNumber(NumberValue value, bool flush, LONG timeout) override;
  HRESULT WriteNumberNoPoll(std::string_view command, NumberValue value, bool flush, LONG timeout) override;
  HRESULT WriteNumberNoPoll(NumberValue value, bool flush, LONG timeout) override;
  HRESULT WriteList(std::string_view command, SAFEARRAY* psaValues, std::string_view separator, bool flush,
                    LONG timeout) override;
  HRESULT WriteList(std::string_view command, ConstNumberPointer values, LONG count, std::string_view separator,
                    bool flush, LONG timeout) override;
  HRESULT WriteList(SAFEARRAY* psaValues, std::string_view separator, bool flush, LONG timeout) override;
  HRESULT WriteList(ConstNumberPointer values, LONG count, std::string_view separator, bool flush,
                    LONG timeout) override;
  HRESULT WriteListNoPoll(std::string_view command, SAFEARRAY* psaValues, std::string_view separator, bool flush,
                          LONG timeout) override;
  HRESULT WriteListNoPoll(std::string_view command, ConstNumberPointer values, LONG count, std::string_view separator,
                          bool flush, LONG timeout) override;
  HRESULT WriteListNoPoll(SAFEARRAY* psaValues, std::string_view separator, bool flush, LONG timeout) override;
  HRESULT WriteListNoPoll(ConstNumberPointer values, LONG count, std::string_view separator, bool flush,
                          LONG timeout) override;

  HRESULT ReadBytes(SAFEARRAY** ppsaData, LONG count, bool flushToEnd, LONG timeout) override;
  HRESULT ReadBytes(BYTE* pData, LONG count, LONG* pcbRead, bool flushToEnd, LONG timeout) override;
  HRESULT ReadBytes(BYTE* pValue, LONG timeout) override;
  HRESULT ReadBytesNoPoll(SAFEARRAY** ppsaData, LONG count, bool flushToEnd, LONG timeout) override;
  HRESULT ReadBytesNoPoll(BYTE* pData, LONG count, LONG* pcbRead, bool flushToEnd, LONG timeout) override;
  HRESULT ReadBytesNoPoll(BYTE* pValue, LONG timeout) override;
  HRESULT ReadString(BSTR* pbstrResult, LONG timeout) override;
  HRESULT ReadString(std::string* pResult, LONG timeout) override;
  HRESULT ReadStringNoPoll(BSTR* pbstrResult, LONG timeout) override;
  HRESULT ReadStringNoPoll(std::string* pResult, LONG timeout) override;
  HRESULT ReadNumber(NumberPointer value, bool flushToEnd, LONG timeout) override;
  HRESULT ReadNumberNoPoll(NumberPointer value, bool flushToEnd, LONG timeout) override;
  HRESULT ReadList(SAFEARRAY** ppsaData, LONG eType, std::string_view separators, LONG timeout) override;
  HRESULT ReadList(CComBSTR* values, LONG maxCount, LONG* pCount, std::string_view separators, LONG timeout) override;
  HRESULT ReadList(NumberPointer values, LONG maxCount, LONG* pCount, std::string_view separators,
                   LONG timeout) override;
  HRESULT ReadListNoPoll(SAFEARRAY** ppsaData, LONG eType, std::string_view separators, LONG timeout) override;
  HRESULT ReadListNoPoll(CComBSTR* values, LONG maxCount, LONG* pCount, std::string_view separators,
                         LONG timeout) override;
  HRESULT ReadListNoPoll(NumberPointer values, LONG maxCount, LONG* pCount, std::string_view separators,
                         LONG timeout) override;

  HRESULT WriteIEEEBlock(std::string_view command, SAFEARRAY* psaData, bool flush, LONG timeout) override;
  HRESULT WriteIEEEBlock(std::string_view command, ConstNumberPointer data, LONG count, bool flush,
                         LONG timeout) override;
  HRESULT WriteIEEEBlock(SAFEARRAY* psaData, bool flush, LONG timeout) override;
  HRESULT WriteIEEEBlock(ConstNumberPointer data, LONG count, bool flush, LONG timeout) override;
  HRESULT WriteIEEEBlockNoPoll(std::string_view command, SAFEARRAY* psaData, bool flush, LONG timeout) override;
  HRESULT WriteIEEEBlockNoPoll(std::string_view command, ConstNumberPointer data, LONG count, bool flush,
                               LONG timeout) override;
  HRESULT WriteIEEEBlockNoPoll(SAFEARRAY* psaData, bool flush, LONG timeout) override;
  HRESULT WriteIEEEBlockNoPoll(ConstNumberPointer data, LONG count, bool flush, LONG timeout) override;
  HRESULT ReadIEEEBlock(SAFEARRAY** ppsaData, LONG eType, bool seekToBlock, bool flushToEnd, LONG timeout) override;
  HRESULT ReadIEEEBlock(NumberPointer values, LONG maxCount, LONG* pCount, bool seekToBlock, bool flushToEnd,
                        LONG timeout) override;
  HRESULT ReadIEEEBlockNoPoll(SAFEARRAY** ppsaData, LONG eType, bool seekToBlock, bool flushToEnd,
                              LONG timeout) override;
  HRESULT ReadIEEEBlockNoPoll(NumberPointer values, LONG maxCount, LONG* pCount, bool seekToBlock, bool flushToEnd,
                              LONG timeout) override;

  // The polled raw transfers: the NoPoll form, then the poll. Every polled operation is generated from
  // io/polled_operations.def.
  HRESULT LowLevelRead(SAFEARRAY** ppsaBuf, LONG count, LONG timeout) override;
  HRESULT LowLevelRead(BYTE* pBuf, LONG count, LONG* pcbRead, LONG timeout) override;
  HRESULT LowLevelReadString(BSTR* pbstrBuf, LONG count, LONG timeout) override;
  HRESULT LowLevelReadString(std::string* pText, LONG count, LONG timeout) override;
  HRESULT LowLevelWrite(SAFEARRAY* psaBuf, LONG count, LONG* pcbWritten, LONG timeout) override;
  HRESULT LowLevelWrite(const BYTE* pBuf, LONG count, LONG* pcbWritten, LONG timeout) override;
  HRESULT LowLevelWriteString(BSTR bstrBuf, LONG* pcbWritten, LONG timeout) override;
  HRESULT LowLevelWriteString(const std::string& text, LONG* pcbWritten, LONG timeout) override;

  bool GetSwapBytes() const override;
  HRESULT SetSwapBytes(bool swap) override;
  HRESULT GetReadBufferSize(LONG* pSize) override;
  HRESULT GetWriteBufferSize(LONG* pSize) override;

 protected:
  // Message 12: through the reporter while there is one; a session that was never opened, or was closed,
  // has none and returns the status alone.
  HRESULT NotConnected();
  // Message 22 naming the operation and parameter (E_POINTER without a reporter).
  HRESULT NullPointer(std::string_view operation, std::string_view parameter);
  // Message 42 with the description; an error object left by an earlier call does not leak into its text.
  HRESULT IoError(std::string_view description);
  // Past the read limit: the rest of the reply is owed, and the read fails naming the limit (message 42).
  HRESULT ReadLimitReached();
  // Message 23 naming the start of what is left of a reply that holds no number where one was asked for.
  HRESULT NoNumberInReply();
  // A polled operation's result: the poll's status once the exchange succeeded and is complete.
  HRESULT Polled(HRESULT hr, bool complete = true);

  IErrorReporter* ErrorReporter() const { return m_pErrorReporter; }

  // Runs the steps of a composite operation under one deadline (see CCallDeadline).
  template <class Steps>
  HRESULT AsOneOperation(LONG timeout, Steps&& steps) {
    if (!m_pBuffer) return NotConnected();
    CCallDeadline operation(this, timeout);
    return steps();
  }
  // ---- The replies the session owes: every reply reaches the one who asked. The ledger counts the
  // replies each command owes and whose they are; a reply not read to its end (a read stopped partway, a
  // read or discard that failed partway, a reply past the read limit) leaves its rest coming, and so does
  // any write another user of the VISA-COM session made, which may have been a query. Before the next
  // command goes out, on any road, GetBackInStep settles what is owed: it ends a line the other road left
  // open, drops what the buffer holds and the input that has already arrived and, with something owed,
  // exchanges a marker, both under a deadline of their own (the call's I/O timeout), after which the
  // command has the call's whole timeout again. It fails when the marker's reply did not come in time; the
  // command is then not sent and the next command tries again. No state outlives the meter's silence: the
  // reply to the marker just sent puts the session back in step. A direct write's own line goes on with
  // the next direct write.
  HRESULT GetBackInStep(ReplyOwner commandOwner);
  // A device read timed out: what it was reading may still come (see GetBackInStep).
  void AbandonReply() { m_ledger.MarkUnsure(); }
  // The direct road past the buffer. A read: one whole reply, unbuffered, as one operation, so a reply that
  // never ends still ends at the I/O timeout or at the read limit. The rest of a message whose start a read
  // took and the replies owed to the driver's queries come first and are dropped: it takes only a reply
  // owed to a direct query or, with none owed, what comes next; a late reply of the session's own marker is
  // dropped too. After a call that could not get back in step, it first waits for that call's marker's reply.
  // A reply that ended at the termination character is a plain success: callers (the C API among them) take
  // any other success code for a failure.
  HRESULT ReadDirect(CChunkedText<char>* pReply);
  // A write of bytes, made by write(&written), is a command like any other: the session gets back in step
  // before it, and the ledger counts the queries in the bytes that went out as direct I/O's.
  template <class Write>
  HRESULT WriteDirect(std::string_view bytes, Write&& write);
  // Drops the input the buffer holds without reading the rest of its message: for a device clear, after
  // which none of it comes, and once a read past the buffer has taken that rest.
  void ForgetBufferedInput() {
    if (m_pBuffer) m_pBuffer->ForgetUnreadInput();
  }
  // Whether input that arrived waits to be read, told without waiting (one non-blocking look at most); a
  // session that cannot tell has nothing waiting.
  virtual bool InputArrived() { return false; }
  // Whether a write this session did not make went out since it last looked (through the formatted I/O
  // object that direct I/O hands out, say): it may have been a query, whose reply is then owed. A session
  // that cannot tell sees none. Each call takes the transport's count of writes: ask once per command.
  virtual bool OthersWrote() { return false; }
  // The running call, innermost first; null between operations. GetTimeout reports its timeout while it
  // runs, and a device transfer takes its time left.
  const CCallDeadline* RunningCall() const { return m_pCall; }
  // Run when the outermost call ends: a transport whose timeout transfers changed puts the session's back.
  virtual void OperationEnded() {}
  // Run by a concrete session's Open once its transport is open: the set-up its kind of resource needs.
  virtual HRESULT ApplyInterfaceDefaults() { return S_OK; }

 private:
  friend class CCallDeadline;

  // Command and reply under one deadline.
  template <class ReadReply>
  HRESULT Query(std::string_view command, LONG timeout, ReadReply&& readReply);
  HRESULT WriteCommand(std::string_view command, LONG timeout);
  // The whole string reply, into the caller's string and, what does not fit it, through chunks. May throw
  // when it cannot allocate.
  HRESULT ReadWholeString(std::string* pResult);
  // The rest of a string reply that did not fit the caller's string, read in chunks and appended to it.
  HRESULT ReadRestOfString(LONG chunk, std::string* pResult);
  // A write or read on the buffer under the call's timeout; a write first settles what is owed.
  template <class Write>
  HRESULT WriteToBuffer(LONG timeout, Write&& write);
  template <class Read>
  HRESULT ReadFromBuffer(LONG timeout, Read&& read);

  // Ends the line the other road left open (see GetBackInStep).
  HRESULT EndOpenLine();
  // Drops the input that has arrived, wherever it waits, until no more has; *pKeptComing: it still came when
  // the deadline passed. A message it leaves unfinished is owed.
  HRESULT DropArrivedInput(bool* pKeptComing);
  // One whole message from the device, unbuffered, into *pBytes, within the running operation. A failure
  // after its first bytes leaves its rest coming.
  HRESULT ReadMessage(CChunkedText<char>* pBytes);
  // Sends the next marker of the row and reads until its reply has come: the session is then in step.
  // inputCame: input arrived during the call before the marker went out.
  HRESULT ExchangeMarker(bool inputCame);
  // Reads until the reply to the awaited marker has come, dropping everything before it; the failure of its
  // timeout says what was not done, and whether anything came (inputCame: before it began).
  HRESULT AwaitMarkerReply(std::string_view notDone, bool inputCame);

  template <class T>
  HRESULT ReadNumberValue(T* pValue, bool flushToEnd);
  template <class T>
  HRESULT WriteListValues(const T* values, LONG count, std::string_view separator, bool flush, LONG timeout);
  HRESULT WriteSafeArrayList(SAFEARRAY* psaValues, std::string_view separator, bool flush, LONG timeout);
  // The elements of one list reply, at most maxCount; *pMore: maxCount were stored and the list goes on.
  template <class T>
  HRESULT ReadListElements(T* values, LONG maxCount, LONG* pCount, std::string_view separators, bool* pMore);
  HRESULT ReadListElements(CComBSTR* values, LONG maxCount, LONG* pCount, std::string_view separators, bool* pMore);
  HRESULT ReadListElements(BSTR* values, LONG maxCount, LONG* pCount, std::string_view separators, bool* pMore);
  template <class T>
  HRESULT ReadListInto(T* values, LONG maxCount, LONG* pCount, std::string_view separators, LONG timeout);
  template <class T>
  HRESULT ReadListToSafeArray(VARTYPE vt, LONG chunk, std::string_view separators, SAFEARRAY** ppsaData);
  template <class T>
  HRESULT WriteBlockValues(const T* data, LONG count, bool flush, LONG timeout);
  // The length of a definite block's payload; message 23 for anything else.
  HRESULT ReadBlockLength(bool seekToBlock, LONG* pLength);
  template <class T>
  HRESULT ReadBlockValues(T* values, LONG maxCount, LONG* pCount, bool seekToBlock, bool flushToEnd, LONG timeout);
  template <class T>
  HRESULT ReadBlockToSafeArray(bool seekToBlock, bool flushToEnd, SAFEARRAY** ppsaData);

  IInstrErrorPoller* m_pErrorPoller = nullptr;
  IErrorReporter* m_pErrorReporter = nullptr;
  IEnumFormatter* m_pEnumFormatter = nullptr;
  std::unique_ptr<CInstrBuffer> m_pBuffer;  // null: not connected
  std::string m_strReadTerminator = "\n";
  std::string m_strWriteTerminator = "\n";
  CCallDeadline* m_pCall = nullptr;  // the running call, innermost
  CReplyLedger m_ledger;
  uint64_t m_nMarker = 0;  // the last marker sent in a row of exchanges whose replies did not come
  uint64_t m_nAwaitedMarker = 0;  // the marker sent whose reply has not come; 0: none
};

template <class Write>
HRESULT CIoSession::WriteDirect(std::string_view bytes, Write&& write) {
  return AsOneOperation(kKeepTimeout, [&] {
    HRESULT hr = GetBackInStep(ReplyOwner::kDirectIo);
    if (FAILED(hr)) return hr;
    LONG written = 0;
    hr = write(&written);
    const auto sent = static_cast<size_t>(std::clamp<LONG>(written, 0, static_cast<LONG>(bytes.size())));
    m_ledger.Sent(bytes.substr(0, sent), ReplyOwner::kDirectIo);
    if (FAILED(hr)) m_ledger.CommandDropped();
    return hr;
  });
}

template <class Read>
HRESULT CIoSession::ReadFromBuffer(LONG timeout, Read&& read) {
  if (!m_pBuffer) return NotConnected();
  return CallAtBoundary([&] {
    CCallDeadline callTimeout(this, timeout);
    return read();
  });
}
