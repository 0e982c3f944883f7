/*
 * Runs each sent byte through a state machine whose state lives in the scanner, so a call resumes
 * inside whatever string or block the last one stopped in. A case that continues has used its byte
 * up; one that breaks passes it to the text handling after the switch, which finds queries,
 * openings and line ends.
 */
#include "io/program_message_scanner.h"

#include <algorithm>

namespace {

bool IsDigit(char byte) { return byte >= '0' && byte <= '9'; }

// The letter after '#' that starts a hexadecimal, octal or binary number.
bool IsNumberBase(char byte) {
  switch (byte) {
    case 'H': case 'h': case 'Q': case 'q': case 'B': case 'b': return true;
    default: return false;
  }
}

}  // namespace

uint64_t CProgramMessageScanner::Scan(std::string_view bytes) {
  uint64_t queries = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char byte = bytes[i];
    switch (m_state) {
      case State::kText:
        break;
      case State::kString:
        if (byte == m_quote) m_state = State::kStringMayEnd;
        continue;
      case State::kStringMayEnd:
        if (byte == m_quote) {  // a doubled quote: the string goes on
          m_state = State::kString;
          continue;
        }
        // Only the byte after a quote shows that the string has closed, so that byte is still
        // unread text: in "a"? the '?' counts.
        m_state = State::kText;
        break;
      case State::kHash:
        if (byte >= '1' && byte <= '9') {
          m_state = State::kBlockLength;
          m_nLengthDigitsLeft = static_cast<uint32_t>(byte - '0');
          m_nDataLeft = 0;
          continue;
        }
        m_state = byte == '0' ? State::kIndefiniteBlock : State::kText;
        if (byte == '0' || IsNumberBase(byte)) continue;
        break;  // any other '#' is text, and so is this byte
      case State::kBlockLength:
        if (IsDigit(byte)) {
          m_nDataLeft = m_nDataLeft * 10 + static_cast<uint64_t>(byte - '0');
          // For "#215" the length grows 1, 15, and 15 data bytes follow; "#10" has none and
          // returns to text at once.
          if (--m_nLengthDigitsLeft == 0) m_state = m_nDataLeft > 0 ? State::kBlockData : State::kText;
          continue;
        }
        m_state = State::kText;  // a header cut short is no block: what follows is text
        break;
      case State::kBlockData: {
        // With 5 bytes left and 3 in this write, takes 3 and leaves 2 for the next call. The
        // loop's own increment steps over the last one, hence the - 1.
        const uint64_t data = std::min<uint64_t>(m_nDataLeft, bytes.size() - i);
        m_nDataLeft -= data;
        i += data - 1;
        if (m_nDataLeft == 0) m_state = State::kText;
        continue;
      }
      case State::kIndefiniteBlock:
        if (byte != kLineEnd) continue;
        m_state = State::kText;
        break;
    }
    if (byte == kLineEnd) {
      // A line counts once, however many '?' it holds.
      queries += m_bQuery ? 1 : 0;
      m_bLineOpen = m_bQuery = false;
      continue;
    }
    m_bLineOpen = true;
    if (byte == '?') {
      m_bQuery = true;
    } else if (byte == '"' || byte == '\'') {
      m_quote = byte;
      m_state = State::kString;
    } else if (byte == '#') {
      m_state = State::kHash;
    }
  }
  return queries;
}

bool CProgramMessageScanner::LineEndEndsLine() const {
  // Tries the line feed on a copy, so the real reading state stays as it was.
  CProgramMessageScanner probe = *this;
  probe.Scan(std::string_view(&kLineEnd, 1));
  return !probe.LineOpen();
}
