/*
 * Walks Shift_JIS text in characters, not bytes: a lead byte and the byte after it form one
 * character, so neither byte is treated as ASCII.
 */
#include "base/sjis.h"

namespace velt {

std::string SjisUpper(std::string_view text) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        auto b = static_cast<uint8_t>(out[i]);
        if (IsSjisLeadByte(b)) {
            ++i;  // skip the trail byte
            continue;
        }
        if (b >= 'a' && b <= 'z') out[i] = static_cast<char>(b - 'a' + 'A');
    }
    return out;
}

size_t SjisCharCount(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i, ++count) {
        // A lead byte in the last position still counts as one character; the extra step only ends
        // the loop.
        if (IsSjisLeadByte(static_cast<uint8_t>(text[i]))) ++i;
    }
    return count;
}

}  // namespace velt
