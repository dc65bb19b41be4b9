/*
 * Maps key and pad button names to codes by lowercasing the name and comparing it with fixed
 * tables. ScanCodeFromName tries the named keys first, then single letters and digits by their
 * place in the scan-code rows, then f1 to f10. PadButtonFromName checks only its own table.
 */
#include "platform/key_names.h"

#include <cctype>
#include <string>

#include "platform/media_layer.h"

namespace velt {
namespace {

struct NamedKey {
    const char* name;
    int code;
};

constexpr NamedKey kKeys[] = {
    {"esc", key::kEscape},        {"escape", key::kEscape},       {"enter", key::kEnter},
    {"return", key::kEnter},      {"space", key::kSpace},         {"backspace", key::kBackspace},
    {"tab", key::kTab},           {"ctrl", key::kLeftCtrl},       {"lctrl", key::kLeftCtrl},
    {"rctrl", key::kRightCtrl},   {"shift", key::kLeftShift},     {"lshift", key::kLeftShift},
    {"rshift", key::kRightShift}, {"alt", key::kLeftAlt},         {"up", key::kUp},
    {"down", key::kDown},         {"left", key::kLeft},           {"right", key::kRight},
    {"pgup", key::kPageUp},       {"pageup", key::kPageUp},       {"pgdn", key::kPageDown},
    {"pagedown", key::kPageDown}, {"home", key::kHome},           {"end", key::kEnd},
    {"delete", key::kDelete},     {"kpenter", key::kNumpadEnter}, {"f11", key::kF11},
    {"f12", key::kF12},
};

// Letters in the order of their scan codes, row by row.
constexpr struct {
    const char* letters;
    // The scan code of the row's first letter; each next letter is one higher, so 'e' in the top
    // row gives 16 + 2 = 18.
    int first;
} kLetterRows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};

}  // namespace

int ScanCodeFromName(std::string_view name) {
    std::string n;
    // The byte goes through unsigned char so that values above 127 are never passed to tolower as
    // negative numbers.
    for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& k : kKeys) {
        if (n == k.name) return k.code;
    }
    if (n.size() == 1) {
        const char c = n[0];
        for (const auto& row : kLetterRows) {
            for (int i = 0; row.letters[i]; ++i) {
                if (row.letters[i] == c) return row.first + i;
            }
        }
        // Digits 1 to 9 map to 2 to 10, and 0 comes after them at 11; for example '5' gives 2 + 4
        // = 6.
        if (c >= '1' && c <= '9') return 2 + (c - '1');
        if (c == '0') return 11;
    }
    if (n.size() >= 2 && n[0] == 'f') {
        const std::string digits = n.substr(1);
        // Only f1 to f10 are computed here, because f11 and f12 already matched the table. Names
        // like "f01" or "f13" fall through to -1.
        if (digits == "1" || digits == "2" || digits == "3" || digits == "4" || digits == "5" ||
            digits == "6" || digits == "7" || digits == "8" || digits == "9" || digits == "10") {
            // For example "f7" gives 59 + 7 - 1 = 65.
            return key::kF1 + std::stoi(digits) - 1;
        }
    }
    return -1;
}

int PadButtonFromName(std::string_view name) {
    static constexpr NamedKey kButtons[] = {
        {"a", pad::kA},
        {"b", pad::kB},
        {"x", pad::kX},
        {"y", pad::kY},
        {"back", pad::kBack},
        {"start", pad::kStart},
        {"lb", pad::kLeftShoulder},
        {"rb", pad::kRightShoulder},
        {"up", pad::kUp},
        {"down", pad::kDown},
        {"left", pad::kLeft},
        {"right", pad::kRight},
    };
    std::string n;
    for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& b : kButtons)
        if (n == b.name) return b.code;
    return -1;
}

}  // namespace velt
