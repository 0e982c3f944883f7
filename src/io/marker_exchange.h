// The markers a session sends to get back in step with the instrument, and how their replies are told.
// Each exchange in a row of failed ones sends a marker of its own number: the identity query, then the
// number in binary from its leading one, an identity query for each 1 and a status byte query for each 0
// ("*IDN?;*IDN?" for 1, "*IDN?;*IDN?;*STB?" for 2, "*IDN?;*IDN?;*IDN?" for 3). The instrument answers in
// order, so everything before the reply to the marker just sent is stale, whatever earlier markers'
// replies came, came late, were cut or were lost; the row starts again at 1 once a marker's reply came.
//
// A marker's reply is the instrument's identity, exactly, in each identity field, and a status byte (a
// field without a comma) in each status field, joined by ';'. The identity is the one the instrument gave
// when the session opened; until it is known, any field holding a comma passes for it, the same in every
// identity field of the reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kIdentityQuery = "*IDN?";

std::string MarkerQuery(uint64_t number);

// Whether message ends with the reply to marker `number`. Bytes before it are the unterminated rest of a
// stale reply; a line end the read terminator did not take may follow it.
bool EndsWithMarkerReply(std::string_view message, uint64_t number, std::string_view identity);

// Whether message, whole, is the reply to any marker: a stale one that may still come.
bool IsMarkerReply(std::string_view message, std::string_view identity);

// The reply without the line end the read terminator did not take.
std::string_view WithoutLineEnd(std::string_view reply);
