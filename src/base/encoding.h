// Character-set conversion at the edges of the engine (file names, font lookup, window title,
// text input, logs). Game text is never round-tripped through Unicode: CP932 is not byte-exact.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velt {

enum class Charset { kCp932, kGbk };

// Converts from the given charset to UTF-8; nullopt when the input holds an invalid sequence.
std::optional<std::string> ToUtf8(std::string_view text, Charset from = Charset::kCp932);
// Converts UTF-8 to the given charset; nullopt when a character cannot be represented.
std::optional<std::string> FromUtf8(std::string_view utf8, Charset to = Charset::kCp932);

// Lossy display form: invalid bytes become U+FFFD. Never fails.
std::string SjisToUtf8Lossy(std::string_view text);

}  // namespace velt
