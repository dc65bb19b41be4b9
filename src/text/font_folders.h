// Font lookup without a system font service: the Windows faces games name are mapped to the
// Japanese font files shipped beside the engine (the web page's font folder), and any other face
// is a file named after it. Used where fontconfig is not available.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velt {

class FontFolders {
  public:
    // Folders searched in order, e.g. the page's own fonts first, then the game's.
    explicit FontFolders(std::vector<std::string> folders) : folders_(std::move(folders)) {}

    // The folders named by VELT_FONT_PATH (separated by ':'), else the given default.
    static FontFolders FromEnvironment(const std::string& fallback);

    // The font file for a face (UTF-8 name): the file of the family it stands for, or a file
    // named after the face; otherwise the Gothic face as the fallback with kana. nullopt when
    // no folder has any of them.
    std::optional<std::string> Resolve(const std::string& face) const;
    // Whether the face itself (not an alias or a fallback) has a file.
    bool HasFamily(const std::string& face) const;
    // The families found, by their own (UTF-8) names, sorted.
    std::vector<std::string> Families() const;

  private:
    std::optional<std::string> FindFamily(const std::string& family) const;
    std::vector<std::string> folders_;
};

}  // namespace velt
