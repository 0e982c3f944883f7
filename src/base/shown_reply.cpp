#include "base/shown_reply.h"

std::string QuotedReply(std::string_view reply, bool goesOn) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string quoted = "'";
  // Cuts before escaping, so the limit counts reply bytes: 64 NULs show as 256 characters.
  for (const char c : reply.substr(0, kShownReplyLength)) {
    // A negative char would index kHexDigits out of range; as unsigned, 0x9F gives 9 and F.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      quoted += "\\\\";
    } else if (byte >= 0x20 && byte <= 0x7E) {
      quoted += c;
    } else {
      quoted += "\\x";
      quoted += kHexDigits[byte >> 4];
      quoted += kHexDigits[byte & 0xF];
    }
  }
  if (goesOn || reply.size() > kShownReplyLength) quoted += "...";
  return quoted + "'";
}
