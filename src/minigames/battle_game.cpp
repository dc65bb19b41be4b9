/*
 * Runs the battle's rules frame by frame. Frame counts frames into logic steps, and each Step
 * fills or drains the gauge and then runs OpponentStep, which moves the opponent through wind-up,
 * firing and landing an attack. A player attack is queued by Attack and applied at the start of
 * the next Frame. Every change to HP goes through HurtPlayer or ApplyPlayerAttack, which set the
 * result once and move the character pictures forward. Play resets a slot's wait counter, and
 * Waiting and finished read it to decide when the battle may continue or end.
 */
#include "minigames/battle_game.h"

#include <algorithm>
#include <cstdint>

namespace velt {
namespace {

// Caps how many late frames one Frame may make up for, so a long stall runs at most 30 extra
// steps.
constexpr int kMaxFramesLate = 60;

// Keeps every HP, power and tick value within 0..battle::kMaxValue after 64-bit arithmetic, so no
// product can overflow an int.
int Clamp(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, 0, battle::kMaxValue));
}

}  // namespace

BattleGame::BattleGame(const BattleDefinition& def, BattleEvents events)
    : def_(def), events_(std::move(events)) {
    playerHp_ = def_.common.hp;
    opponentHp_ = def_.opponent.hp;
    power_ = def_.opponent.power;
    // With an empty sequence attack_ stays 0 and the opponent never attacks.
    if (!def_.opponent.sequence.empty()) {
        attack_ = def_.opponent.sequence[0];
        windUp_ = windUpTotal_ = BattleValue(def_.opponent.delay, attack_);
    }
    UpdateLevels();
}

void BattleGame::Start() {
    Play(battle_slot::kBattle, "BATTLE_START");
}

void BattleGame::Play(int slot, const std::string& symbol) {
    // A new symbol restarts the slot's wait count, so the limit of kAnimationWaitFrames applies to
    // each animation separately.
    waited_[static_cast<size_t>(slot)] = 0;
    if (events_.playSymbol) events_.playSymbol(slot, symbol);
}

// A slot counts as busy only while its symbol runs and has been waited for fewer than
// kAnimationWaitFrames frames; without a symbolRunning callback nothing is ever waited for.
bool BattleGame::Waiting(int slot) const {
    return events_.symbolRunning && events_.symbolRunning(slot) &&
           waited_[static_cast<size_t>(slot)] < kAnimationWaitFrames;
}

bool BattleGame::finished() const {
    if (!over()) return false;
    for (int slot = 0; slot < static_cast<int>(waited_.size()); ++slot)
        if (Waiting(slot)) return false;
    return true;
}

// A damage picture overrides the HP picture until its time runs out in OpponentStep.
const std::string& BattleGame::playerPicture() const {
    if (!playerDamagePicture_.empty()) return playerDamagePicture_;
    static const std::string kNone;
    const auto& list = def_.opponent.player;
    return list.empty() ? kNone : list[static_cast<size_t>(playerPicture_)].picture;
}

const std::string& BattleGame::opponentPicture() const {
    if (!opponentDamagePicture_.empty()) return opponentDamagePicture_;
    static const std::string kNone;
    const auto& list = def_.opponent.opponent;
    return list.empty() ? kNone : list[static_cast<size_t>(opponentPicture_)].picture;
}

// Moves forward through the list while HP is below the current entry's percent of max HP, and
// never moves back. Example: maxHp 200, hp 90, entry percent 50: 9000 < 10000, so the index moves
// on. An entry with percent 0 or less, or the last entry, stops the walk.
int BattleGame::Advance(const std::vector<BattleCharacterPicture>& list, int index, int hp,
                        int maxHp) {
    while (static_cast<size_t>(index) + 1 < list.size()) {
        const int percent = list[static_cast<size_t>(index)].percent;
        if (percent <= 0 || int64_t{hp} * 100 >= int64_t{percent} * maxHp) break;
        ++index;
    }
    return index;
}

void BattleGame::UpdateLevels() {
    // Example: chargeMax 1000 and gauge 650 give 650 * kPlayerAttacks / 1000 levels, rounded down.
    levels_ = static_cast<int>(int64_t{gauge_} * battle::kPlayerAttacks / def_.common.chargeMax);
    levels_ = std::clamp(levels_, 0, battle::kPlayerAttacks);
    // The top level can be bought only once the opponent's HP is no more than its attackPower
    // value.
    if (opponentHp_ > BattleValue(def_.common.attackPower, battle::kPlayerAttacks))
        levels_ = std::min(levels_, battle::kPlayerAttacks - 1);
}

