// The list families of the base session: numbers written with a separator between them, and lists of
// one reply read into arrays.
#include <algorithm>
#include <type_traits>
#include <variant>
#include <vector>

#include "comrt/exception.h"
#include "comrt/variant.h"
#include "base/error_reporter.h"
#include "base/read_limit.h"
#include "formatted_io/token_scanner.h"
#include "formatted_io/validate_safe_array.h"
#include "io/base_session.h"
#include "io/call_deadline.h"
#include "io/number_element.h"

namespace {

// Each byte of separators counts by itself: ",;" accepts a comma or a semicolon, not the pair.
bool IsSeparator(std::string_view separators, char ch) { return separators.find(ch) != std::string_view::npos; }

}  // namespace

// ---- Writes

template <class T>
HRESULT CIoSession::WriteListValues(const T* values, LONG count, std::string_view separator, bool flush, LONG timeout) {
  if (!m_pBuffer) return NotConnected();
  if (!values && count > 0) return NullPointer("WriteList", "values");
  // One deadline covers the whole list. The writes below pass kKeepTimeout, so they run under this
  // call's timeout instead of each starting with a fresh one.
  const CCallDeadline call(this, timeout);
  HRESULT hr = S_OK;
  for (LONG i = 0; i < count && SUCCEEDED(hr); ++i) {
    hr = WriteNumberNoPoll(values[i], false, kKeepTimeout);
    // A separator goes out only when another element follows: for count 3 it is written after
    // elements 0 and 1. A failed write ends the loop and also skips the flush.
    if (SUCCEEDED(hr) && i + 1 < count) hr = WriteStringNoPoll(separator, false, kKeepTimeout);
  }
  // The elements were written with flush off so that they form one message. With count 0 this
  // still runs and ends a command written before the list.
  if (SUCCEEDED(hr) && flush) hr = m_pBuffer->Flush(true);
  return hr;
}

HRESULT CIoSession::WriteSafeArrayList(SAFEARRAY* psaValues, std::string_view separator, bool flush, LONG timeout) {
  if (!m_pBuffer) return NotConnected();
  return WithSafeArrayNumbers(psaValues, m_pErrorReporter, [&](const auto* data, LONG count) {
    return WriteListValues(data, count, separator, flush, timeout);
  });
}

HRESULT CIoSession::WriteListNoPoll(std::string_view command, SAFEARRAY* psaValues, std::string_view separator,
                                    bool flush, LONG timeout) {
  const HRESULT hr = WriteCommand(command, timeout);
  return FAILED(hr) ? hr : WriteListNoPoll(psaValues, separator, flush, timeout);
}

HRESULT CIoSession::WriteListNoPoll(std::string_view command, ConstNumberPointer values, LONG count,
                                    std::string_view separator, bool flush, LONG timeout) {
  const HRESULT hr = WriteCommand(command, timeout);
  return FAILED(hr) ? hr : WriteListNoPoll(values, count, separator, flush, timeout);
}

HRESULT CIoSession::WriteListNoPoll(SAFEARRAY* psaValues, std::string_view separator, bool flush, LONG timeout) {
  return WriteSafeArrayList(psaValues, separator, flush, timeout);
}

HRESULT CIoSession::WriteListNoPoll(ConstNumberPointer values, LONG count, std::string_view separator, bool flush,
                                    LONG timeout) {
  // The pointer type held by the variant selects the WriteListValues instance, and with it the
  // number type passed to WriteNumberNoPoll.
  return std::visit([&](auto* data) { return WriteListValues(data, count, separator, flush, timeout); }, values);
}

// ---- Reads: the elements of one reply

// Numbers separated by any byte of separators; white space around them is skipped. *pMore tells that
// maxCount elements were stored and a separator promised more in the same reply.
template <class T>
HRESULT CIoSession::ReadListElements(T* values, LONG maxCount, LONG* pCount, std::string_view separators, bool* pMore) {
  *pCount = 0;
  *pMore = false;
  CScanReader reader(m_pBuffer.get());
  // Starting with MoreDataStatus lets the loop begin; with maxCount 0 nothing is read and this
  // status is returned.
  HRESULT hr = MoreDataStatus;
  while (hr == MoreDataStatus && *pCount < maxCount) {
    double number = 0;
    hr = ScanDecimalValue(reader, kReplyNumberSpec, &number);
    if (FAILED(hr)) return hr;
    // The range is checked before the conversion to T, so a refused number leaves its slot and
    // *pCount unchanged; elements stored earlier stay in values.
    if (const std::string refusal = ReadRangeRefusal<T>(number); !refusal.empty()) return IoError(refusal);
    values[(*pCount)++] = NumberElement<T>::Store(number);
    if (hr != MoreDataStatus) break;
    char ch = 0;
    bool gotByte = false;
    // The separator test keeps white space that is itself a separator from being skipped. With
    // separators "," the text "1 , 2" loses the blank and stops at the comma; with a blank as
    // separator the loop stops at the first blank.
    do {
      gotByte = reader.Next(&ch);
    } while (gotByte && reader.Continues() && IsWhiteSpace(ch) && !IsSeparator(separators, ch));
    hr = reader.Status();
    if (FAILED(hr)) return hr;
    if (!gotByte || !IsSeparator(separators, ch)) return hr;  // the list ends; that byte stays consumed
    if (!reader.HasNext()) return reader.Status();  // a separator that ends the reply promises no element
  }
  *pMore = hr == MoreDataStatus && *pCount == maxCount;
  return hr;
}

