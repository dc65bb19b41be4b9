/*
 * Routes conversions to and from UTF-8. CP932 goes to the table-driven functions of cp932 and GBK
 * goes through iconv. When whole-string decoding fails, the lossy form retries one character at a
 * time.
 */
#include "base/encoding.h"

#include <iconv.h>

#include <cerrno>

#include "base/cp932.h"
#include "base/sjis.h"

namespace velt {
namespace {

std::optional<std::string> Convert(std::string_view text, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    // The buffer starts at four output bytes per input byte and doubles whenever iconv reports
    // E2BIG, keeping what was already written.
    out.resize(text.size() * 4 + 16);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                size_t used = static_cast<size_t>(outPtr - out.data());
                out.resize(out.size() * 2);
                outPtr = out.data() + used;
                outLeft = out.size() - used;
                continue;
            }
            // Any other error, such as an invalid or incomplete sequence, fails the whole
            // conversion.
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(static_cast<size_t>(outPtr - out.data()));
    return out;
}

}  // namespace

// CP932 goes through the engine's own table: not every C library has it.
std::optional<std::string> ToUtf8(std::string_view text, Charset from) {
    if (from == Charset::kCp932) return Cp932ToUtf8(text);
    return Convert(text, "GBK", "UTF-8");
}

std::optional<std::string> FromUtf8(std::string_view utf8, Charset to) {
    if (to == Charset::kCp932) return Utf8ToCp932(utf8);
    return Convert(utf8, "UTF-8", "GBK");
}

std::string SjisToUtf8Lossy(std::string_view text) {
    if (auto whole = ToUtf8(text)) return *whole;
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // A lead byte takes the next byte with it unless it is last, so a bad pair becomes one
        // U+FFFD rather than two.
        size_t len = IsSjisLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
        if (auto part = ToUtf8(text.substr(i, len))) {
            out += *part;
        } else {
            out += "\xEF\xBF\xBD";
        }
        i += len;
    }
    return out;
}

}  // namespace velt