void BattleGame::Frame(int framesLate) {
    for (size_t slot = 0; slot < waited_.size(); ++slot)
        if (events_.symbolRunning && events_.symbolRunning(static_cast<int>(slot)))
            waited_[slot] = std::min(waited_[slot] + 1, kAnimationWaitFrames);
    if (playerHitFade_ > 0) --playerHitFade_;
    if (opponentHitFade_ > 0) --opponentHitFade_;
    if (queued_ != 0) {
        const int level = queued_;
        queued_ = 0;
        ApplyPlayerAttack(level);
    }
    if (over()) return;
    // Example: framesLate 3 adds 4 counts, which runs 2 steps. An odd count carries over to the
    // next frame.
    stepCounter_ += 1 + std::clamp(framesLate, 0, kMaxFramesLate);
    while (stepCounter_ >= 2 && !over()) {
        stepCounter_ -= 2;
        Step();
    }
}

void BattleGame::Step() {
    if (over()) return;
    UpdateLevels();
    const BattleCommon& c = def_.common;
    // Holding the guard drains the gauge. It also drops a wind-up that is no longer than guardTime
    // to 0, so the attack fires at the next OpponentStep while the guard is still held, and it is
    // guarded.
    if (guarding_) {
        gauge_ = std::max(0, gauge_ - c.chargeDown);
        if (attack_ != 0 && !firing_ && c.guardTime >= windUp_) windUp_ = 0;
    } else {
        gauge_ = std::min(c.chargeMax, gauge_ + c.chargeUp);
    }
    OpponentStep();
}

void BattleGame::OpponentStep() {
    // The damage pictures time out in step time and are cleared on the step that crosses zero.
    if (playerDamageMillis_ > 0 && (playerDamageMillis_ -= kStepMillis) <= 0)
        playerDamagePicture_.clear();
    if (opponentDamageMillis_ > 0 && (opponentDamageMillis_ -= kStepMillis) <= 0)
        opponentDamagePicture_.clear();
    if (ticks_ > 0) {
        // A tick hits once the timer drops below zero and then restarts at 1000, so with 33 ms
        // steps a tick lands every 31 steps.
        tickTimer_ -= kStepMillis;
        if (tickTimer_ < 0) {
            tickTimer_ = kDamageOverTimeMillis;
            --ticks_;
            HurtPlayer(tickDamage_);
            if (over()) return;
        }
    }
    if (attack_ == 0) return;
    if (!firing_) {
        windUp_ -= kStepMillis;
        if (windUp_ > 0) windUp_ -= kStepMillis;
        if (windUp_ <= 0) {
            windUp_ = 0;
            FireAttack();
        }
        return;
    }
    // Damage waits for the attack's animation to end, or for the wait limit to run out.
    if (Waiting(battle_slot::kOpponent)) return;
    LandAttack();
    if (!over()) NextAttack();
}

void BattleGame::FireAttack() {
    firing_ = true;
    // Whether the attack counts as guarded is fixed here, when it fires. Releasing the guard
    // during the animation does not change it.
    firedGuarded_ = guarding_;
    Play(battle_slot::kOpponent,
         firedGuarded_ ? std::string("DEFENCE") : BattleName(def_.opponent.animations, attack_));
}

void BattleGame::LandAttack() {
    const BattleOpponent& o = def_.opponent;
    const size_t a = static_cast<size_t>(attack_ - 1);
    // Indexes specials, multipliers and so on by attack number minus 1, so attack_ must be at
    // least 1 here.
    const BattleSpecial special = o.specials[a];
    firing_ = false;
    // A guarded attack costs gauge only, unless it pierces, in which case it deals value * power /
    // 10.
    if (firedGuarded_) {
        gauge_ = std::max(0, gauge_ - BattleValue(o.reduce, attack_));
        if (special.kind == battle_special::kPierce)
            HurtPlayer(int64_t{special.value} * power_ / 10);
        return;
    }
    if (special.kind == battle_special::kPowerUp) {
        // A power-up never lowers power_, even when power_ is already above powerMax.
        const int cap = std::max(o.powerMax, power_);
        power_ = Clamp(std::min<int64_t>(int64_t{power_} + special.value, cap));
    } else {
        // Any unguarded hit that is not a power-up breaks the player's combo.
        combo_ = 0;
        comboMultiplier_ = 10;
    }
    const int damage = Clamp(int64_t{o.multipliers[a]} * power_ / 10);
    if (special.kind == battle_special::kDamageOverTime) {
        // The tick timer restarts only when no ticks are pending, so fresh ticks do not delay a
        // running countdown. Later damage replaces the tick damage.
        if (ticks_ == 0) tickTimer_ = kDamageOverTimeMillis;
        ticks_ = Clamp(int64_t{ticks_} + special.value);
        tickDamage_ = damage;
    }
    const std::string& picture = BattleName(o.damagePictures, attack_);
    if (!picture.empty()) {
        playerDamagePicture_ = picture;
        playerDamageMillis_ = BattleValue(o.damageTimes, attack_);
        if (playerDamageMillis_ <= 0) playerDamagePicture_.clear();
    }
    const std::string& sound = BattleName(o.playerHitSounds, attack_);
    if (!sound.empty() && events_.playSound) events_.playSound(sound);
    playerHitFade_ = kDamageFadeFrames;
    HurtPlayer(damage);
}

