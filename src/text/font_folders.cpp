/*
 * Finds font files by name in an ordered list of folders. Resolve maps a Windows face through
 * kAliases to a family, looks it up with FindFamily and falls back to IPAGothic. FindFamily first
 * tries the fixed file names of the known IPA families, then a file named after the family with
 * each extension in kExtensions. HasFamily uses FindFamily without aliases or fallback, and
 * Families lists what the folders hold.
 */
#include "text/font_folders.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace velt {
namespace {

// Families with the files the Debian IPA font packages install.
struct KnownFamily {
    std::string_view family;
    std::string_view file;
};
constexpr KnownFamily kKnownFamilies[] = {
    {"IPAGothic", "ipag.ttf"},
    {"IPAPGothic", "ipagp.ttf"},
    {"IPAMincho", "ipam.ttf"},
    {"IPAPMincho", "ipamp.ttf"},
};

// The Windows faces games ask for, and the family standing in for each.
struct Alias {
    std::string_view face;
    std::string_view family;
};
constexpr Alias kAliases[] = {
    {"MS Gothic", "IPAGothic"}, {"ＭＳ ゴシック", "IPAGothic"}, {"MS Mincho", "IPAMincho"},
    {"ＭＳ 明朝", "IPAMincho"}, {"Meiryo", "IPAPGothic"},       {"メイリオ", "IPAPGothic"},
};

constexpr std::string_view kFallbackFamily = "IPAGothic";
constexpr std::string_view kExtensions[] = {".ttf", ".otf", ".ttc"};

bool IsFile(const std::filesystem::path& p) {
    std::error_code ec;
    // The error_code overload makes an unreadable or missing path count as absent instead of
    // throwing.
    return std::filesystem::is_regular_file(p, ec);
}

// A face name is used as a file name only when it is one plain component.
bool UsableAsFileName(const std::string& name) {
    // Rejecting separators, ".", ".." and NUL keeps family plus extension inside the folder being
    // searched.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

FontFolders FontFolders::FromEnvironment(const std::string& fallback) {
    const char* env = std::getenv("VELT_FONT_PATH");
    // An unset or empty VELT_FONT_PATH uses the fallback list.
    std::string list = env && *env ? env : fallback;
    std::vector<std::string> folders;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        // Empty segments are skipped, so "a::b:" gives the folders a and b and an empty list gives
        // none.
        if (end > start) folders.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return FontFolders(std::move(folders));
}

std::optional<std::string> FontFolders::FindFamily(const std::string& family) const {
    for (const KnownFamily& known : kKnownFamilies) {
        if (known.family != family) continue;
        // Folders are searched in list order, so a copy in an earlier folder wins.
        for (const std::string& folder : folders_) {
            auto p = std::filesystem::path(folder) / known.file;
            if (IsFile(p)) return p.string();
        }
    }
    // A known family whose file is absent still falls through to the name-based search, such as
    // IPAGothic.ttf.
    if (!UsableAsFileName(family)) return std::nullopt;
    for (const std::string& folder : folders_) {
        for (std::string_view ext : kExtensions) {
            auto p = std::filesystem::path(folder) / (family + std::string(ext));
            if (IsFile(p)) return p.string();
        }
    }
    return std::nullopt;
}

std::optional<std::string> FontFolders::Resolve(const std::string& face) const {
    std::string family = face;
    for (const Alias& alias : kAliases) {
        // There is no break here; the alias faces are distinct, so at most one of them matches.
        if (alias.face == face) family = alias.family;
    }
    if (auto path = FindFamily(family)) return path;
    // Any face, even an unknown one, resolves to IPAGothic when some folder has it.
    return FindFamily(std::string(kFallbackFamily));
}

bool FontFolders::HasFamily(const std::string& face) const {
    return FindFamily(face).has_value();
}

std::vector<std::string> FontFolders::Families() const {
    std::vector<std::string> names;
    for (const KnownFamily& known : kKnownFamilies) {
        if (FindFamily(std::string(known.family))) names.emplace_back(known.family);
    }
    for (const std::string& folder : folders_) {
        std::error_code ec;
        // A folder that cannot be opened sets ec and yields no entries.
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const auto ext = entry.path().extension().string();
            // Extensions compare case-sensitively, so a file named FONT.TTF is not listed.
            if (std::find(std::begin(kExtensions), std::end(kExtensions), ext) ==
                std::end(kExtensions)) {
                continue;
            }
            const auto file = entry.path().filename().string();
            const bool known = std::any_of(std::begin(kKnownFamilies), std::end(kKnownFamilies),
                                           [&](const KnownFamily& k) { return k.file == file; });
            // Files of known families were already listed under their family names above; any
            // other font file appears by its file stem.
            if (!known) names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace velt
