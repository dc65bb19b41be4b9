// The battle's rules without pictures: the gauge and the attack levels it buys, attack 5 held
// back until the opponent is weak, FINISH, the opponent's sequence with its wind-ups, the guard,
// attacks that hurt through the guard, damage over time, combos and the results.
#include "minigames/battle_game.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace velt {
namespace {

BattleDefinition Definition(const std::vector<std::string>& opponentLines,
                            const std::vector<std::string>& commonLines = {}) {
    std::vector<std::string> lines = {
        ":ORVANE", "HP,100", "CHG_MAX,100", "CHG,10,5", "ATK_POW,10,20,30,40,50", "GUARD_TIME,100"};
    lines.insert(lines.end(), commonLines.begin(), commonLines.end());
    lines.push_back(":FOE");
    lines.push_back("HP,100");
    lines.push_back("POW,10,30");
    lines.insert(lines.end(), opponentLines.begin(), opponentLines.end());
    BattleDefinition d = ReadBattleTable(lines, "FOE");
    EXPECT_EQ(d.fatal, "");
    return d;
}

// The symbols played, and slots that keep "running" until the test lets them end.
struct Symbols {
    std::vector<std::string> played;
    std::set<int> running;
    BattleEvents Events() {
        BattleEvents e;
        e.playSymbol = [this](int slot, const std::string& name) {
            played.push_back(name);
            running.insert(slot);
        };
        e.symbolRunning = [this](int slot) { return running.count(slot) != 0; };
        return e;
    }
};

void Steps(BattleGame& g, int n) {
    for (int i = 0; i < n; ++i) g.Step();
}

TEST(BattleGame, TheGaugeBuysLevelsAndAttackFiveWaitsForAWeakOpponent) {
    Symbols s;
    BattleGame g(Definition({}), s.Events());
    g.Start();
    EXPECT_EQ(s.played, std::vector<std::string>{"BATTLE_START"});
    EXPECT_EQ(g.levels(), 0);
    EXPECT_FALSE(g.Attack(1));
    Steps(g, 11);  // the gauge is full (10 a step); levels are counted at the start of a step
    EXPECT_EQ(g.gauge(), 100);
    EXPECT_EQ(g.levels(), 4);  // opponent HP 100 > ATK_POW 5 = 50
    EXPECT_FALSE(g.Attack(5));
    ASSERT_TRUE(g.Attack(3));
    EXPECT_EQ(s.played.back(), "ORV_A3");
    EXPECT_EQ(g.levels(), 0);
    EXPECT_FALSE(g.Attack(1));  // one attack at a time
    g.Frame(0);                 // the attack lands in the next frame
    EXPECT_EQ(g.opponentHp(), 70);
    EXPECT_EQ(g.gauge(), 40);  // 3 x 100 / 5 spent
    // Down to 50 and a full gauge: attack 5 is there and wins.
    Steps(g, 10);
    ASSERT_TRUE(g.Attack(2));
    g.Frame(0);
    EXPECT_EQ(g.opponentHp(), 50);
    Steps(g, 10);
    EXPECT_EQ(g.levels(), 5);
    ASSERT_TRUE(g.Attack(5));
    g.Frame(0);
    EXPECT_EQ(g.opponentHp(), 0);
    EXPECT_EQ(g.result(), battle_result::kWon);
    EXPECT_EQ(s.played.back(), "BATTLE_WIN");
    EXPECT_FALSE(g.finished());  // the closing animation runs
    s.running.clear();
    EXPECT_TRUE(g.finished());
}

TEST(BattleGame, WithFinishOnlyAttackFiveDefeatsTheOpponent) {
    Symbols s;
    BattleGame g(Definition({"FINISH,1", "HP,15"}), s.Events());
    Steps(g, 11);
    ASSERT_TRUE(g.Attack(4));  // 40 damage would defeat it
    g.Frame(0);
    EXPECT_EQ(g.opponentHp(), 1);
    EXPECT_FALSE(g.over());
    Steps(g, 11);
    ASSERT_TRUE(g.Attack(5));
    g.Frame(0);
    EXPECT_EQ(g.result(), battle_result::kWon);
}

TEST(BattleGame, TheSequenceRepeatsAndEachAttackWaitsForItsAnimation) {
    Symbols s;
    BattleGame g(
        Definition({"SEQ,1,2,0,3", "ATK_DELAY,132,99", "ATK_MULTI,10,20", "ATK_ANIM,swing,kick",
                    "ATK_DAMAGE,ouch1,ouch2", "ATK_DAM_TIME,66,66"}),
        s.Events());
    std::vector<int> attacks;
    for (int round = 0; round < 5; ++round) {
        attacks.push_back(g.currentAttack());
        // A wind-up of 132 ms is over in two steps (66 ms each).
        while (!g.attackFiring()) g.Step();
        EXPECT_EQ(s.played.back(), g.currentAttack() == 1 ? "SWING" : "KICK");
        const int hp = g.playerHp();
        Steps(g, 3);
        EXPECT_EQ(g.playerHp(), hp) << "no damage while the animation runs";
        s.running.clear();
        g.Step();
        EXPECT_EQ(hp - g.playerHp(), attacks.back() == 1 ? 10 : 20);  // multiplier x power / 10
        EXPECT_EQ(g.playerPicture(), attacks.back() == 1 ? "OUCH1" : "OUCH2");
    }
    EXPECT_EQ(attacks, (std::vector<int>{1, 2, 1, 2, 1}));
}

TEST(BattleGame, GuardingStrikesEarlyAndOnlyPiercingAttacksStillHurt) {
    struct Case {
        const char* what;
        std::string special;
        int hpLost;
    };
    const Case cases[] = {
        {"plain attack guarded", "ATK_SP,1,0,0", 0},
        {"piercing attack: value x power / 10", "ATK_SP,1,2,40", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Symbols s;
        BattleGame g(
            Definition({"SEQ,1", "ATK_DELAY,1000", "ATK_MULTI,50", "ATK_REDUCE,30", c.special}),
            s.Events());
        Steps(g, 8);  // gauge 80, wind-up 1000 - 8 x 66 = 472
        g.SetGuard(true);
        g.Step();  // 406 left: above the guard time
        EXPECT_FALSE(g.attackFiring());
        Steps(g, 5);  // 406 - 5 x 66 = 76
        EXPECT_FALSE(g.attackFiring());
        g.Step();  // inside the guard time: it strikes at once
        ASSERT_TRUE(g.attackFiring());
        EXPECT_EQ(s.played.back(), "DEFENCE");
        const int gauge = g.gauge();
        s.running.clear();
        g.Step();
        EXPECT_EQ(g.gauge(), gauge - 5 - 30);  // the guard's cost and ATK_REDUCE
        EXPECT_EQ(g.playerHp(), 100 - c.hpLost);
    }
}

TEST(BattleGame, DamageOverTimeTicksOncePerSecondUntilThePlayerFalls) {
    Symbols s;
    BattleGame g(Definition({"SEQ,1,2", "ATK_DELAY,66,30000", "ATK_MULTI,2", "ATK_SP,1,3,3"}),
                 s.Events());
    g.Step();  // fires
    s.running.clear();
    g.Step();  // lands: 2 damage, and three ticks of 2 armed
    EXPECT_EQ(g.playerHp(), 98);
    EXPECT_EQ(g.damageTicks(), 3);
    std::vector<int> tickSteps;
    for (int step = 1; step <= 100; ++step) {
        const int hp = g.playerHp();
        g.Step();
        if (g.playerHp() != hp) {
            EXPECT_EQ(hp - g.playerHp(), 2);
            tickSteps.push_back(step);
        }
    }
    // The timer starts at 1000 and falls 33 a step: a tick when it drops below 0.
    EXPECT_EQ(tickSteps, (std::vector<int>{31, 62, 93}));
    EXPECT_EQ(g.damageTicks(), 0);
    EXPECT_EQ(g.playerHp(), 92);

    // A big enough hit ends the battle as lost.
    Symbols s2;
    BattleGame lost(
        Definition({"SEQ,1", "ATK_DELAY,66", "ATK_MULTI,1000", "CHR_L,fresh,50,tired,0"}),
        s2.Events());
    EXPECT_EQ(lost.playerPicture(), "FRESH");
    lost.Step();
    s2.running.clear();
    lost.Step();
    EXPECT_EQ(lost.playerHp(), 0);
    EXPECT_EQ(lost.result(), battle_result::kLost);
    EXPECT_EQ(s2.played.back(), "BATTLE_LOSE");
    EXPECT_EQ(lost.playerPicture(), "TIRED");
}

TEST(BattleGame, CombosMultiplyConsecutiveHitsAndAnUnguardedHitResetsThem) {
    Symbols s;
    BattleGame g(
        Definition({"HP,1000", "SEQ,1", "ATK_DELAY,3000", "ATK_MULTI,10"}, {"COMBO,10,15,20"}),
        s.Events());
    std::vector<int> damage;
    for (int hit = 0; hit < 4; ++hit) {
        Steps(g, 3);  // gauge 20+ each time
        const int before = g.opponentHp();
        ASSERT_TRUE(g.Attack(1));
        g.Frame(0);
        damage.push_back(before - g.opponentHp());
    }
    EXPECT_EQ(damage, (std::vector<int>{10, 15, 20, 20}));  // the last multiplier repeats
    EXPECT_EQ(g.comboMultiplier(), 20);
    while (!g.attackFiring()) g.Step();
    s.running.clear();
    g.Step();
    EXPECT_EQ(g.combo(), 0);
}

TEST(BattleGame, AnAnimationThatNeverEndsCannotHoldTheBattle) {
    Symbols s;
    BattleGame g(Definition({"SEQ,1", "ATK_DELAY,66", "ATK_MULTI,1000"}), s.Events());
    s.running.insert(battle_slot::kOpponent);
    int frames = 0;
    while (!g.over() && frames < BattleGame::kAnimationWaitFrames + 10) {
        g.Frame(0);
        ++frames;
    }
    EXPECT_EQ(g.result(), battle_result::kLost);
    for (int i = 0; i < BattleGame::kAnimationWaitFrames && !g.finished(); ++i) g.Frame(0);
    EXPECT_TRUE(g.finished());
}

}  // namespace
}  // namespace velt