void BattleGame::HurtPlayer(int64_t damage) {
    // Negative damage is ignored. The over() check makes the loss fire only once and not after a
    // win.
    playerHp_ = Clamp(int64_t{playerHp_} - std::max<int64_t>(damage, 0));
    playerPicture_ = Advance(def_.opponent.player, playerPicture_, playerHp_, def_.common.hp);
    if (playerHp_ == 0 && !over()) {
        result_ = battle_result::kLost;
        Play(battle_slot::kBattle, "BATTLE_LOSE");
    }
}

void BattleGame::NextAttack() {
    const std::vector<int>& seq = def_.opponent.sequence;
    if (seq.empty()) {
        attack_ = 0;
        return;
    }
    // The sequence loops: after its last entry it starts again at index 0.
    sequenceIndex_ = (sequenceIndex_ + 1) % seq.size();
    attack_ = seq[sequenceIndex_];
    windUp_ = windUpTotal_ = BattleValue(def_.opponent.delay, attack_);
}

bool BattleGame::Attack(int level) {
    if (level < 1 || level > levels_ || over() || playerHp_ <= 0 || queued_ != 0) return false;
    if (events_.interactionActive && events_.interactionActive()) return false;
    queued_ = level;
    // Levels are zeroed until the next Step recomputes them from the reduced gauge. Together with
    // queued_, this blocks a second click in the same frame.
    levels_ = 0;
    Play(battle_slot::kPlayer, "ORV_A" + std::to_string(level));
    return true;
}

void BattleGame::ApplyPlayerAttack(int level) {
    const BattleCommon& c = def_.common;
    const std::vector<int>& combo = c.combo;
    ++combo_;
    // The combo table holds tenths and is indexed by hit count, with its last entry used for every
    // longer combo. Example: with {10, 12, 15}, hits 3 and 4 both get 15, that is ×1.5.
    comboMultiplier_ =
        combo.empty() ? 10
                      : combo[static_cast<size_t>(std::min<int64_t>(combo_, combo.size())) - 1];
    const int64_t damage = int64_t{BattleValue(c.attackPower, level)} * comboMultiplier_ / 10;
    // Each level costs a fifth of chargeMax. Example: level 3 with chargeMax 1000 removes 600.
    gauge_ = std::max(0, gauge_ - static_cast<int>(int64_t{level} * c.chargeMax / 5));
    int hp = Clamp(int64_t{opponentHp_} - damage);
    // With the finish flag set, only the top level can bring the opponent to 0; a weaker hit that
    // would kill leaves 1 HP.
    if (def_.opponent.finish && level < battle::kPlayerAttacks && hp == 0) hp = 1;
    opponentHp_ = hp;
    opponentPicture_ =
        Advance(def_.opponent.opponent, opponentPicture_, opponentHp_, def_.opponent.hp);
    const std::string& picture = BattleName(def_.opponent.opponentDamagePictures, level);
    if (!picture.empty()) {
        opponentDamagePicture_ = picture;
        opponentDamageMillis_ = BattleValue(c.damageTimes, level);
        if (opponentDamageMillis_ <= 0) opponentDamagePicture_.clear();
    }
    const std::string& sound = BattleName(def_.opponent.opponentHitSounds, level);
    if (!sound.empty() && events_.playSound) events_.playSound(sound);
    opponentHitFade_ = kDamageFadeFrames;
    if (opponentHp_ == 0 && !over()) {
        result_ = battle_result::kWon;
        Play(battle_slot::kBattle, "BATTLE_WIN");
    }
}

}  // namespace velt
