// Shift_JIS helpers. Game text stays Shift_JIS bytes inside the engine; these helpers work on
// those bytes directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velt {

// True for the first byte of a double-byte Shift_JIS character (0x81-0x9F, 0xE0-0xFC).
constexpr bool IsSjisLeadByte(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Upper-cases ASCII letters byte-wise, leaving both bytes of double-byte characters alone
// (a trail byte may fall in the range of a lower-case ASCII letter).
std::string SjisUpper(std::string_view text);

// Number of characters (a double-byte character counts once).
size_t SjisCharCount(std::string_view text);

}  // namespace velt
