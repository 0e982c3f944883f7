#include "formatted_io/token_scanner.h"

#include "base/read_limit.h"
#include "comrt/error_info.h"

CTokenTerminators CTokenTerminators::Bytes(std::string_view bytes) {
  CTokenTerminators result;
  result.m_table.set(0);
  for (const char c : bytes) result.m_table.set(static_cast<unsigned char>(c));
  result.m_bSingleBlank = bytes == " ";
  return result;
}

CTokenTerminators CTokenTerminators::FromSet(std::string_view set) {
  if (set.size() == 2 && set[0] == '^') return Bytes(set.substr(1));
  const bool excluded = !set.empty() && set[0] == '^';
  if (excluded) set.remove_prefix(1);
  std::bitset<256> members;
  auto byte = [&set](size_t i) { return static_cast<unsigned char>(set[i]); };
  size_t i = 0;
  if (!set.empty() && set[0] == '-') members.set(byte(i++));  // a leading "-" is a member
  for (; i < set.size(); ++i) {
    // "a-z": a range when the bytes rise; the end byte joins on its own turn.
    if (set[i] == '-' && i >= 1 && i + 1 < set.size() && byte(i - 1) <= byte(i + 1)) {
      for (unsigned c = byte(i - 1); c < byte(i + 1); ++c) members.set(c);
    } else {
      members.set(byte(i));
    }
  }
  CTokenTerminators result;
  result.m_table = excluded ? members : ~members;
  result.m_table.set(0);  // a NUL byte never belongs to a set: it is no text
  return result;
}

HRESULT ScanToken(CScanReader& reader, int32_t maximum, const CTokenTerminators& terminators, uint32_t flags,
                  ScannedToken* token) {
  token->text.clear();
  token->stored = 0;
  if (maximum == 0) return reader.Status();
  bool leading = (flags & SkipLeadingSpace) != 0;
  bool inDouble = false;
  bool inSingle = false;
  bool atTerminator = false;
  bool atMaximum = false;
  int32_t consumed = 0;
  char ch = 0;
  while (reader.Next(&ch)) {
    if (leading && IsWhiteSpace(ch)) continue;
    leading = false;
    const bool quoted = inDouble || inSingle;
    if (!quoted && terminators.Contains(ch)) {
      atTerminator = true;
      break;
    }
    bool store = true;
    if (flags & QuoteAware) {
      const bool quoteChar = ch == '"' || ch == '\'';
      const bool closing = (inDouble && ch == '"') || (inSingle && ch == '\'');
      store = (quoted && !closing) || (quoteChar && !(flags & StripQuotes));
      if (ch == '"' && !inSingle) inDouble = !inDouble;
      if (ch == '\'' && !inDouble) inSingle = !inSingle;
    }
    if (store) {
      // The rest of a token past the read limit stays unread in its reply.
      if (token->text.size() >= kMaxReadBytes)
        return SetErrorObject(E_OUTOFMEMORY, GUID_NULL, nullptr, ReadLimitExceeded());
      token->text += ch;
      ++token->stored;
    }
    if (++consumed == maximum) {
      atMaximum = true;
      break;
    }
  }
  if (atTerminator && (flags & KeepTerminator)) token->text += ch;
  if (reader.Failed()) return reader.Status();
  // The terminator belongs to what follows, also when it was the response's last byte.
  if (atTerminator) return flags & (NoPushBack | KeepTerminator) ? reader.Status() : reader.Unget();
  if (!reader.Continues()) return reader.Status();
  if (atMaximum && (flags & ReadOnAtMaximum)) {
    while (reader.Next(&ch) && !terminators.Contains(ch)) {
    }
    if (reader.Continues() && terminators.IsSingleBlank()) {
      bool other = false;  // a byte after the white space that follows the blank
      while ((other = reader.Next(&ch)) && IsWhiteSpace(ch)) {
      }
      if (other && !(flags & NoPushBack)) return reader.Unget();
    }
  }
  return reader.Status();
}
