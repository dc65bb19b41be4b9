// The "mapctrl" table: every key of the common and the opponent's section, later keys overwriting
// earlier ones, the lists' ends and limits, and tables that cannot start a battle.
#include "game/battle_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velt {
namespace {

const std::vector<std::string> kTable = {
    "#RULE_ETC",
    ":orvane",
    "HP,300",
    "GUARD_TIME,150",
    "CHG_MAX,1000",
    "CHG,12,30",
    "ATK_POW,10,20,30,40,500",
    "ATK_DAMAGE,ro_d1,ro_d2,ro_d3,ro_d4,ro_d5",
    "ATK_DAM_TIME,300,300,400,400,900",
    "COMBO_POS,600,300",
    "COMBO,10,12,15",
    ":OTHER",
    "HP,1",
    ":ROGUE",
    "BG,brt_bg9",
    "CHR_L,orv1,50,orv2,0,orv3,10",
    "CHR_R,rogue1,60,rogue2,30,rogue3,0",
    "HP,900",
    "HP,800",  // overwrites
    "POW,40,90",
    "NAME,rogue",
    "CHR_OFS,-40,60,-20",
    "FINISH,1",
    "ATK_MULTI,10,15,20,25,30,1,2,3,4,5",
    "ATK_REDUCE,100,100,200,200,300",
    "ATK_DELAY,2000,1500,1500,1000,3000",
    "ATK_SP,2,1,10",
    "ATK_SP,4,3,5",
    "ATK_SP,4,2,7",  // the same attack again: overwrites
    "ATK_COL,$FF0000,$00FF00,$0000FF,$FFFF00,$FFFFFF",
    "ATK_ANIM,ro_a1,ro_a2,ro_a3,ro_a4,ro_a5",
    "ATK_DAMAGE,orv_d1,orv_d2,orv_d3,orv_d4,orv_d5",
    "ATK_DAM_TIME,200,200,300,300,500",
    "DAM_L_SE,hit1,,hit3,,hit5",
    "DAM_R_SE,ow1,ow2,ow3,ow4,ow5",
    "SEQ,1,2,4,0,3",
};

TEST(BattleTable, ReadsTheCommonAndTheOpponentsSection) {
    const BattleDefinition d = ReadBattleTable(kTable, "rogue");
    EXPECT_EQ(d.fatal, "");
    // The streamed message is built only when the expectation fails, so problems[0] is read only
    // when there is one.
    EXPECT_TRUE(d.problems.empty()) << d.problems[0].message;
    const BattleCommon& c = d.common;
    EXPECT_EQ(c.hp, 300);
    EXPECT_EQ(c.guardTime, 150);
    EXPECT_EQ(c.chargeMax, 1000);
    // CHG,12,30 gives the rise first and the fall second.
    EXPECT_EQ(c.chargeUp, 12);
    EXPECT_EQ(c.chargeDown, 30);
    EXPECT_EQ(c.attackPower, (std::array<int, 5>{10, 20, 30, 40, 500}));
    // Picture names are upper-cased, so "ro_d5" reads back as "RO_D5".
    EXPECT_EQ(c.damagePictures[4], "RO_D5");
    EXPECT_EQ(c.damageTimes[2], 400);
    EXPECT_EQ(c.comboX, 600);
    EXPECT_EQ(c.comboY, 300);
    EXPECT_EQ(c.combo, (std::vector<int>{10, 12, 15}));

    const BattleOpponent& o = d.opponent;
    EXPECT_EQ(o.background, "BRT_BG9");
    // A percent of 0 ends a picture list.
    EXPECT_EQ(o.player, (std::vector<BattleCharacterPicture>{{"ORV1", 50}, {"ORV2", 0}}));
    // The entry with percent 0 is kept and only what follows is dropped. ROGUE3 is last here
    // anyway, while ORV3 above is cut.
    EXPECT_EQ(o.opponent,
              (std::vector<BattleCharacterPicture>{{"ROGUE1", 60}, {"ROGUE2", 30}, {"ROGUE3", 0}}));
    // HP,900 then HP,800: the later line wins.
    EXPECT_EQ(o.hp, 800);
    EXPECT_EQ(o.power, 40);
    EXPECT_EQ(o.powerMax, 90);
    EXPECT_EQ(o.name, "ROGUE");
    // CHR_OFS,-40,60,-20 is read as player X, opponent X, opponent Y.
    EXPECT_EQ(o.playerOffsetX, -40);
    EXPECT_EQ(o.opponentOffsetX, 60);
    EXPECT_EQ(o.opponentOffsetY, -20);
    EXPECT_TRUE(o.finish);
    EXPECT_EQ(o.multipliers[9], 5);
    EXPECT_EQ(o.reduce[4], 300);
    EXPECT_EQ(o.delay[0], 2000);
    // Specials are indexed by attack number minus one. For attack 4, the later ATK_SP,4,2,7
    // replaces ATK_SP,4,3,5.
    EXPECT_EQ(o.specials[1].kind, battle_special::kPowerUp);
    EXPECT_EQ(o.specials[1].value, 10);
    EXPECT_EQ(o.specials[3].kind, battle_special::kPierce);
    EXPECT_EQ(o.specials[3].value, 7);
    EXPECT_EQ(o.specials[0].kind, battle_special::kNone);
    // "$" marks a hexadecimal colour.
    EXPECT_EQ(o.colours[2], 0x0000FFu);
    EXPECT_EQ(o.animations[0], "RO_A1");
    // An opponent-section ATK_DAMAGE replaces the common ORV list for the player's side.
    EXPECT_EQ(o.damagePictures[1], "ORV_D2");
    // Without ATK_DAMAGE_R the opponent's damage pictures are the common ones.
    EXPECT_EQ(o.opponentDamagePictures[1], "RO_D2");
    EXPECT_EQ(o.damageTimes[4], 500);
    // Empty fields between commas stay empty names.
    EXPECT_EQ(o.playerHitSounds, (std::array<std::string, 5>{"HIT1", "", "HIT3", "", "HIT5"}));
    EXPECT_EQ(o.opponentHitSounds[4], "OW5");
    // SEQ,1,2,4,0,3: the 0 ends the list and the 3 after it is dropped.
    EXPECT_EQ(o.sequence, (std::vector<int>{1, 2, 4}));
}

// Tables with mistakes: the lines reported, and whether a battle can start at all.
TEST(BattleTable, MalformedTablesAreReportedAndNeverReadOutOfBounds) {
    const std::vector<std::string> base = {":ORVANE", "HP,10", "CHG_MAX,100", ":FOE", "HP,5"};
    struct Case {
        const char* what;
        std::vector<std::string> extra;  // appended to the opponent's section
        std::string opponent;
        std::string fatal;
        std::vector<int> problemLines;
    };
    // SEQ reports 11 and -1 separately on the same line. ATK_SP reports attack 0, attack 11 and
    // kind 9 on its own line each. Huge numbers report nothing but are capped.
    const Case cases[] = {
        {"well formed", {}, "FOE", "", {}},
        {"no opponent section", {}, "NOBODY", "no section :NOBODY", {}},
        {"empty opponent name", {}, "", "no section :", {}},
        {"opponent HP 0", {"HP,0"}, "FOE", "the HP of FOE is not above 0", {}},
        {"negative HP", {"HP,-5"}, "FOE", "the HP of FOE is not above 0", {}},
        {"unknown key", {"SPEED,4"}, "FOE", "", {6}},
        {"too many values", {"ATK_DELAY,1,2,3,4,5,6"}, "FOE", "", {6}},
        {"SEQ out of range", {"SEQ,1,11,-1,2"}, "FOE", "", {6, 6}},
        {"ATK_SP out of range",
         {"ATK_SP,0,1,5", "ATK_SP,11,1,5", "ATK_SP,3,9,5"},
         "FOE",
         "",
         {6, 7, 8}},
        {"too many pictures",
         {"CHR_R,a,9,b,9,c,9,d,9,e,9,f,9,g,9,h,9,i,9,j,9,k,9"},
         "FOE",
         "",
         {6}},
        {"huge numbers",
         {"ATK_MULTI,99999999999,$7FFFFFFF", "POW,2147483647,2147483647"},
         "FOE",
         "",
         {}},
        {"a line of separators", {",,,::,", ":", "::"}, "FOE", "", {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = base;
        lines.insert(lines.end(), c.extra.begin(), c.extra.end());
        const BattleDefinition d = ReadBattleTable(lines, c.opponent);
        EXPECT_EQ(d.fatal, c.fatal);
        std::vector<int> problemLines;
        for (const BattleTableProblem& p : d.problems) problemLines.push_back(p.line);
        EXPECT_EQ(problemLines, c.problemLines);
        // These bounds must hold in every case, including the overflowing 99999999999 and the
        // eleven picture pairs.
        for (int v : d.opponent.multipliers) EXPECT_LE(v, battle::kMaxValue);
        EXPECT_LE(d.opponent.power, battle::kMaxValue);
        EXPECT_LE(d.opponent.opponent.size(), size_t{battle::kMaxCharacterPictures});
        for (int a : d.opponent.sequence) {
            EXPECT_GE(a, 1);
            EXPECT_LE(a, battle::kOpponentAttacks);
        }
    }

    // Tables that cannot start a battle.
    EXPECT_EQ(ReadBattleTable({}, "FOE").fatal, "no section :ORVANE");
    // HP,3 before any section does not make a player section.
    EXPECT_EQ(ReadBattleTable({"HP,3", ":FOE", "HP,3"}, "FOE").fatal, "no section :ORVANE");
    // Without an HP line the player's HP is not above 0.
    EXPECT_EQ(ReadBattleTable({":ORVANE", "CHG_MAX,9", ":FOE", "HP,3"}, "FOE").fatal,
              "the player's HP is not above 0");
    EXPECT_EQ(ReadBattleTable({":ORVANE", "HP,9", ":FOE", "HP,3"}, "FOE").fatal,
              "CHG_MAX is not above 0");
    const BattleDefinition before = ReadBattleTable({"HP,3", ":ORVANE"}, "X");
    ASSERT_FALSE(before.problems.empty());
    EXPECT_EQ(before.problems[0].line, 1);
}

// Attack numbers are one-based: 1 and 5 read the ends, while 0, 6, 10 and -3 fall outside and give
// 0 or an empty name.
TEST(BattleTable, AttackListsOutsideTheirRangeReadAsNothing) {
    const std::array<int, 5> values{1, 2, 3, 4, 5};
    const std::array<std::string, 5> names{"A", "B", "C", "D", "E"};
    EXPECT_EQ(BattleValue(values, 1), 1);
    EXPECT_EQ(BattleValue(values, 5), 5);
    EXPECT_EQ(BattleValue(values, 0), 0);
    EXPECT_EQ(BattleValue(values, 6), 0);
    EXPECT_EQ(BattleName(names, 5), "E");
    EXPECT_EQ(BattleName(names, 10), "");
    EXPECT_EQ(BattleName(names, -3), "");
}

}  // namespace
}  // namespace velt
