#include "base/fields.h"

#include <cstdint>

namespace velt {
namespace {

std::string_view TrimLeadingBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return text.substr(i);
}

bool IsSeparator(char c) {
    return c == ',' || c == ':';
}

// Finds field n; false when the line has fewer than n separators. Separator bytes never occur as
// the trail byte of a double-byte character, so a plain byte walk is safe.
bool FindField(std::string_view text, int n, std::string_view& field) {
    if (n < 0) return false;
    text = TrimLeadingBlanks(text);
    if (text.empty()) return false;
    size_t start = 0;
    for (int passed = 0; passed < n; ++passed) {
        size_t sep = start;
        while (sep < text.size() && !IsSeparator(text[sep])) ++sep;
        if (sep >= text.size()) return false;
        start = sep + 1;
    }
    size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    field = text.substr(start, end - start);
    return true;
}

int DigitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (hex) {
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

std::string Field(std::string_view text, int n) {
    std::string_view f;
    return FindField(text, n, f) ? std::string(f) : std::string();
}

std::string FieldOrEnd(std::string_view text, int n) {
    std::string_view f;
    return FindField(text, n, f) ? std::string(f) : std::string("_EOL_");
}

int IntField(std::string_view text, int n) {
    std::string_view f;
    return FindField(text, n, f) ? ParseInt(f) : 0;
}

int ParseInt(std::string_view text) {
    text = TrimLeadingBlanks(text);
    size_t i = 0;
    bool negative = false;
    bool hex = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    }
    // Wrapping arithmetic: an overlong number gives the low 32 bits, never undefined behaviour.
    uint32_t value = 0;
    const uint32_t base = hex ? 16 : 10;
    for (; i < text.size(); ++i) {
        int d = DigitValue(text[i], hex);
        if (d < 0) break;
        value = value * base + static_cast<uint32_t>(d);
    }
    if (negative) value = 0u - value;
    return static_cast<int>(value);
}

}  // namespace velt
