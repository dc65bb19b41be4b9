#pragma once

// Stepping through message text as the script writes it: Shift_JIS characters and "[...]" tags.

#include <cstdint>
#include <string_view>

#include "base/sjis.h"

namespace velt {

// The character at `i` (one or two bytes); `i` moves past it. A lead byte at the very end reads as
// a single byte.
inline uint16_t NextCode(std::string_view text, size_t& i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (IsSjisLeadByte(b) && i + 1 < text.size()) {
        const auto t = static_cast<uint8_t>(text[i + 1]);
        i += 2;
        return static_cast<uint16_t>(b << 8 | t);
    }
    i += 1;
    return b;
}

// The byte just after the "]" closing a tag that opens at `open`, or npos. A "]" that is the
// second byte of a double-byte character does not close it.
inline size_t TagEnd(std::string_view text, size_t open) {
    size_t i = open + 1;
    while (i < text.size()) {
        if (text[i] == ']') return i + 1;
        NextCode(text, i);
    }
    return std::string_view::npos;
}

// A "\n" (or "\N") line break at `i`.
inline bool IsLineBreakAt(std::string_view text, size_t i) {
    return text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'N');
}

}  // namespace velt
