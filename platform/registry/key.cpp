/*
 * Keeps a tree of keys in sorted maps and walks it one path name at a time. Find and Create share
 * FirstName, which cuts the leading name off the path. Create and SetValue check names and data
 * before storing them and throw for what a registry file could not hold. Each key owns its
 * subkeys, so removing one destroys all below it.
 */
#include "registry/key.h"

#include <algorithm>
#include <utility>

#include "registry/error.h"

namespace registry {
namespace {

// ASCII only: the bytes of other UTF-8 letters compare as they are, whatever the locale.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where char is signed, a UTF-8 byte such as 0xC3 is negative and would count as below 0x20
// without the cast.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

[[noreturn]] void Refuse(const std::string& what) { throw Error(Status::invalidParameter, what); }

// Names and values hold no control characters, so every one of them fits on one line of a registry file.
void CheckText(std::string_view text, std::string_view what) {
  if (std::any_of(text.begin(), text.end(), IsControl))
    Refuse(std::string(what) + " holds a control character");
}

void CheckKeyName(std::string_view name) {
  if (name.empty()) Refuse("empty key name");
  if (name.size() > kMaxKeyNameLength) Refuse("key name longer than 255 bytes");
  CheckText(name, "key name");
}

// Splits off the first name of a path; the rest follows a backslash or is empty.
std::string_view FirstName(std::string_view path, std::string_view* rest) {
  const size_t slash = path.find('\\');
  *rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  // For "A\" the rest is empty just as for "A", so only the backslash that was found tells them
  // apart.
  if (slash != std::string_view::npos && rest->empty()) Refuse("key path ends in a backslash");
  return path.substr(0, slash);
}

}  // namespace

bool NameLess::operator()(std::string_view a, std::string_view b) const noexcept {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Fold(x) < Fold(y); });
}

const Key* Key::Find(std::string_view path) const {
  const Key* key = this;
  while (key && !path.empty()) {
    const std::string_view name = FirstName(path, &path);
    const auto found = key->m_subkeys.find(name);
    key = found == key->m_subkeys.end() ? nullptr : found->second.get();
  }
  return key;
}

Key* Key::Find(std::string_view path) { return const_cast<Key*>(std::as_const(*this).Find(path)); }

Key& Key::Create(std::string_view path) {
  Key* key = this;
  while (!path.empty()) {
    const std::string_view name = FirstName(path, &path);
    CheckKeyName(name);
    auto found = key->m_subkeys.find(name);
    if (found == key->m_subkeys.end()) {
      // The root is at depth 0, so a key at depth 512 can exist but takes no subkeys. Keys made
      // earlier in the same call stay when this refuses.
      if (key->m_depth >= kMaxKeyDepth) Refuse("keys nest deeper than 512 levels");
      found = key->m_subkeys.emplace(name, std::unique_ptr<Key>(new Key(key->m_depth + 1))).first;
    }
    key = found->second.get();
  }
  return *key;
}

bool Key::Remove(std::string_view path) {
  // For "A\B\C" the parent is "A\B" and only C goes. An empty path matches no subkey, so a key
  // cannot remove itself.
  const size_t slash = path.rfind('\\');
  Key* parent = slash == std::string_view::npos ? this : Find(path.substr(0, slash));
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!parent) return false;
  const auto found = parent->m_subkeys.find(name);
  if (found == parent->m_subkeys.end()) return false;
  parent->m_subkeys.erase(found);
  return true;
}

// The pointer stays good until the value is removed or its key destroyed; SetValue on the same
// name changes the string it points to.
const std::string* Key::GetValue(std::string_view name) const {
  const auto found = m_values.find(name);
  return found == m_values.end() ? nullptr : &found->second;
}

void Key::SetValue(std::string_view name, std::string_view data) {
  if (name.size() > kMaxValueNameLength) Refuse("value name longer than 16383 bytes");
  CheckText(name, "value name");
  CheckText(data, "value");
  const auto found = m_values.find(name);
  if (found != m_values.end())
    found->second = data;
  else
    m_values.emplace(name, data);
}

bool Key::RemoveValue(std::string_view name) {
  const auto found = m_values.find(name);
  if (found == m_values.end()) return false;
  m_values.erase(found);
  return true;
}

}  // namespace registry
