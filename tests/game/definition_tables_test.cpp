/*
 * Checks how DefinitionTables turns generator blocks into set tables. A PREFIX line gives a prefix
 * name and a path. Each braced block's BODY, FACE, PARTS and PARTS2 pieces are combined into sets
 * named "#" plus the prefix and the piece names, each followed by the pieces' files under the
 * path, upper-cased and with any offsets kept. Body names become the prefix's variants, and other
 * lines pass through. CollectSetNames is called after ExpandDefinitions, and sprite and background
 * runs each keep their own table.
 */
#include "game/definition_tables.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

using Lines = std::vector<std::string>;

TEST(DefinitionTablesTest, BlockExpandsEveryBodyAndFaceUnderThePrefix) {
    DefinitionTables t;
    // Each FACE pairs with the single BODY, so two sets: "#AB1F1" is "#" + A + B1 + F1, and its
    // file lines are the path CHR/ plus each piece's file.
    t.ExpandDefinitions({"PREFIX:A,CHR/", "{", "BODY:B1,b1", "FACE:F1,f1", "FACE:F2,f2", "}"},
                        DefinitionMode::kSprites);
    EXPECT_EQ(t.setTable(DefinitionMode::kSprites),
              (Lines{"#AB1F1", "CHR/B1", "CHR/F1", "#AB1F2", "CHR/B1", "CHR/F2"}));
    ASSERT_EQ(t.prefixes().size(), 1u);
    EXPECT_EQ(t.prefixes()[0].name, "A");
    EXPECT_EQ(t.prefixes()[0].variants, Lines{"B1"});
}

TEST(DefinitionTablesTest, PartsSecondPartsAndOffsets) {
    DefinitionTables t;
    // Lower-case keys are read too. In the first block, "parts:P1," has an empty file and adds no
    // file line to its set, while PARTS2 Q is added to every set.
    t.ExpandDefinitions({"prefix:K,p_", "{", "body:B,b,12,-4", "face:F,f,0,5", "parts:P1,",
                         "parts:P2,x", "parts2:Q,q", "}",
                         // Without faces every part gives a set, an empty file included.
                         "{", "BODY:C,c", "PARTS:R,", "}",
                         // A body alone gives nothing.
                         "{", "BODY:D,d", "}"},
                        DefinitionMode::kSprites);
    // Sets follow BODY, FACE, PARTS, PARTS2 order, and the file lines come from each piece's
    // second field ("x" becomes P_X), not its name.
    EXPECT_EQ(t.setTable(DefinitionMode::kSprites),
              (Lines{"#KBFP1Q", "P_B,12,-4", "P_F,0,5", "P_Q",         //
                     "#KBFP2Q", "P_B,12,-4", "P_F,0,5", "P_X", "P_Q",  //
                     "#KCR", "P_C", "P_"}));
    // D is still a variant although its block gave no set.
    EXPECT_EQ(t.prefixes()[0].variants, (Lines{"B", "C", "D"}));
}

TEST(DefinitionTablesTest, BlockWithTooManyCombinationsIsLeftOutWhole) {
    // 30 of each piece: 810,000 sets from a file of 120 lines. The block is left out, its body
    // names are still variants, and the blocks around it expand as usual.
    Lines lines = {"PREFIX:A,", "{", "BODY:S,s", "FACE:F,f", "}", "{"};
    for (const char* piece : {"BODY", "FACE", "PARTS", "PARTS2"})
        for (int i = 0; i < 30; ++i)
            lines.push_back(std::string(piece) + ":" + std::to_string(i) + "," + std::to_string(i));
    lines.insert(lines.end(), {"}", "{", "BODY:T,t", "FACE:G,g", "}"});
    DefinitionTables t;
    t.ExpandDefinitions(lines, DefinitionMode::kSprites);
    EXPECT_EQ(t.setTable(DefinitionMode::kSprites), (Lines{"#ASF", "S", "F", "#ATG", "T", "G"}));
    ASSERT_EQ(t.prefixes().size(), 1u);
    // 32 variants are S, the 30 numbered bodies and T.
    EXPECT_EQ(t.prefixes()[0].variants.size(), 32u);
}

TEST(DefinitionTablesTest, CommentsSkippedRegionsAndPlainLines) {
    DefinitionTables t;
    // Blank lines, lines starting with ";", lines containing "//" and the lines after PASS_START
    // give nothing, and neither do such lines inside a block.
    t.ExpandDefinitions(
        {"#RULE_SPR2", "#set1", "bg01", "", "; note", "a//b", "PASS_START", "#hidden", "PASS_END",
         "PREFIX:A,", "{", "#inside", "x//y", "BODY:B,b", "FACE:F,f", "}", "#END", "#after"},
        DefinitionMode::kSprites);
    EXPECT_EQ(
        t.setTable(DefinitionMode::kSprites),
        (Lines{"#RULE_SPR2", "#SET1", "BG01", "PASS_END", "#ABF", "B", "F", "#END", "#AFTER"}));
    t.CollectSetNames(DefinitionMode::kSprites);
    // Only #SET1 and the block's set are names. #RULE_SPR2, #END and #AFTER are left out.
    EXPECT_EQ(t.setNames(DefinitionMode::kSprites), (Lines{"#SET1", "#ABF"}));
}

TEST(DefinitionTablesTest, BackgroundRunExtendsThePrefixListAndKeepsItsOwnTable) {
    DefinitionTables t;
    t.ExpandDefinitions({"PREFIX:A,", "{", "BODY:B,b", "FACE:F,f", "}"}, DefinitionMode::kSprites);
    t.ExpandDefinitions({"#RULE_BG", "#room", "PREFIX:R,bg/", "{", "BODY:DAY,d", "PARTS:L,l", "}",
                         // A "}" outside a block expands the last block again.
                         "}"},
                        DefinitionMode::kBackgrounds);
    EXPECT_EQ(t.setTable(DefinitionMode::kSprites), (Lines{"#ABF", "B", "F"}));
    EXPECT_EQ(t.setTable(DefinitionMode::kBackgrounds),
              (Lines{"#RULE_BG", "#ROOM", "#RDAYL", "BG/D", "BG/L", "#RDAYL", "BG/D", "BG/L"}));
    t.CollectSetNames(DefinitionMode::kBackgrounds);
    // #ROOM counts as a name but #RULE_BG does not, and the repeated block gives its name twice.
    EXPECT_EQ(t.setNames(DefinitionMode::kBackgrounds), (Lines{"#ROOM", "#RDAYL", "#RDAYL"}));
    ASSERT_EQ(t.prefixes().size(), 2u);
    // The background PREFIX is added after the sprite run's A, and the block's second expansion
    // records DAY again.
    EXPECT_EQ(t.prefixes()[1].variants, (Lines{"DAY", "DAY"}));
    // A new sprite run starts the prefix list afresh.
    t.ExpandDefinitions({}, DefinitionMode::kSprites);
    EXPECT_TRUE(t.prefixes().empty());
}

}  // namespace
}  // namespace velt
