#include "base/paths.h"

#include <strings.h>

#include <system_error>

#include "base/encoding.h"

namespace velt {
namespace fs = std::filesystem;

namespace {

// A component from game data as a file-system name: Shift_JIS converted to UTF-8 when it is
// valid Shift_JIS, else kept as bytes.
std::string ComponentToNative(const std::string& component) {
    bool ascii = true;
    for (unsigned char c : component) ascii = ascii && c < 0x80;
    if (ascii) return component;
    if (auto utf8 = ToUtf8(component)) return *utf8;
    return component;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Finds `name` in `dir`: the exact name first, then any entry equal ignoring ASCII case.
std::optional<fs::path> MatchEntry(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    fs::path exact = dir / name;
    if (fs::exists(fs::symlink_status(exact, ec))) return exact;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (SameNameIgnoringCase(entry, name)) return it->path();
    }
    return std::nullopt;
}

bool IsTrailByte(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// True when `path` lies inside `root` once every symbolic link on the way is followed: a link in
// the game folder that points outside it is refused like "..".
bool StaysInside(const fs::path& root, const fs::path& path) {
    std::error_code ec;
    const fs::path realRoot = fs::canonical(root, ec);
    if (ec) return false;
    // A link whose target does not exist (yet) still leads where a write would create it.
    fs::path p = path;
    for (int hops = 0; fs::is_symlink(fs::symlink_status(p, ec)) && !fs::exists(p, ec); ++hops) {
        const fs::path target = fs::read_symlink(p, ec);
        if (ec || hops == 40) return false;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    const fs::path real = fs::weakly_canonical(p, ec);
    if (ec) return false;
    auto r = realRoot.begin();
    for (auto p = real.begin(); r != realRoot.end(); ++r, ++p) {
        if (p == real.end() || *p != *r) return false;
    }
    return true;
}

}  // namespace

std::optional<std::vector<std::string>> SplitGamePath(std::string_view path) {
    if (path.empty()) return std::vector<std::string>{};
    if (path[0] == '\\' || path[0] == '/') return std::nullopt;
    if (path.size() >= 2 && path[1] == ':') return std::nullopt;
    std::vector<std::string> parts;
    std::string current;
    auto flush = [&]() -> bool {
        if (current == "..") return false;
        if (!current.empty() && current != ".") parts.push_back(current);
        current.clear();
        return true;
    };
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        // A "\" byte can be the trail byte of a double-byte character: keep such pairs whole.
        // A lead byte before a byte that cannot end a character ("/", a control byte, the end)
        // stands alone, so that no separator hides inside a component.
        if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < path.size() &&
            IsTrailByte(static_cast<unsigned char>(path[i + 1]))) {
            current += path[i];
            current += path[++i];
            continue;
        }
        if (c == '\\' || c == '/') {
            if (!flush()) return std::nullopt;
        } else if (c == 0) {
            break;
        } else {
            current += static_cast<char>(c);
        }
    }
    if (!flush()) return std::nullopt;
    return parts;
}

std::optional<fs::path> ResolveGamePath(const fs::path& root, std::string_view path) {
    auto parts = SplitGamePath(path);
    if (!parts) return std::nullopt;
    fs::path current = root;
    for (const auto& part : *parts) {
        auto next = MatchEntry(current, ComponentToNative(part));
        if (!next) return std::nullopt;
        current = *next;
    }
    if (!StaysInside(root, current)) return std::nullopt;
    return current;
}

std::optional<fs::path> GamePathForWriting(const fs::path& root, std::string_view path) {
    auto parts = SplitGamePath(path);
    if (!parts || parts->empty()) return std::nullopt;
    fs::path current = root;
    for (size_t i = 0; i + 1 < parts->size(); ++i) {
        auto next = MatchEntry(current, ComponentToNative((*parts)[i]));
        if (!next) return std::nullopt;
        current = *next;
    }
    std::string last = ComponentToNative(parts->back());
    fs::path target = current / last;
    if (auto existing = MatchEntry(current, last)) target = *existing;
    if (!StaysInside(root, target)) return std::nullopt;
    return target;
}

std::string ExpandLongPath(std::string_view path) {
    size_t nul = path.find('\0');
    if (nul != std::string_view::npos) path = path.substr(0, nul);
    if (path.empty()) return std::string();
    bool trailing = path.size() > 1 && path.back() == '/';
    std::string_view body = trailing ? path.substr(0, path.size() - 1) : path;
    fs::path p(body);
    fs::path result = p.is_absolute() ? fs::path("/") : fs::path();
    for (const auto& part : p.relative_path()) {
        fs::path base = result.empty() ? fs::path(".") : result;
        auto match = MatchEntry(base, part.string());
        if (!match) return std::string(path);
        result = result / match->filename();
    }
    std::string out = result.string();
    if (trailing) out += '/';
    return out;
}

}  // namespace velt
