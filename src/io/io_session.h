// The driver's message I/O session: every command the driver sends and every reply it reads passes
// through it (direct I/O aside). Operations come in pairs: the NoPoll form performs the exchange, the
// polled form runs it and then returns the status of the driver's instrument-status poll.
//
// Timeouts are milliseconds for one call: below -1 (by convention -2) keeps the session's I/O timeout; -1
// or more applies to that call only and the previous timeout is restored afterwards, also on failure. An
// operation (a query, a read, a scan) ends within its timeout however many device reads its reply takes:
// past that it fails with VISA-COM's timeout status, and a query drops what the instrument still sends of
// the abandoned reply before it sends its command. -1 waits without limit.
// flush: end the command with the write terminator and END after writing. flushToEnd: discard the rest of
// the reply after reading. An operation on a session that is not open fails with message 12.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <variant>

#include "comrt/bstr.h"
#include "comrt/safearray.h"
#include "comrt/types.h"
#include "formatted_io/format_arg.h"

class IInstrErrorPoller;
class IErrorReporter;
class IEnumFormatter;

// The element types of the typed families, always in this order: BYTE, short, long, float, double.
using NumberValue = std::variant<BYTE, SHORT, LONG, float, double>;
using NumberPointer = std::variant<BYTE*, SHORT*, LONG*, float*, double*>;
using ConstNumberPointer = std::variant<const BYTE*, const SHORT*, const LONG*, const float*, const double*>;

// Element codes of the SAFEARRAY list read.
enum ListElementType : LONG {
  kListUi1 = 0,   // VT_UI1
  kListI2 = 1,    // VT_I2
  kListI4 = 2,    // VT_I4
  kListR4 = 4,    // VT_R4
  kListR8 = 5,    // VT_R8
  kListBstr = 6,  // VT_BSTR
};

// Which buffer SetBufferSize resizes.
enum BufferSelector : LONG { kReadBuffer = 0, kWriteBuffer = 1, kBothBuffers = 2 };

inline constexpr LONG kKeepTimeout = -2;

// How Lock takes the resource.
enum LockAccessMode : LONG { kExclusiveAccess = 0, kSharedAccess = 1 };

class IIoSession {
 public:
  // ---- Session control
  // Poller, reporter and formatter are the driver's and must outlive the open session.
  virtual HRESULT Open(std::string_view resourceDescriptor, IInstrErrorPoller* poller, IErrorReporter* reporter,
                       IEnumFormatter* formatter) = 0;
  virtual HRESULT Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual HRESULT ReadStatusByte(SHORT* psStatusByte) = 0;
  // Device clear.
  virtual HRESULT Clear() = 0;
  // The terminators live in the session: they survive Close and apply to the next Open.
  virtual std::string GetReadTerminator() const = 0;
  virtual HRESULT SetReadTerminator(std::string_view terminator) = 0;
  virtual std::string GetWriteTerminator() const = 0;
  virtual HRESULT SetWriteTerminator(std::string_view terminator) = 0;
  // The session's I/O timeout in milliseconds; -1 waits without limit, below -1 is refused.
  virtual HRESULT SetTimeout(LONG ms) = 0;
  virtual HRESULT GetTimeout(LONG* plTimeout) = 0;
  virtual HRESULT SetTerminationCharacter(BYTE ch) = 0;
  virtual HRESULT GetTerminationCharacter(BYTE* pcTermChar) = 0;
  virtual HRESULT SetTerminationCharacterEnabled(bool on) = 0;
  virtual HRESULT GetTerminationCharacterEnabled(bool* pbEnabled) = 0;
  virtual HRESULT SetBufferSize(LONG which, LONG size) = 0;  // which: a BufferSelector
  virtual HRESULT Flush(bool sendEnd, LONG timeout) = 0;
  // Discards the unread rest of the current reply.
  virtual HRESULT ClearReadBuffer(LONG timeout) = 0;
  // The driver's instrument-status poll.
  virtual HRESULT PollErrors() = 0;

