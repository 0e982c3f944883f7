// An IIoBuffer that reads one response from a text and writes nothing, so that the engine scans a reply
// read whole as it would scan it from the instrument. The text is the whole response (no terminator is
// looked for) and must outlive the reader. Only the reads of the scan side are offered.
#pragma once

#include <algorithm>
#include <string_view>

#include "formatted_io/io_buffer.h"

class CStringReader final : public CUnsupportedIoBuffer {
 public:
  explicit CStringReader(std::string_view text) : m_text(text) {}

  using CUnsupportedIoBuffer::Read;
  HRESULT Read(char* pBuf, LONG count, LONG* pActual, bool discardRest) override;
  HRESULT UnreadChar() override;
  std::string_view PeekBuffered() override { return m_text.substr(m_next); }
  void SkipBuffered(LONG n) override { m_next += std::min(static_cast<size_t>(std::max(n, LONG{0})), m_text.size() - m_next); }
  bool BufferedHoldsRest() override { return true; }

 private:
  std::string_view m_text;
  size_t m_next = 0;
};
