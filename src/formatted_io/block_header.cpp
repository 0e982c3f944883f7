/*
 * Parses the header one byte at a time through a scan reader and, for a definite block with a
 * payload, announces its length to the buffer before any data are read.
 */
#include "formatted_io/block_header.h"

#include "formatted_io/scan_reader.h"

namespace {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

HRESULT ReadBlockHeader(IIoBuffer* buffer, bool seek, BlockHeader* header) {
  CScanReader reader(buffer);
  char ch = 0;
  bool found = reader.Next(&ch);
  while (seek && found && ch != '#') found = reader.Next(&ch);
  if (!found || ch != '#') return reader.FailureOr(E_UNEXPECTED);
  if (!reader.Next(&ch) || !IsDigit(ch)) return reader.FailureOr(E_UNEXPECTED);
  const int digits = ch - '0';
  LONG length = 0;
  // For "#3128" digits is 3 and length goes 1, 12, 128; for "#0" the loop is skipped.
  for (int i = 0; i < digits; ++i) {
    if (!reader.Next(&ch) || !IsDigit(ch)) return reader.FailureOr(E_UNEXPECTED);
    length = length * 10 + (ch - '0');
  }
  header->definite = digits > 0;
  header->length = length;
  if (!header->definite || length == 0) return reader.Status();
  buffer->ExpectBinaryData(length);
  return MoreDataStatus;
}
