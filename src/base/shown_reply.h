// An instrument reply as an error description names it. The reply is outside input: any byte may come, a
// NUL among them, and the description must reach a BSTR and a C string whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How many of a reply's bytes a description shows; a longer reply is named by its start.
inline constexpr size_t kShownReplyLength = 64;

// The reply quoted, its first kShownReplyLength bytes and "..." when there are more, or when `goesOn` says
// that the reply goes on past `reply`. A byte outside printable ASCII shows as "\xHH" and the backslash as
// "\\", so the text stays unambiguous; an escape counts as the one byte it stands for.
std::string QuotedReply(std::string_view reply, bool goesOn = false);
