/*
 * Converts between CP932 codes and Unicode, one code at a time and as whole strings. Decoding
 * reads single bytes directly and double-byte codes from kCp932DoubleByte by lead row and trail
 * column. Encoding looks characters up in a reverse table that is built once from the same data
 * plus the best fits. The string converters stop with nullopt at the first sequence or character
 * they cannot map.
 */
#include "base/cp932.h"

#include <array>
#include <memory>

#include "base/cp932_table.h"

namespace velt {
namespace {

// Leads 0x81-0x9F give rows 0-30 and 0xE0-0xFC give rows 31-59 (0xE0 → 31); any byte that cannot
// start a two-byte code gives -1.
int LeadRow(uint8_t lead) {
    if (lead >= 0x81 && lead <= 0x9F) return lead - 0x81;
    if (lead >= 0xE0 && lead <= 0xFC) return lead - 0xE0 + 31;
    return -1;
}

// Characters that have no code of their own but a customary one.
struct BestFit {
    char32_t c;
    uint16_t code;
};
// These are offered last and without replace, so a best fit only fills characters the table left
// without a code.
constexpr BestFit kBestFits[] = {
    {0x00A2, 0x8191}, {0x00A3, 0x8192}, {0x00A5, 0x005C}, {0x00AC, 0x81CA}, {0x2014, 0x815C},
    {0x2016, 0x8161}, {0x203E, 0x007E}, {0x2212, 0x817C}, {0x301C, 0x8160},
};

// Every code has a character in the basic plane, so the reverse table is indexed by it; 0 marks
// "no code" (U+0000 is handled before the lookup).
using ReverseTable = std::array<uint16_t, 0x10000>;

std::unique_ptr<const ReverseTable> BuildReverse() {
    auto table = std::make_unique<ReverseTable>();
    table->fill(0);
    auto offer = [&](char32_t c, uint16_t code, bool replace) {
        uint16_t& slot = (*table)[c];
        if (slot == 0 || replace) slot = code;
    };
    for (uint16_t b = 1; b < 0x80; ++b) offer(b, b, false);
    for (uint16_t b = 0xA1; b <= 0xDF; ++b) offer(0xFF61 + (b - 0xA1), b, false);
    // Lowest code first, except that the NEC-selected copies (leads 0xED, 0xEE) give way to the
    // IBM extension rows (0xFA-0xFC) that follow them.
    for (int row = 0; row < kCp932Leads; ++row) {
        const uint8_t lead = static_cast<uint8_t>(row < 31 ? 0x81 + row : 0xE0 + row - 31);
        for (int col = 0; col < kCp932Trails; ++col) {
            const uint16_t c = kCp932DoubleByte[row * kCp932Trails + col];
            if (c == 0) continue;
            // Column col is trail byte 0x40 + col, so row 0, column 0 is code 0x8140.
            const uint16_t code = static_cast<uint16_t>(lead << 8 | (0x40 + col));
            const uint16_t held = (*table)[c];
            // Rows go by ascending lead, so a lower code already holds the slot. It gives way only
            // when its lead is 0xED or 0xEE and this lead is 0xFA or above.
            offer(c, code, held != 0 && (held >> 8 == 0xED || held >> 8 == 0xEE) && lead >= 0xFA);
        }
    }
    for (const BestFit& fit : kBestFits) offer(fit.c, fit.code, false);
    return table;
}

const ReverseTable& Reverse() {
    // The table is built on first use; a function-local static is initialised once even when calls
    // arrive concurrently.
    static const std::unique_ptr<const ReverseTable> table = BuildReverse();
    return *table;
}

// Three bytes are enough, because every character Cp932ToUnicode yields is below U+10000.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::optional<char32_t> Cp932ToUnicode(uint16_t code) {
    if (code < 0x80) return code;
    if (code >= 0xA1 && code <= 0xDF) return 0xFF61 + (code - 0xA1);
    // Any other value below 0x100, lead bytes included, has no character on its own.
    if (code < 0x100) return std::nullopt;
    const int row = LeadRow(static_cast<uint8_t>(code >> 8));
    const int trail = code & 0xFF;
    if (row < 0 || trail < 0x40 || trail > 0xFC) return std::nullopt;
    const char32_t c = kCp932DoubleByte[row * kCp932Trails + (trail - 0x40)];
    if (c == 0) return std::nullopt;
    return c;
}

std::optional<uint16_t> UnicodeToCp932(char32_t c) {
    if (c == 0) return uint16_t{0};
    if (c >= 0x10000) return std::nullopt;
    const uint16_t code = Reverse()[c];
    if (code == 0) return std::nullopt;
    return code;
}

std::optional<std::string> Cp932ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3 / 2);
    for (size_t i = 0; i < text.size();) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        uint16_t code = b;
        size_t len = 1;
        // A lead byte always claims the next byte. A bad trail is left for Cp932ToUnicode to
        // reject, and a lead byte at the end fails.
        if (LeadRow(b) >= 0) {
            if (i + 1 >= text.size()) return std::nullopt;
            code = static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(text[i + 1]));
            len = 2;
        }
        const auto c = Cp932ToUnicode(code);
        if (!c) return std::nullopt;
        AppendUtf8(out, *c);
        i += len;
    }
    return out;
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t b = static_cast<uint8_t>(utf8[i]);
        char32_t c = b;
        size_t len = 1;
        if (b >= 0x80) {
            char32_t least = 0;
            // Leads 0xC0, 0xC1 and 0xF5-0xFF, and stray continuation bytes, reach the rejection
            // below.
            if (b >= 0xC2 && b <= 0xDF) {
                len = 2, c = b & 0x1F, least = 0x80;
            } else if (b >= 0xE0 && b <= 0xEF) {
                len = 3, c = b & 0x0F, least = 0x800;
            } else if (b >= 0xF0 && b <= 0xF4) {
                len = 4, c = b & 0x07, least = 0x10000;
            } else {
                return std::nullopt;
            }
            if (i + len > utf8.size()) return std::nullopt;
            for (size_t k = 1; k < len; ++k) {
                const uint8_t cont = static_cast<uint8_t>(utf8[i + k]);
                if ((cont & 0xC0) != 0x80) return std::nullopt;
                c = c << 6 | (cont & 0x3F);
            }
            // least catches overlong forms: E3 81 82 builds 0x03, then 0xC1, then 0x3042, which is
            // at least 0x800, so it passes.
            if (c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return std::nullopt;
        }
        const auto code = UnicodeToCp932(c);
        if (!code) return std::nullopt;
        // Two-byte codes are written lead byte first; U+0000 gives a single zero byte.
        if (*code >= 0x100) out.push_back(static_cast<char>(*code >> 8));
        out.push_back(static_cast<char>(*code & 0xFF));
        i += len;
    }
    return out;
}

}  // namespace velt
