// What the WEB command may open: a web address as written, or a file inside the game folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velt {

// The address or file path (UTF-8) to hand to the desktop, or nullopt when the text is neither
// an http(s) address nor an existing file inside `gameFolder` (names that climb out of it, or
// absolute paths, are refused).
std::optional<std::string> WebTarget(const std::filesystem::path& gameFolder,
                                     std::string_view sjis);

}  // namespace velt
