// A format tokenized once. A table's fixed command templates and reply formats keep their tokens beside
// their rows, so a call formats or scans without parsing its format again.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "comrt/types.h"
#include "formatted_io/format_token.h"

class CParsedFormat {
 public:
  enum class Side { Print, Scan };
  // Changes one token after tokenizing, for a caller's fixed rewrite of the format.
  using TokenEdit = void (*)(FormatToken* token);

  // The format text must outlive the object: the tokens refer to it.
  CParsedFormat(std::string_view format, Side side, TokenEdit edit = nullptr);

  std::string_view Text() const { return m_text; }
  // The tokenizer's status: a format that does not tokenize fails each use with it, as its text would.
  HRESULT Status() const { return m_status; }
  std::span<const FormatToken> Tokens() const { return m_tokens; }

 private:
  std::string_view m_text;
  HRESULT m_status = S_OK;
  std::vector<FormatToken> m_tokens;
};
