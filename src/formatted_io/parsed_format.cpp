/*
 * Tokenizes the format with its side's tokenizer, then passes each token to the edit, whatever the
 * status.
 */
#include "formatted_io/parsed_format.h"

#include "formatted_io/format_tokenizer.h"

CParsedFormat::CParsedFormat(std::string_view format, Side side, TokenEdit edit) : m_text(format) {
  m_status = side == Side::Print ? TokenizePrintFormat(format, &m_tokens) : TokenizeScanFormat(format, &m_tokens);
  if (edit)
    for (FormatToken& token : m_tokens) edit(&token);
}
