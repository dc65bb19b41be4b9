// CP932, the Windows form of Shift_JIS, to and from Unicode by the engine's own table, so that
// conversion is the same on every platform (some C libraries have no CP932 at all).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velt {

// The character of a code: a single byte below 0x100, else lead << 8 | trail. nullopt when the
// code has no character.
std::optional<char32_t> Cp932ToUnicode(uint16_t code);

// The code for a character, in the same form; nullopt when CP932 cannot represent it. Where
// several codes share a character the JIS X 0208 one wins, then the NEC row, then the IBM
// extension rows over their NEC-selected copies; a few characters with no code of their own
// take their usual substitute (U+00A5 → 0x5C, U+2014 → 0x815C, ...).
std::optional<uint16_t> UnicodeToCp932(char32_t c);

// Whole strings; nullopt on an invalid or truncated sequence, or (to CP932) on a character that
// cannot be represented. UTF-8 input must be well formed (no overlong forms or surrogates).
std::optional<std::string> Cp932ToUtf8(std::string_view text);
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

}  // namespace velt
