/*
 * Tests for the Shift_JIS helpers, charset conversion and the little-endian byte reader and
 * writer. ByteReader sets a failure flag on any read past its data and keeps it set, returning
 * zero or empty values from then on. ByteWriter appends values and can overwrite earlier bytes in
 * place.
 */
#include <gtest/gtest.h>

#include "base/bytes.h"
#include "base/encoding.h"
#include "base/sjis.h"

namespace velt {
namespace {

TEST(Sjis, UpperCasesAsciiOnlyOutsideDoubleByteCharacters) {
    // 0x83 0x61 is a katakana whose trail byte is "a".
    EXPECT_EQ(SjisUpper("abc\x83\x61z"), "ABC\x83\x61Z");
    EXPECT_EQ(SjisUpper("vt_pg\\x.png"), "VT_PG\\X.PNG");
    EXPECT_TRUE(IsSjisLeadByte(0x81));
    EXPECT_TRUE(IsSjisLeadByte(0xFC));
    EXPECT_FALSE(IsSjisLeadByte(0xA0));  // half-width katakana range is single-byte
    EXPECT_FALSE(IsSjisLeadByte('a'));
    EXPECT_EQ(SjisCharCount("a\x82\xA0"
                            "b"),
              3u);
}

TEST(Encoding, ConvertsAtTheEdges) {
    // ToUtf8 and FromUtf8 return nullopt for input they cannot convert, as the lone lead byte
    // below shows, while the lossy form substitutes U+FFFD instead.
    EXPECT_EQ(ToUtf8("\x82\xA0"), std::optional<std::string>("あ"));
    EXPECT_EQ(FromUtf8("ＭＳ ゴシック"),
              std::optional<std::string>("\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e"));
    EXPECT_EQ(ToUtf8("\xC4\xE3", Charset::kGbk), std::optional<std::string>("你"));
    EXPECT_FALSE(ToUtf8("\x82").has_value());  // a lone lead byte
    EXPECT_EQ(SjisToUtf8Lossy("a\x82"), "a\xEF\xBF\xBD");
}

TEST(ByteReader, StopsAtTheEndAndRemembersIt) {
    const uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0x05, 'h', 'i', 0, 'x'};
    ByteReader r(data, sizeof data);
    // Bytes 01 02 03 04 read little-endian give 0x04030201.
    EXPECT_EQ(r.U32(), 0x04030201u);
    EXPECT_EQ(r.U8(), 0x05);
    EXPECT_EQ(r.CString(), "hi");
    EXPECT_TRUE(r.ok());
    // 4 + 1 + 3 bytes ("hi" and its NUL) have been read, leaving one byte, so a two-byte read
    // fails and returns 0.
    EXPECT_EQ(r.U16(), 0);  // only one byte left
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.U8(), 0);  // stays failed

    // A single byte with no NUL after it is an unterminated string: the reader returns "" and
    // fails.
    ByteReader unterminated(data + 8, 1);
    EXPECT_EQ(unterminated.CString(), "");
    EXPECT_FALSE(unterminated.ok());

    ByteReader seek(data, sizeof data);
    EXPECT_FALSE(seek.Seek(100));
    EXPECT_FALSE(seek.ok());
    ByteReader huge(data, sizeof data);
    // A length larger than what remains fails and returns nothing.
    EXPECT_TRUE(huge.Bytes(SIZE_MAX).empty());
    EXPECT_FALSE(huge.ok());
}

TEST(ByteWriter, WritesLittleEndianAndFixedFields) {
    ByteWriter w;
    w.U16(0x1234);
    // -2 is written as FE FF FF FF.
    w.I32(-2);
    // FixedString cuts "abcdef" to 4 bytes and pads "x" with zeros to 3.
    w.FixedString("abcdef", 4);
    w.FixedString("x", 3);
    // Overwrites the first two bytes in place, giving EF BE, without changing the buffer length.
    w.PatchU16(0, 0xBEEF);
    const std::vector<uint8_t> expected = {0xEF, 0xBE, 0xFE, 0xFF, 0xFF, 0xFF, 'a',
                                           'b',  'c',  'd',  'x',  0,    0};
    EXPECT_EQ(w.buffer(), expected);
    ByteReader r(w.buffer());
    r.Skip(6);
    EXPECT_EQ(r.FixedString(4), "abcd");
    EXPECT_EQ(r.FixedString(3), "x");
}

}  // namespace
}  // namespace velt
