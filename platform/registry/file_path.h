// File paths as plain text, with the system's calls: what the registry needs of paths, without
// std::filesystem, whose part of the C++ library (locales and streams with it) every library that carries
// the registry would otherwise carry and set up at load.
#pragma once

#include <string>
#include <string_view>

namespace registry {

// The folder part of a path: up to its last '/', without it ("/" for a file in the root, "" for none).
std::string ParentFolder(std::string_view path);
// base and name joined by one '/'.
std::string JoinPath(std::string_view base, std::string_view name);
// The path made absolute against the working folder, with its "." and ".." steps and doubled '/'
// resolved as text (symbolic links are left as they are).
std::string AbsoluteNormalPath(std::string_view path);
// Creates the folder and every missing one above it ("" is the working folder). Returns 0, or the errno of
// the failure (ENOTDIR when something other than a folder is in the way).
int CreateFolders(const std::string& folder);

}  // namespace registry
