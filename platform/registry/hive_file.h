// A hive's file: its text form, and reading, writing and editing it safely.
//
// The file is UTF-8 text, one item a line:
//   Quvelle registry 1                   the first line, always
//   ; comment                            ignored, as are empty lines
//   [Software\Classes\Quvelle.Quvelle]   a key: its path from the hive's root; the keys above it exist too
//   @="Quvelle Class"                    the default value of the key above
//   "AppID"="{73FFE2E7-...}"             a named value of the key above
// Names and values are in double quotes, with \\ for a backslash and \" for a quote; no line holds a
// control character. A key or value may appear only once. Values before the first key belong to the root.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "registry/key.h"

namespace registry {

inline constexpr std::string_view kSignature = "Quvelle registry 1";
// A bound on what is read, far above any registration's size.
inline constexpr size_t kMaxFileBytes = 16 << 20;

// Throws Error (corrupt) naming fileName and the line when text is not a hive.
Key ParseHive(std::string_view text, const std::string& fileName);
std::string FormatHive(const Key& root);

// An absent file is an empty hive. The file must be a regular file that only its owner, the caller or the
// system, can change, since registered libraries are loaded from the paths it names.
Key ReadHive(const std::string& file);
// Replaces the file as a whole: a new file is written and synced beside it, then renamed over it, so a
// reader sees the old hive or the new one, never a part. Creates the folder when it is missing; refuses a
// hive that would be too large to read back.
void WriteHive(const std::string& file, const Key& root);
// Reads, edits and writes back the hive under a lock that serialises the edits of several processes; the
// file is left alone when the edit changes nothing.
void EditHive(const std::string& file, const std::function<void(Key& root)>& edit);

}  // namespace registry
