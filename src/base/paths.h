// File lookup for names that come from game data. Games made for a case-insensitive file system
// use "\" as separator and mixed case; here every component is matched case-insensitively inside
// a root folder, and a name that would leave the root ("..", an absolute path, a drive, a
// symbolic link that points outside it) is refused.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

// Splits a game-data path at "\" and "/" into its components; nullopt when a component is ".." or
// the path is absolute ("\x", "/x", "C:..."). "." and empty components are dropped.
std::optional<std::vector<std::string>> SplitGamePath(std::string_view path);

// Resolves a game-data path (Shift_JIS bytes) to an existing file or folder inside `root`.
// Components are converted to UTF-8 and matched case-insensitively (ASCII letters). nullopt when
// the path is refused, nothing matches, or what matches lies outside `root` once symbolic links
// are followed.
std::optional<std::filesystem::path> ResolveGamePath(const std::filesystem::path& root,
                                                     std::string_view path);

// As ResolveGamePath, but for a file that may not exist yet: the folder part must exist; the last
// component keeps its case when no entry matches. nullopt when refused or the folder is missing.
std::optional<std::filesystem::path> GamePathForWriting(const std::filesystem::path& root,
                                                        std::string_view path);

// The long form of a local path: on this platform every component as the file system spells it
// (resolved case-insensitively); a path that does not exist is returned unchanged. A trailing
// separator is kept.
std::string ExpandLongPath(std::string_view path);

}  // namespace velt
