#include "commands/web_target.h"

#include <cctype>

#include "base/encoding.h"
#include "base/paths.h"

namespace velt {
namespace {

// Only the text is lower-cased, so the prefix must be written in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

std::optional<std::string> WebTarget(const std::filesystem::path& gameFolder,
                                     std::string_view sjis) {
    if (sjis.empty()) return std::nullopt;
    if (StartsWithNoCase(sjis, "http://") || StartsWithNoCase(sjis, "https://"))
        return SjisToUtf8Lossy(sjis);
    auto path = ResolveGamePath(gameFolder, sjis);
    if (!path) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
    return path->string();
}

}  // namespace velt
