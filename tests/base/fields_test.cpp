/*
 * Tests for the field splitter, the engine's integer parser and the CRC-32 update routine.
 * Field(text, n) returns the n-th field of a line, where commas and colons both separate fields
 * and leading blanks and tabs are dropped. FieldOrEnd differs only when there is no n-th field at
 * all: it then gives "_EOL_", while a field that exists but is empty gives "" from both.
 */
#include <gtest/gtest.h>

#include "base/crc32.h"
#include "base/fields.h"

namespace velt {
namespace {

TEST(Field, SplitsOnCommaAndColonAlike) {
    struct Case {
        const char* text;
        int n;
        const char* field;
        const char* orEnd;
    };
    const Case cases[] = {
        {"A:1,2", 0, "A", "A"},
        {"A:1,2", 1, "1", "1"},
        {"A:1,2", 2, "2", "2"},
        {"A:1,2", 3, "", "_EOL_"},
        {"\t\t KEY: a b ,c", 0, "KEY", "KEY"},
        {"\t\t KEY: a b ,c", 1, " a b ", " a b "},
        {"", 0, "", "_EOL_"},
        {" \t", 0, "", "_EOL_"},
        {"a,,b", 1, "", ""},
        {"a,,b", 2, "b", "b"},
        {"x,", 1, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Field(c.text, c.n), c.field) << c.text << " n=" << c.n;
        EXPECT_EQ(FieldOrEnd(c.text, c.n), c.orEnd) << c.text << " n=" << c.n;
    }
}

TEST(Field, DoubleByteTextIsKeptWhole) {
    // "表" is 0x95 0x5C: its trail byte is "\" but never a separator.
    EXPECT_EQ(Field("\x95\x5C:\x82\xA0", 1), "\x82\xA0");
    EXPECT_EQ(Field("\x95\x5C:\x82\xA0", 0), "\x95\x5C");
}

TEST(ParseInt, EngineNotation) {
    struct Case {
        const char* text;
        int value;
    };
    // ParseInt skips leading blanks and tabs, takes an optional '-' and then '$' for hex, and
    // stops at the first character that is not a digit. No digits gives 0. Values past 32 bits
    // keep only their low 32 bits, as the last case computes.
    const Case cases[] = {
        {"-$1F", -31},
        {"12AB", 12},
        {"X1", 0},
        {"$", 0},
        {"", 0},
        {"  \t42", 42},
        {"$ff", 255},
        {"-7", -7},
        {"-", 0},
        {"$7FFFFFFF", 0x7FFFFFFF},
        {"1 2", 1},
        {"$1G", 1},
        {"99999999999", static_cast<int>(99999999999LL & 0xFFFFFFFF)},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
}

TEST(IntField, ParsesFieldOrGivesZero) {
    EXPECT_EQ(IntField("POS:10,-$10", 1), 10);
    EXPECT_EQ(IntField("POS:10,-$10", 2), -16);
    EXPECT_EQ(IntField("POS:10,-$10", 3), 0);
    EXPECT_EQ(IntField("", 0), 0);
}

TEST(Crc32Update, MatchesReflectedPolynomialWithoutInversion) {
    EXPECT_EQ(Crc32Update("", 0, 0x12345678u), 0x12345678u);
    // With the usual inversions the check value of "123456789" is 0xCBF43926.
    const char* check = "123456789";
    // Starting from all ones and inverting the result reproduces the standard check value, so the
    // routine applies neither inversion itself.
    EXPECT_EQ(~Crc32Update(check, 9, 0xFFFFFFFFu), 0xCBF43926u);
    // Running updates compose.
    uint32_t part = Crc32Update(check, 4, 0);
    EXPECT_EQ(Crc32Update(check + 4, 5, part), Crc32Update(check, 9, 0));
    EXPECT_EQ(Crc32Update("\x01", 1, 0), 0x77073096u);
}

}  // namespace
}  // namespace velt
