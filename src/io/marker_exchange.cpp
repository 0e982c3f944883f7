#include "io/marker_exchange.h"

#include <bit>

namespace {

constexpr std::string_view kIdentityQuery = "*IDN?";
constexpr std::string_view kStatusByteQuery = "*STB?";

std::string_view WithoutLineEnd(std::string_view message) {
  while (message.ends_with('\n') || message.ends_with('\r')) message.remove_suffix(1);
  return message;
}

bool IsIdentity(std::string_view field) { return field.find(',') != std::string_view::npos; }
bool IsStatusByte(std::string_view field) { return !field.empty() && !IsIdentity(field); }

// The last field of text, which loses it and its ';'; all of it when there is no ';' left.
std::string_view TakeLastField(std::string_view* text) {
  const size_t joint = text->rfind(';');
  const std::string_view field = joint == std::string_view::npos ? *text : text->substr(joint + 1);
  text->remove_suffix(joint == std::string_view::npos ? text->size() : text->size() - joint);
  return field;
}

// The first field of text, which loses it and its ';'.
std::string_view TakeFirstField(std::string_view* text) {
  const size_t joint = text->find(';');
  const std::string_view field = text->substr(0, joint);
  text->remove_prefix(joint == std::string_view::npos ? text->size() : joint + 1);
  return field;
}

}  // namespace

std::string MarkerQuery(uint64_t number) {
  std::string query(kIdentityQuery);
  for (int bit = static_cast<int>(std::bit_width(number)) - 1; bit >= 0; --bit) {
    query += ';';
    query += (number >> bit & 1) ? kIdentityQuery : kStatusByteQuery;
  }
  return query;
}

bool EndsWithMarkerReply(std::string_view message, uint64_t number) {
  if (number == 0) return false;
  std::string_view rest = WithoutLineEnd(message);
  std::string_view identity;  // the reply's first identity after the leading one
  // The fields of the number's bits, from its last; the leading one's field is an identity.
  for (int bit = 0; bit < static_cast<int>(std::bit_width(number)); ++bit) {
    if (rest.find(';') == std::string_view::npos) return false;
    const std::string_view field = TakeLastField(&rest);
    if ((number >> bit & 1) == 0) {
      if (!IsStatusByte(field)) return false;
    } else if (!IsIdentity(field) || (!identity.empty() && field != identity)) {
      return false;
    } else {
      identity = field;
    }
  }
  return rest.ends_with(identity);
}

bool IsMarkerReply(std::string_view message) {
  std::string_view rest = WithoutLineEnd(message);
  if (rest.find(';') == std::string_view::npos || rest.ends_with(';')) return false;
  const std::string_view identity = TakeFirstField(&rest);
  // The field after the identity is the number's leading one, an identity too.
  if (!IsIdentity(identity) || TakeFirstField(&rest) != identity) return false;
  while (!rest.empty()) {
    const std::string_view field = TakeFirstField(&rest);
    if (field != identity && !IsStatusByte(field)) return false;
  }
  return true;
}
