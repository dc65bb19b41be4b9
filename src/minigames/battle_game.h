// The rules of the battle mini-game, apart from its pictures: hit points, the charge gauge and the
// attack levels it buys, the guard, the opponent's attack sequence with its wind-ups, combos,
// damage over time, the characters' pictures by remaining HP and the result. The logic runs in
// steps of 33 ms, about 30 a second: a frame adds 1 + framesLate to a counter, and a step runs for
// every 2 counts.
//
// Animations are manga symbols started through BattleEvents; the battle waits for an opponent
// attack's animation before its damage applies, and for the last animation before it ends. An
// animation that is still running after kAnimationWaitFrames counts as finished, so that a
// symbol that loops for ever cannot hold the battle.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "game/battle_table.h"

namespace velt {

// Symbol slots of the battle's animations.
namespace battle_slot {
constexpr int kOpponent = 0;  // the opponent's attacks and the guard ("DEFENCE")
constexpr int kPlayer = 1;    // the player's attacks ("ORV_A1" ... "ORV_A5")
constexpr int kBattle = 2;    // "BATTLE_START", "BATTLE_WIN", "BATTLE_LOSE"
}  // namespace battle_slot

namespace battle_result {
constexpr int kNone = 0;
constexpr int kWon = 1;
constexpr int kLost = 2;
}  // namespace battle_result

struct BattleEvents {
    std::function<void(int slot, const std::string& symbol)> playSymbol;
    // The slot's symbol still runs (a halted or ended one does not).
    std::function<bool(int slot)> symbolRunning;
    // A symbol makes the player wait (its DEVOTE or CLICK).
    std::function<bool()> interactionActive;
    std::function<void(const std::string& name)> playSound;
};

class BattleGame {
  public:
    static constexpr int kStepMillis = 33;
    static constexpr int kDamageOverTimeMillis = 1000;
    static constexpr int kDamageFadeFrames = 8;
    static constexpr int kAnimationWaitFrames = 600;

    // `def` must be one that can start (an empty `fatal`).
    BattleGame(const BattleDefinition& def, BattleEvents events);

    // Plays "BATTLE_START".
    void Start();
    // One frame: the queued player attack, the logic steps, the fades.
    void Frame(int framesLate);
    // A click on attack button `level` (1-5); false when it is not available now.
    bool Attack(int level);
    void SetGuard(bool on) { guarding_ = on; }
    // One logic step (tests call it directly).
    void Step();

    // ---- state ----
    int playerHp() const { return playerHp_; }
    int playerMaxHp() const { return def_.common.hp; }
    int opponentHp() const { return opponentHp_; }
    int opponentMaxHp() const { return def_.opponent.hp; }
    int gauge() const { return gauge_; }
    int levels() const { return levels_; }
    bool guarding() const { return guarding_; }
    int power() const { return power_; }
    int currentAttack() const { return attack_; }  // 0: none
    int windUp() const { return windUp_; }         // ms left
    int windUpTotal() const { return windUpTotal_; }
    bool attackFiring() const { return firing_; }  // its animation runs
    int combo() const { return combo_; }
    int comboMultiplier() const { return comboMultiplier_; }  // tenths, of the last hit
    int damageTicks() const { return ticks_; }
    int result() const { return result_; }
    bool over() const { return result_ != battle_result::kNone; }
    // Over, and no animation left to wait for: the battle can end.
    bool finished() const;
    const std::string& playerPicture() const;
    const std::string& opponentPicture() const;
    // Frames left of the "dam_l" / "dam_r" fade (kDamageFadeFrames down to 0).
    int playerHitFade() const { return playerHitFade_; }
    int opponentHitFade() const { return opponentHitFade_; }
    const BattleDefinition& definition() const { return def_; }

  private:
    void UpdateLevels();
    void OpponentStep();
    void FireAttack();
    void LandAttack();
    void NextAttack();
    void ApplyPlayerAttack(int level);
    void HurtPlayer(int64_t damage);
    void Play(int slot, const std::string& symbol);
    bool Waiting(int slot) const;
    static int Advance(const std::vector<BattleCharacterPicture>& list, int index, int hp,
                       int maxHp);

    BattleDefinition def_;
    BattleEvents events_;

    int playerHp_ = 0, opponentHp_ = 0;
    int gauge_ = 0, levels_ = 0;
    bool guarding_ = false;
    int power_ = 0;
    int stepCounter_ = 0;
    size_t sequenceIndex_ = 0;
    int attack_ = 0, windUp_ = 0, windUpTotal_ = 0;
    bool firing_ = false, firedGuarded_ = false;
    int queued_ = 0;
    int combo_ = 0, comboMultiplier_ = 10;
    int ticks_ = 0, tickDamage_ = 0, tickTimer_ = kDamageOverTimeMillis;
    int playerPicture_ = 0, opponentPicture_ = 0;
    int playerDamageMillis_ = 0, opponentDamageMillis_ = 0;
    std::string playerDamagePicture_, opponentDamagePicture_;
    int playerHitFade_ = 0, opponentHitFade_ = 0;
    int result_ = battle_result::kNone;
    // Frames each slot's animation has been waited for.
    std::array<int, 3> waited_{};
};

}  // namespace velt