  // ---- Formatted operations over the engine's argument list; a query's read targets follow its write
  // arguments. A query first discards what is left of earlier replies; when stale input keeps coming until
  // its timeout, it fails with the timeout status without sending its command.
  virtual HRESULT VPrintf(std::string_view format, FormatArgs* args, LONG timeout) = 0;
  virtual HRESULT VPrintfNoPoll(std::string_view format, FormatArgs* args, LONG timeout) = 0;
  virtual HRESULT VScanf(std::string_view format, FormatArgs* args, LONG timeout) = 0;
  virtual HRESULT VScanfNoPoll(std::string_view format, FormatArgs* args, LONG timeout) = 0;
  virtual HRESULT VQueryf(std::string_view writeFormat, std::string_view readFormat, FormatArgs* args,
                          LONG timeout) = 0;
  virtual HRESULT VQueryfNoPoll(std::string_view writeFormat, std::string_view readFormat, FormatArgs* args,
                                LONG timeout) = 0;

  template <class... Args>
  HRESULT Printf(std::string_view format, Args&&... args) {
    return WithArgs([&](FormatArgs* list) { return VPrintf(format, list, kKeepTimeout); }, args...);
  }
  template <class... Args>
  HRESULT PrintfNoPoll(std::string_view format, Args&&... args) {
    return WithArgs([&](FormatArgs* list) { return VPrintfNoPoll(format, list, kKeepTimeout); }, args...);
  }
  template <class... Args>
  HRESULT Scanf(std::string_view format, Args&&... args) {
    return TimedScanf(format, kKeepTimeout, args...);
  }
  template <class... Args>
  HRESULT ScanfNoPoll(std::string_view format, Args&&... args) {
    return TimedScanfNoPoll(format, kKeepTimeout, args...);
  }
  template <class... Args>
  HRESULT TimedScanf(std::string_view format, LONG timeout, Args&&... args) {
    return WithArgs([&](FormatArgs* list) { return VScanf(format, list, timeout); }, args...);
  }
  template <class... Args>
  HRESULT TimedScanfNoPoll(std::string_view format, LONG timeout, Args&&... args) {
    return WithArgs([&](FormatArgs* list) { return VScanfNoPoll(format, list, timeout); }, args...);
  }
  template <class... Args>
  HRESULT Queryf(std::string_view writeFormat, std::string_view readFormat, Args&&... args) {
    return TimedQueryf(writeFormat, readFormat, kKeepTimeout, args...);
  }
  template <class... Args>
  HRESULT QueryfNoPoll(std::string_view writeFormat, std::string_view readFormat, Args&&... args) {
    return TimedQueryfNoPoll(writeFormat, readFormat, kKeepTimeout, args...);
  }
  template <class... Args>
  HRESULT TimedQueryf(std::string_view writeFormat, std::string_view readFormat, LONG timeout, Args&&... args) {
    return WithArgs([&](FormatArgs* list) { return VQueryf(writeFormat, readFormat, list, timeout); }, args...);
  }
  template <class... Args>
  HRESULT TimedQueryfNoPoll(std::string_view writeFormat, std::string_view readFormat, LONG timeout, Args&&... args) {
    return WithArgs([&](FormatArgs* list) { return VQueryfNoPoll(writeFormat, readFormat, list, timeout); }, args...);
  }

  // ---- Queries: the command goes out with the write terminator and END, then one reply is read.
  virtual HRESULT QueryString(std::string_view command, BSTR* pbstrResult, LONG timeout) = 0;
  virtual HRESULT QueryString(std::string_view command, std::string* pResult, LONG timeout) = 0;
  virtual HRESULT QueryStringNoPoll(std::string_view command, BSTR* pbstrResult, LONG timeout) = 0;
  virtual HRESULT QueryStringNoPoll(std::string_view command, std::string* pResult, LONG timeout) = 0;
  virtual HRESULT QueryNumber(std::string_view command, NumberPointer value, bool flushToEnd, LONG timeout) = 0;
  virtual HRESULT QueryNumberNoPoll(std::string_view command, NumberPointer value, bool flushToEnd, LONG timeout) = 0;
  virtual HRESULT QueryList(std::string_view command, SAFEARRAY** ppsaData, LONG eType, std::string_view separators,
                            LONG timeout) = 0;
  virtual HRESULT QueryList(std::string_view command, CComBSTR* values, LONG maxCount, LONG* pCount,
                            std::string_view separators, LONG timeout) = 0;
  virtual HRESULT QueryList(std::string_view command, NumberPointer values, LONG maxCount, LONG* pCount,
                            std::string_view separators, LONG timeout) = 0;
  virtual HRESULT QueryListNoPoll(std::string_view command, SAFEARRAY** ppsaData, LONG eType,
                                  std::string_view separators, LONG timeout) = 0;
  virtual HRESULT QueryListNoPoll(std::string_view command, CComBSTR* values, LONG maxCount, LONG* pCount,
                                  std::string_view separators, LONG timeout) = 0;
  virtual HRESULT QueryListNoPoll(std::string_view command, NumberPointer values, LONG maxCount, LONG* pCount,
                                  std::string_view separators, LONG timeout) = 0;

