/*
 * Keeps settings as named sections of name=value pairs, in one INI-style file per key, read when
 * the store is built and rewritten whole after every write. Names and values are percent-escaped
 * so that control bytes, spaces and the INI delimiters survive a round trip. The key becomes a
 * file name by a stricter escaping of the same kind. Saving uses an atomic write, and construction
 * first removes the temporary file that an interrupted write left behind. Lookups are linear
 * searches, and sections and values keep the order in which they first appeared.
 */
#include "platform/settings_store.h"

#include <charconv>
#include <cstdlib>
#include <system_error>

#include "base/file_io.h"
#include "base/interrupted_writes.h"
#include "base/log.h"

namespace velt {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Escapes control bytes, the space, DEL and the four characters the parser reads as syntax; bytes
// 0x80 and above pass through, so UTF-8 text stays readable.
bool NeedsEscape(unsigned char c) {
    return c <= 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']';
}

// Example: "a b" becomes "a%20b", since 0x20 >> 4 is 2 and 0x20 & 15 is 0.
std::string Escape(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (NeedsEscape(c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A '%' without two hex digits after it is kept literally, so "%4" stays "%4"; both cases of hex
// digit are accepted, though Escape writes only upper case.
std::string Unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Returns an empty view for a line of blanks only; trimming '\r' lets files with CRLF line ends
// read the same. Edge spaces inside values survive because Escape turned them into "%20".
std::string_view Trim(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

}  // namespace

// Takes only absolute paths from the environment, and falls back to the temporary directory when
// neither variable gives one.
std::filesystem::path SettingsStore::DefaultDirectory() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::filesystem::path(xdg) / "velt";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::filesystem::path(home) / ".config" / "velt";
    return std::filesystem::temp_directory_path() / "velt-config";
}

// Keeps only letters, digits, '-' and '_', and escapes every other byte, including UTF-8 bytes;
// for example, "my game" gives "my%20game.ini".
std::string SettingsStore::FileNameForKey(std::string_view keyName) {
    std::string out;
    for (unsigned char c : keyName) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out + ".ini";
}

SettingsStore::SettingsStore(std::filesystem::path directory, std::string_view keyName)
    : directory_(std::move(directory)), path_(directory_ / FileNameForKey(keyName)) {
    // A write of the file that a crash cut off left its temporary file; the file itself is whole.
    RemoveInterruptedWrites(directory_, path_.filename().string());
    Load();
}

// A missing or unreadable file leaves the store empty. A repeated section header merges into the
// earlier section, and a repeated name keeps the last value. Lines before any header, lines
// without '=' and lines that start with '=' are skipped.
void SettingsStore::Load() {
    auto data = ReadWholeFile(path_);
    if (!data) return;
    std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
    Section* current = nullptr;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = Trim(text.substr(0, nl));
        // Without a newline, the rest of the text is the last line, and the loop ends.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const std::string name = Unescape(Trim(line.substr(1, line.size() - 2)));
            current = nullptr;
            for (auto& s : sections_) {
                if (s.name == name) current = &s;
            }
            if (!current) current = &sections_.emplace_back(Section{name, {}});
            continue;
        }
        const size_t eq = line.find('=');
        if (!current || eq == std::string_view::npos || eq == 0) continue;  // unreadable line
        std::string name = Unescape(Trim(line.substr(0, eq)));
        std::string value = Unescape(Trim(line.substr(eq + 1)));
        bool replaced = false;
        for (auto& [n, v] : current->values) {
            if (n == name) v = value, replaced = true;
        }
        if (!replaced) current->values.emplace_back(std::move(name), std::move(value));
    }
}

// Each section is followed by a blank line, which Load skips as a line without '='.
bool SettingsStore::Save() const {
    std::string text;
    for (const auto& s : sections_) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely on chains of string operator+.
        text.append("[").append(Escape(s.name)).append("]\n");
        for (const auto& [n, v] : s.values)
            text.append(Escape(n)).append("=").append(Escape(v)).append("\n");
        text.append("\n");
    }
    std::error_code ec;
    // The error is ignored here, since a directory that cannot be made shows up as a failed write
    // below.
    std::filesystem::create_directories(directory_, ec);
    std::string err;
    if (!WriteFileAtomically(path_, {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                             &err)) {
        LogWarning("cannot save the settings " + path_.string() + ": " + err);
        return false;
    }
    return true;
}

const std::string* SettingsStore::Find(std::string_view section, std::string_view name) const {
    for (const auto& s : sections_) {
        if (s.name != section) continue;
        for (const auto& [n, v] : s.values) {
            if (n == name) return &v;
        }
    }
    return nullptr;
}

int SettingsStore::ReadInteger(std::string_view section, std::string_view name,
                               int defaultValue) const {
    const std::string* v = Find(section, name);
    if (!v || v->empty()) return defaultValue;
    int out = 0;
    // Only a whole-string parse counts, so "12abc", "+5" and numbers outside int give the default.
    auto r = std::from_chars(v->data(), v->data() + v->size(), out);
    if (r.ec != std::errc() || r.ptr != v->data() + v->size()) return defaultValue;
    return out;
}

std::string SettingsStore::ReadString(std::string_view section, std::string_view name,
                                      std::string_view defaultValue) const {
    const std::string* v = Find(section, name);
    return v ? *v : std::string(defaultValue);
}

bool SettingsStore::WriteInteger(std::string_view section, std::string_view name, int value) {
    return WriteString(section, name, std::to_string(value));
}

// The in-memory value changes even when Save fails, and the result reports only whether the file
// was written.
bool SettingsStore::WriteString(std::string_view section, std::string_view name,
                                std::string_view value) {
    Section* target = nullptr;
    for (auto& s : sections_) {
        if (s.name == section) target = &s;
    }
    if (!target) target = &sections_.emplace_back(Section{std::string(section), {}});
    bool found = false;
    for (auto& [n, v] : target->values) {
        if (n == name) v = std::string(value), found = true;
    }
    if (!found) target->values.emplace_back(std::string(name), std::string(value));
    return Save();
}

}  // namespace velt