// Texts between separators; two separators in a row give no element.
HRESULT CIoSession::ReadListElements(CComBSTR* values, LONG maxCount, LONG* pCount, std::string_view separators,
                                     bool* pMore) {
  *pCount = 0;
  *pMore = false;
  const CTokenTerminators terminators = CTokenTerminators::Bytes(separators);
  CScanReader reader(m_pBuffer.get());
  HRESULT hr = MoreDataStatus;
  while (hr == MoreDataStatus && *pCount < maxCount) {
    ScannedToken token;
    hr = ScanToken(reader, -1, terminators, KeepTerminator, &token);
    if (FAILED(hr)) return hr;
    // The token's text may hold one more byte than the stored count, namely the terminator that
    // ended it: "abc," has 3 stored characters and the comma at index 3. '\0' stands for no
    // terminator.
    const char end = token.text.size() > static_cast<size_t>(token.stored) ? token.text[token.stored] : '\0';
    std::string_view text(token.text.data(), static_cast<size_t>(token.stored));
    if (!text.empty()) {
      // The read terminator is cut only from a text that fills the last slot or ends the reply; in
      // an earlier element the same characters are kept as data.
      if ((*pCount + 1 == maxCount || hr != MoreDataStatus) && text.ends_with(m_strReadTerminator))
        text.remove_suffix(m_strReadTerminator.size());
      values[(*pCount)++] = CComBSTR(text);
    }
    if (end == '\0' || !IsSeparator(separators, end)) return hr;
    if (IsWhiteSpace(end) && hr == MoreDataStatus) {
      char ch = 0;
      bool gotByte = false;
      do {
        gotByte = reader.Next(&ch);
      } while (gotByte && reader.Continues() && IsWhiteSpace(ch));
      hr = reader.Status();
      if (FAILED(hr)) return hr;
      if (!gotByte || !IsSeparator(separators, ch)) return hr;
    }
  }
  *pMore = hr == MoreDataStatus && *pCount == maxCount;
  return hr;
}

// The slots of a SAFEARRAY of BSTRs, filled through owned strings.
HRESULT CIoSession::ReadListElements(BSTR* values, LONG maxCount, LONG* pCount, std::string_view separators,
                                     bool* pMore) {
  // The strings own their memory until the whole call has succeeded, so a failure halfway frees
  // them and leaves the caller's slots untouched. maxCount must not be negative here, since it
  // becomes the vector's size.
  std::vector<CComBSTR> strings(static_cast<size_t>(maxCount));
  const HRESULT hr = ReadListElements(strings.data(), maxCount, pCount, separators, pMore);
  if (SUCCEEDED(hr)) {
    // Ownership passes to the slot. Its old value is overwritten without being freed, so the slots
    // must be empty, as they are in newly created or newly grown array elements.
    for (LONG i = 0; i < *pCount; ++i) values[i] = strings[i].Detach();
  }
  return hr;
}

template <class T>
HRESULT CIoSession::ReadListInto(T* values, LONG maxCount, LONG* pCount, std::string_view separators, LONG timeout) {
  return ReadFromBuffer(timeout, [&] {
    // A negative maxCount counts as 0, and then a null values pointer is accepted: no element is
    // stored, but the reply is still discarded.
    maxCount = std::max(maxCount, LONG{0});
    if (!values && maxCount > 0) return NullPointer("ReadList", "values");
    LONG count = 0;
    bool more = false;
    const HRESULT hr = ReadListElements(values, maxCount, &count, separators, &more);
    if (FAILED(hr)) return hr;
    // The caller's count is written only after a successful read, and before the discard, so it is
    // valid even when the discard fails.
    if (pCount) *pCount = count;
    // Elements beyond maxCount are dropped here: with maxCount 2 the reply "1,2,3" stores 1 and 2.
    // The discard's status replaces a MoreDataStatus from the read.
    return m_pBuffer->ClearReadBuffer();
  });
}