  // ---- Writes. A command form writes the command and the data as one message, with no separator
  // between them (the command carries its own trailing blank when one is wanted).
  virtual HRESULT WriteBytes(SAFEARRAY* psaData, LONG count, LONG* pcbWritten, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteBytes(const BYTE* pData, LONG count, LONG* pcbWritten, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteBytes(BYTE value, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteBytesNoPoll(SAFEARRAY* psaData, LONG count, LONG* pcbWritten, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteBytesNoPoll(const BYTE* pData, LONG count, LONG* pcbWritten, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteBytesNoPoll(BYTE value, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteString(const char* text, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteString(std::string_view text, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteString(BSTR text, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteStringNoPoll(const char* text, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteStringNoPoll(std::string_view text, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteStringNoPoll(BSTR text, bool flush, LONG timeout) = 0;
  // Integers as "%d", float and double as "%f".
  virtual HRESULT WriteNumber(std::string_view command, NumberValue value, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteNumber(NumberValue value, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteNumberNoPoll(std::string_view command, NumberValue value, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteNumberNoPoll(NumberValue value, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteList(std::string_view command, SAFEARRAY* psaValues, std::string_view separator, bool flush,
                            LONG timeout) = 0;
  virtual HRESULT WriteList(std::string_view command, ConstNumberPointer values, LONG count, std::string_view separator,
                            bool flush, LONG timeout) = 0;
  virtual HRESULT WriteList(SAFEARRAY* psaValues, std::string_view separator, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteList(ConstNumberPointer values, LONG count, std::string_view separator, bool flush,
                            LONG timeout) = 0;
  virtual HRESULT WriteListNoPoll(std::string_view command, SAFEARRAY* psaValues, std::string_view separator,
                                  bool flush, LONG timeout) = 0;
  virtual HRESULT WriteListNoPoll(std::string_view command, ConstNumberPointer values, LONG count,
                                  std::string_view separator, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteListNoPoll(SAFEARRAY* psaValues, std::string_view separator, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteListNoPoll(ConstNumberPointer values, LONG count, std::string_view separator, bool flush,
                                  LONG timeout) = 0;

  // ---- Reads. A read returns MoreDataStatus (0x00040102) when the reply continues, S_OK at its end.
  virtual HRESULT ReadBytes(SAFEARRAY** ppsaData, LONG count, bool flushToEnd, LONG timeout) = 0;
  virtual HRESULT ReadBytes(BYTE* pData, LONG count, LONG* pcbRead, bool flushToEnd, LONG timeout) = 0;
  virtual HRESULT ReadBytes(BYTE* pValue, LONG timeout) = 0;
  virtual HRESULT ReadBytesNoPoll(SAFEARRAY** ppsaData, LONG count, bool flushToEnd, LONG timeout) = 0;
  virtual HRESULT ReadBytesNoPoll(BYTE* pData, LONG count, LONG* pcbRead, bool flushToEnd, LONG timeout) = 0;
  virtual HRESULT ReadBytesNoPoll(BYTE* pValue, LONG timeout) = 0;
  // One whole reply without its read terminator.
  virtual HRESULT ReadString(BSTR* pbstrResult, LONG timeout) = 0;
  virtual HRESULT ReadString(std::string* pResult, LONG timeout) = 0;
  virtual HRESULT ReadStringNoPoll(BSTR* pbstrResult, LONG timeout) = 0;
  virtual HRESULT ReadStringNoPoll(std::string* pResult, LONG timeout) = 0;
  // One number; a value outside the target type's range is refused (message 42) and nothing is stored.
  virtual HRESULT ReadNumber(NumberPointer value, bool flushToEnd, LONG timeout) = 0;
  virtual HRESULT ReadNumberNoPoll(NumberPointer value, bool flushToEnd, LONG timeout) = 0;
  // A list of one reply, its elements separated by any byte of separators; the rest of the reply is
  // discarded. The pointer forms store at most maxCount elements.
  virtual HRESULT ReadList(SAFEARRAY** ppsaData, LONG eType, std::string_view separators, LONG timeout) = 0;
  virtual HRESULT ReadList(CComBSTR* values, LONG maxCount, LONG* pCount, std::string_view separators,
                           LONG timeout) = 0;
  virtual HRESULT ReadList(NumberPointer values, LONG maxCount, LONG* pCount, std::string_view separators,
                           LONG timeout) = 0;
  virtual HRESULT ReadListNoPoll(SAFEARRAY** ppsaData, LONG eType, std::string_view separators, LONG timeout) = 0;
  virtual HRESULT ReadListNoPoll(CComBSTR* values, LONG maxCount, LONG* pCount, std::string_view separators,
                                 LONG timeout) = 0;
  virtual HRESULT ReadListNoPoll(NumberPointer values, LONG maxCount, LONG* pCount, std::string_view separators,
                                 LONG timeout) = 0;

  // ---- Buffer settings and resource locking
  // The swap flag of binary transfers (each element's bytes reversed: big-endian on the wire). Every Open
  // gives a new buffer with the flag on; while the session is not open it reads true and cannot be set.
  virtual bool GetSwapBytes() const = 0;
  virtual HRESULT SetSwapBytes(bool swap) = 0;
  virtual HRESULT GetReadBufferSize(LONG* pSize) = 0;
  virtual HRESULT GetWriteBufferSize(LONG* pSize) = 0;
  // Locks the resource (accessMode: a LockAccessMode), waiting at most timeout milliseconds for it. A shared
  // lock is granted to holders of the same key; *pAccessKey (optional) receives the key granted.
  virtual HRESULT Lock(LONG accessMode, LONG timeout, std::string_view requestedKey, std::string* pAccessKey) = 0;
  virtual HRESULT Unlock() = 0;

  // ---- IEEE 488.2 definite-length blocks: "#", the number of length digits, the byte length, then the
  // elements, each with its bytes reversed (big-endian) while the swap flag is set.
  // A block of 0 elements is "#10"; with flush the command ends with the write terminator and END.
  virtual HRESULT WriteIEEEBlock(std::string_view command, SAFEARRAY* psaData, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteIEEEBlock(std::string_view command, ConstNumberPointer data, LONG count, bool flush,
                                 LONG timeout) = 0;
  virtual HRESULT WriteIEEEBlock(SAFEARRAY* psaData, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteIEEEBlock(ConstNumberPointer data, LONG count, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteIEEEBlockNoPoll(std::string_view command, SAFEARRAY* psaData, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteIEEEBlockNoPoll(std::string_view command, ConstNumberPointer data, LONG count, bool flush,
                                       LONG timeout) = 0;
  virtual HRESULT WriteIEEEBlockNoPoll(SAFEARRAY* psaData, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteIEEEBlockNoPoll(ConstNumberPointer data, LONG count, bool flush, LONG timeout) = 0;
  // A block from the reply: with seekToBlock the bytes before its "#" are dropped. The header is checked
  // (digits only, definite length; else message 23), the pointer forms store at most maxCount whole
  // elements, a SAFEARRAY grows with what arrived (eType a ListElementType other than kListBstr), and
  // flushToEnd drops the rest of the block and of the reply, its terminator included. The float and double
  // forms of ReadIEEEBlock poll also without flushToEnd.
  virtual HRESULT ReadIEEEBlock(SAFEARRAY** ppsaData, LONG eType, bool seekToBlock, bool flushToEnd,
                                LONG timeout) = 0;
  virtual HRESULT ReadIEEEBlock(NumberPointer values, LONG maxCount, LONG* pCount, bool seekToBlock, bool flushToEnd,
                                LONG timeout) = 0;
  virtual HRESULT ReadIEEEBlockNoPoll(SAFEARRAY** ppsaData, LONG eType, bool seekToBlock, bool flushToEnd,
                                      LONG timeout) = 0;
  virtual HRESULT ReadIEEEBlockNoPoll(NumberPointer values, LONG maxCount, LONG* pCount, bool seekToBlock,
                                      bool flushToEnd, LONG timeout) = 0;

 protected:
  ~IIoSession() = default;

 private:
  template <class Run, class... Args>
  static HRESULT WithArgs(Run&& run, Args&... args) {
    const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
    FormatArgs cursor(list);
    return run(&cursor);
  }
};
