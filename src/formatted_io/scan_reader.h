// Reads one response byte by byte for the scan conversions and keeps its status: MoreDataStatus while
// the response continues, S_OK once its last byte was read, or the failure that stopped reading.
// A read that delivers no byte (a reply that was only the terminator) ends the response.
#pragma once

#include <string_view>

#include "comrt/types.h"
#include "formatted_io/io_buffer.h"

class CScanReader {
 public:
  explicit CScanReader(IIoBuffer* buffer) : m_pBuffer(buffer) {}

  // The next byte; false at the end of the response or on a failure (see Status).
  bool Next(char* ch);
  // Gives the last byte read back; the response then continues with it.
  HRESULT Unget();
  // Whether the response has another byte, which stays unread; false once it has ended (Status S_OK) or
  // on a failure.
  bool HasNext();

  // The bytes buffered ahead while the response continues (see IIoBuffer::PeekBuffered); Skip(n) consumes
  // n of them. With bytes left after the skipped ones, the response still continues.
  std::string_view Peek() const { return Continues() ? m_pBuffer->PeekBuffered() : std::string_view(); }
  // Whether Peek gives all the response has left; skipping all of it then ends the response.
  bool PeekHoldsRest() const { return m_pBuffer->BufferedHoldsRest(); }
  void Skip(size_t n);

  HRESULT Status() const { return m_status; }
  bool Continues() const { return m_status == MoreDataStatus; }
  bool Failed() const { return FAILED(m_status); }
  // The failure that stopped reading, else the given status.
  HRESULT FailureOr(HRESULT hr) const { return Failed() ? m_status : hr; }

 private:
  IIoBuffer* m_pBuffer;
  HRESULT m_status = MoreDataStatus;
};

constexpr bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the response has another byte: MoreDataStatus when it has (the byte stays unread), S_OK when
// it ended, or a failure. The end of a message is known only once the device said so, which may take a
// read after its last byte; peeking keeps the scan's result independent of how the bytes arrived.
HRESULT PeekResponse(IIoBuffer* buffer);

// Skips white space; the first other byte, consumed. False when the response ended before one.
bool SkipWhiteSpace(CScanReader& reader, char* ch);