// Grows the array one chunk at a time while the reply's list goes on, so its size follows what arrived.
template <class T>
HRESULT CIoSession::ReadListToSafeArray(VARTYPE vt, LONG chunk, std::string_view separators, SAFEARRAY** ppsaData) {
  SAFEARRAY* array = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(chunk));
  if (!array) return m_pErrorReporter->ReportOutOfMemory("Could not allocate SAFEARRAY memory for ReadList.");
  LONG total = 0;
  bool more = true;
  HRESULT hr = S_OK;
  while (more) {
    // The limit is tested before a chunk is read, so the array may exceed it by up to one chunk.
    // For BSTR elements the size counts the pointers, not their texts.
    if (static_cast<size_t>(total) * sizeof(T) >= kMaxReadBytes) {
      hr = ReadLimitReached();
      break;
    }
    // The address is fetched anew for each chunk because SafeArrayRedim may move the elements.
    void* data = nullptr;
    hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr)) break;
    LONG got = 0;
    // Writing starts behind the elements already stored; the array has room for a full chunk from
    // there. The separator after a full chunk is already consumed, so the next pass begins at the
    // next element.
    hr =
        CallAtBoundary([&] { return ReadListElements(static_cast<T*>(data) + total, chunk, &got, separators, &more); });
    // The array is unlocked also after a failed read, because SafeArrayRedim and SafeArrayDestroy
    // refuse a locked array. The read's own error takes precedence over one from unlocking.
    const HRESULT hrUnlock = SafeArrayUnaccessData(array);
    if (SUCCEEDED(hr) && FAILED(hrUnlock)) hr = hrUnlock;
    if (FAILED(hr)) break;
    total += got;
    // Adds a chunk while the list goes on, or trims to what arrived. 3000 SHORT values with chunk
    // 2048 give bounds of 4096 after the first pass and 3000 after the second.
    const SAFEARRAYBOUND bound{static_cast<ULONG>(total + (more ? chunk : 0)), 0};
    hr = SafeArrayRedim(array, &bound);
    if (FAILED(hr)) break;
  }
  if (SUCCEEDED(hr)) hr = m_pBuffer->ClearReadBuffer();
  if (FAILED(hr)) {
    // Destroying the array also frees the strings already handed to a BSTR array.
    SafeArrayDestroy(array);
    return hr;
  }
  *ppsaData = array;
  return hr;
}

HRESULT CIoSession::ReadListNoPoll(SAFEARRAY** ppsaData, LONG eType, std::string_view separators, LONG timeout) {
  return ReadFromBuffer(timeout, [&] {
    // The target is checked before the list is read, so a refused one costs no elements of the
    // reply.
    const HRESULT hrTarget = ClearSafeArrayTarget(ppsaData, m_pErrorReporter);
    if (FAILED(hrTarget)) return hrTarget;
    // Each chunk holds 4096 bytes of elements.
    switch (eType) {
      // In each case the VARTYPE must match the template type: the read computes slot addresses
      // from sizeof(T), and a mismatch would write outside the array's elements.
      case kListUi1:
        return ReadListToSafeArray<BYTE>(VT_UI1, 4096, separators, ppsaData);
      case kListI2:
        return ReadListToSafeArray<SHORT>(VT_I2, 2048, separators, ppsaData);
      case kListI4:
        return ReadListToSafeArray<LONG>(VT_I4, 1024, separators, ppsaData);
      case kListR4:
        return ReadListToSafeArray<float>(VT_R4, 1024, separators, ppsaData);
      case kListR8:
        return ReadListToSafeArray<double>(VT_R8, 512, separators, ppsaData);
      case kListBstr:
        return ReadListToSafeArray<BSTR>(VT_BSTR, 1024, separators, ppsaData);
      default:
        return m_pErrorReporter->ReportInvalidValue("eType", eType, "%d", "");
    }
  });
}

HRESULT CIoSession::ReadListNoPoll(CComBSTR* values, LONG maxCount, LONG* pCount, std::string_view separators,
                                   LONG timeout) {
  return ReadListInto(values, maxCount, pCount, separators, timeout);
}

HRESULT CIoSession::ReadListNoPoll(NumberPointer values, LONG maxCount, LONG* pCount, std::string_view separators,
                                   LONG timeout) {
  return std::visit([&](auto* data) { return ReadListInto(data, maxCount, pCount, separators, timeout); }, values);
}
