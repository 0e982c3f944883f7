#include "io/marker_exchange.h"

#include <algorithm>
#include <bit>

namespace {

constexpr std::string_view kStatusByteQuery = "*STB?";
constexpr char kJoint = ';';

bool IsStatusByte(std::string_view field) { return !field.empty() && field.find(',') == std::string_view::npos; }

// Takes the identity off the end of *text: the known one, or, while it is not known, the last field when it
// holds a comma, which then becomes *identity.
bool TakeLastIdentity(std::string_view* text, std::string_view* identity) {
  if (identity->empty()) {
    const size_t joint = text->rfind(kJoint);
    const std::string_view field = joint == std::string_view::npos ? *text : text->substr(joint + 1);
    if (field.find(',') == std::string_view::npos) return false;
    *identity = field;
  }
  if (!text->ends_with(*identity)) return false;
  text->remove_suffix(identity->size());
  return true;
}

// Takes a status byte, the field after the last joint, off the end of *text.
bool TakeLastStatusByte(std::string_view* text) {
  const size_t joint = text->rfind(kJoint);
  if (joint == std::string_view::npos || !IsStatusByte(text->substr(joint + 1))) return false;
  text->remove_suffix(text->size() - joint - 1);
  return true;
}

bool TakeLastJoint(std::string_view* text) {
  if (!text->ends_with(kJoint)) return false;
  text->remove_suffix(1);
  return true;
}

enum class Field { kIdentity, kStatusByte, kNeither };

// Takes the first field off *text, and the joint after it: the identity when the field is it, else a status
// byte.
Field TakeFirstField(std::string_view* text, std::string_view identity) {
  Field field = Field::kIdentity;
  size_t length = identity.size();
  if (!text->starts_with(identity) || (text->size() > length && (*text)[length] != kJoint)) {
    field = Field::kStatusByte;
    length = std::min(text->find(kJoint), text->size());
    if (!IsStatusByte(text->substr(0, length))) return Field::kNeither;
  }
  text->remove_prefix(std::min(length + 1, text->size()));
  return field;
}

}  // namespace

std::string_view WithoutLineEnd(std::string_view reply) {
  while (reply.ends_with('\n') || reply.ends_with('\r')) reply.remove_suffix(1);
  return reply;
}

std::string MarkerQuery(uint64_t number) {
  std::string query(kIdentityQuery);
  for (int bit = static_cast<int>(std::bit_width(number)) - 1; bit >= 0; --bit) {
    query += kJoint;
    query += (number >> bit & 1) ? kIdentityQuery : kStatusByteQuery;
  }
  return query;
}

bool EndsWithMarkerReply(std::string_view message, uint64_t number, std::string_view identity) {
  if (number == 0) return false;
  std::string_view rest = WithoutLineEnd(message);
  // The fields of the number's bits, from its last, then the leading identity.
  for (int bit = 0; bit < static_cast<int>(std::bit_width(number)); ++bit) {
    const bool taken = (number >> bit & 1) ? TakeLastIdentity(&rest, &identity) : TakeLastStatusByte(&rest);
    if (!taken || !TakeLastJoint(&rest)) return false;
  }
  return rest.ends_with(identity);
}

bool IsMarkerReply(std::string_view message, std::string_view identity) {
  std::string_view rest = WithoutLineEnd(message);
  if (rest.ends_with(kJoint)) return false;
  if (identity.empty()) {
    identity = rest.substr(0, rest.find(kJoint));
    if (identity.find(',') == std::string_view::npos) return false;
  }
  // The identity and the number's leading one's, then an identity or a status byte for each later bit.
  int fields = 0;
  for (; !rest.empty(); ++fields) {
    const Field field = TakeFirstField(&rest, identity);
    if (field == Field::kNeither || (fields < 2 && field != Field::kIdentity)) return false;
  }
  return fields >= 2;
}
