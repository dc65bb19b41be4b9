// The engine's CP932 table against the C library's converter, over every code and every
// character of the basic plane.
#include <iconv.h>

#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/cp932.h"

namespace velt {
namespace {

// Wraps an iconv descriptor. iconv_open signals failure with (iconv_t)-1, so ok() tests for that,
// and the destructor closes only a valid descriptor.
class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    std::optional<std::string> Convert(const std::string& in) {
        // Resets the conversion state so nothing from an earlier, possibly failed, conversion
        // carries over.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // One code or one character converts to far fewer than 32 bytes.
        char buf[32];
        char* ip = const_cast<char*>(in.data());
        size_t il = in.size();
        char* op = buf;
        size_t ol = sizeof buf;
        if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) return std::nullopt;
        // The second call flushes any pending output. A failure in either call returns nullopt,
        // which the tests read as "no mapping".
        if (iconv(cd_, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return std::nullopt;
        return std::string(buf, op);
    }

  private:
    iconv_t cd_;
};

// Codes of 0x100 and up become lead byte then trail byte, and smaller codes become one byte:
// 0x82A0 gives bytes 82 A0, and 0x41 gives "A".
std::string CodeBytes(uint32_t code) {
    std::string s;
    if (code >= 0x100) s.push_back(static_cast<char>(code >> 8));
    s.push_back(static_cast<char>(code & 0xFF));
    return s;
}

TEST(Cp932, DecodesEveryCodeAsTheCLibraryDoes) {
    Iconv reference("UTF-32LE", "CP932");
    ASSERT_TRUE(reference.ok()) << "the C library has no CP932";
    int characters = 0;
    for (uint32_t code = 0; code < 0x10000; ++code) {
        // Two-byte codes with a single-byte lead are two characters, not one code.
        if (code >= 0x100 && (code >> 8 < 0x80 || (code >> 8 >= 0xA0 && code >> 8 <= 0xDF)))
            continue;
        const auto expected = reference.Convert(CodeBytes(code));
        std::optional<char32_t> want;
        // Only exactly one UTF-32 unit, 4 bytes, counts as a character; a failed or longer result
        // means the engine must return nothing.
        if (expected && expected->size() == 4) {
            char32_t c;
            std::memcpy(&c, expected->data(), 4);
            want = c;
        }
        ASSERT_EQ(Cp932ToUnicode(static_cast<uint16_t>(code)), want) << std::hex << code;
        if (want) ++characters;
    }
    // Over 9000 mapped codes rules out a table that covers only ASCII and kana.
    EXPECT_GT(characters, 9000);  // the whole table is there, not only ASCII and kana
}

TEST(Cp932, EncodesEveryCharacterAsTheCLibraryDoes) {
    Iconv reference("CP932", "UTF-32LE");
    ASSERT_TRUE(reference.ok()) << "the C library has no CP932";
    for (char32_t c = 0; c < 0x10000; ++c) {
        // Surrogate values are not characters, so they are skipped rather than asked of either
        // converter.
        if (c >= 0xD800 && c < 0xE000) continue;
        std::string in(4, '\0');
        std::memcpy(in.data(), &c, 4);
        const auto expected = reference.Convert(in);
        std::optional<uint16_t> want;
        if (expected) {
            uint16_t code = 0;
            // Bytes are folded with the first in the high half, so output bytes 82 A0 become
            // 0x82A0, matching the engine's uint16_t codes.
            for (unsigned char b : *expected) code = static_cast<uint16_t>(code << 8 | b);
            want = code;
        }
        ASSERT_EQ(UnicodeToCp932(c), want) << std::hex << static_cast<uint32_t>(c);
    }
    // Characters above 0xFFFF lie outside the loop, so one is checked here to have no code.
    EXPECT_FALSE(UnicodeToCp932(0x1F600).has_value());
}

TEST(Cp932, ConvertsStringsAndRefusesMalformedOnes) {
    struct Case {
        const char* what;
        std::optional<std::string> cp932;
        std::optional<std::string> utf8;
    };
    const Case toUtf8[] = {
        {"mixed text", "a\x82\xA0\xB1\x87\x90", "aあｱ≒"},
        {"a lone lead byte at the end", "a\x82", std::nullopt},
        {"a trail byte out of range", "\x82\x20", std::nullopt},
        {"an unused single byte", "\x80", std::nullopt},
        {"a code with no character", "\x85\x40", std::nullopt},
        {"NUL inside", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    // Every case in this table has cp932 set, so dereferencing it is defined. A nullopt utf8 means
    // the conversion must be refused.
    for (const Case& c : toUtf8) EXPECT_EQ(Cp932ToUtf8(*c.cp932), c.utf8) << c.what;

    const Case fromUtf8[] = {
        {"mixed text", "a\x82\xA0\xB1\x81\xE0", "aあｱ≒"},  // ≒ takes its JIS X 0208 code
        {"a substitute", "\x5C", "¥"},
        {"no code", std::nullopt, "한"},
        {"outside the basic plane", std::nullopt, "\xF0\x9F\x98\x80"},
        {"an overlong form", std::nullopt, "\xC0\xAF"},
        {"a surrogate", std::nullopt, "\xED\xA0\x80"},
        {"a truncated sequence", std::nullopt, "\xE3\x81"},
        {"a stray continuation byte", std::nullopt, "\x80"},
    };
    // Here utf8 is always set, and a nullopt cp932 means the input must be refused.
    for (const Case& c : fromUtf8) EXPECT_EQ(Utf8ToCp932(*c.utf8), c.cp932) << c.what;
}

}  // namespace
}  // namespace velt
