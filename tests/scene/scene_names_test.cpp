/*
 * Table tests for the scene-name helpers: SolidColour reading "S" colour names, FindSet and
 * ParseSetLine on a set table, and SubstituteVariant swapping a prefix's variant word for the one
 * a variable picks.
 */
#include "scene/scene_names.h"

#include <gtest/gtest.h>

#include "script/variables.h"

namespace velt {
namespace {

TEST(SceneNames, SolidColours) {
    struct Case {
        const char* name;
        bool alphaDigit;
        std::optional<uint32_t> colour;
    };
    // Each hex digit d gives the channel byte d * 16, so F gives 0xF0, and a non-hex letter gives
    // 0xFF. A fourth digit is read as alpha only when alphaDigit is set, where 8 gives 0x80;
    // otherwise alpha stays 0xFF.
    const Case cases[] = {
        {"S000", false, 0xFF000000u},    {"SG00", false, 0xFFFF0000u},  // not a hex digit: 255
        {"SFFF8", true, 0x80F0F0F0u},    {"SFFF8", false, 0xFFF0F0F0u},
        {"S9A", false, std::nullopt},     // too short
        {"S12345", false, std::nullopt},  // too long
        {"T000", false, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SolidColour(c.name, c.alphaDigit), c.colour) << c.name;
}

TEST(SceneNames, SetLookup) {
    // A line starting with # opens a set named by the rest, and the set runs to the next # line
    // with empty lines skipped, so set A holds X, Y and Z.
    const std::vector<std::string> table = {"#A", "X,1,2", "", "Y:3:-4", "Z", "#B", "W"};
    auto a = FindSet(table, "a", 10);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, (std::vector<std::string>{"X,1,2", "Y:3:-4", "Z"}));
    // The lookup ignores case, and a limit of 2 returns only two of set A's three lines.
    EXPECT_EQ(FindSet(table, "A", 2)->size(), 2u);
    // The name must match the whole header, not only its start.
    EXPECT_FALSE(FindSet(table, "AB", 10));
    EXPECT_EQ(FindSet(table, "B", 10)->size(), 1u);
    const SetLine y = ParseSetLine("Y:3:-4");
    EXPECT_EQ(y.name, "Y");
    EXPECT_EQ(y.x, 3);
    EXPECT_EQ(y.y, -4);
    EXPECT_EQ(ParseSetLine("Z").x, 0);
}

TEST(SceneNames, VariantSubstitution) {
    SetTables tables;
    tables.prefixes = {{"KA", "", {"UNI", "SEI", "PJ"}}, {"MI", "", {"UNI", "DRESS"}}};
    VariableStore vars;
    struct Case {
        const char* name;
        int ka, mi;
        const char* result;
    };
    const Case cases[] = {
        {"kaUNI01", 0, 0, "KAUNI01"},
        {"KAUNI01", 3, 0, "KAPJ01"},
        {"KASEI01", 1, 0, "KAUNI01"},
        {"MIUNI_A", 3, 2, "MIDRESS_A"},  // the first prefix that occurs wins
        {"KAMIUNI", 2, 2, "KAMISEI"},
        {"KAUNI", 9, 0, "KAUNI"},  // no such variant word
        {"", 1, 1, ""},
    };
    for (const Case& c : cases) {
        // Variable 700 drives the KA prefix and 701 the MI prefix, counting from 1 into each
        // variant list: KA at 3 turns UNI into PJ, and at 1 turns SEI into UNI.
        vars.SetS(700, c.ka);
        vars.SetS(701, c.mi);
        EXPECT_EQ(SubstituteVariant(c.name, tables, vars), c.result) << c.name;
    }
}

}  // namespace
}  // namespace velt
