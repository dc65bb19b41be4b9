// The "mapctrl" definition table of the battle mini-game. Its data lines (upper-cased) form
// sections that start with ":" + a name: ":ORVANE" holds the player's and the common values, and
// each opponent has a section of its own named as the battle command names it. A key line is the
// key and its values, separated by "," or ":"; a later line of the same key in one section
// overwrites the earlier one.
//
// Common keys: HP n; GUARD_TIME ms; CHG_MAX n; CHG up,down; ATK_POW (5); ATK_DAMAGE (5 pictures
// of the opponent hit); ATK_DAM_TIME (5, ms); COMBO_POS x,y; COMBO (up to 100 tenths).
// Opponent keys: BG; CHR_L and CHR_R (up to 10 pairs picture,percent, a percent of 0 ending the
// list); HP; POW value,maximum; NAME; CHR_OFS dx player,dx opponent,dy opponent; FINISH flag;
// ATK_MULTI (10 tenths); ATK_REDUCE, ATK_DELAY, ATK_COL, ATK_ANIM, ATK_DAMAGE, ATK_DAMAGE_R,
// ATK_DAM_TIME, DAM_L_SE, DAM_R_SE (5 each); ATK_SP attack,kind,value; SEQ (up to 100 attack
// numbers, 0 ending it).
//
// Decisions where the format leaves a case open:
//  - Every ATK_SP line sets the special behaviour of the attack it names; a later line for the
//    same attack overwrites the earlier one.
//  - The opponent's damage pictures come from its ATK_DAMAGE_R, or from the common ATK_DAMAGE
//    when the section has none.
//  - Numbers are kept within 0 to 1,000,000 (offsets within -10,000 to 10,000), so that no
//    product of them overflows; SEQ numbers outside 1-10 and ATK_SP attacks outside 1-10 are
//    reported and left out.
//  - A table without the common section or without the opponent's section, or with a player or
//    opponent HP or a CHG_MAX that is not above 0, cannot start a battle: `fatal` says why.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

namespace battle {
constexpr int kPlayerAttacks = 5;
constexpr int kOpponentAttacks = 10;
constexpr int kMaxCombo = 100;
constexpr int kMaxSequence = 100;
constexpr int kMaxCharacterPictures = 10;
constexpr int kMaxValue = 1000000;
constexpr int kMaxOffset = 10000;
constexpr int kDefaultGuardTime = 100;
constexpr std::string_view kCommonSection = "ORVANE";
constexpr std::string_view kDefaultBackground = "BRT_BG2";
}  // namespace battle

// One picture of a character and the HP percentage below which the next one replaces it.
struct BattleCharacterPicture {
    std::string picture;
    int percent = 0;
    bool operator==(const BattleCharacterPicture&) const = default;
};

// The special behaviour of an opponent attack.
namespace battle_special {
constexpr int kNone = 0;
constexpr int kPowerUp = 1;         // raises the opponent's power by the value, up to its cap
constexpr int kPierce = 2;          // hurts by value x power / 10 even when guarded
constexpr int kDamageOverTime = 3;  // adds value ticks of the attack's damage, one a second
}  // namespace battle_special

struct BattleSpecial {
    int kind = battle_special::kNone;
    int value = 0;
};

struct BattleCommon {
    int hp = 0;
    int guardTime = battle::kDefaultGuardTime;
    int chargeMax = 0;
    int chargeUp = 0, chargeDown = 0;
    std::array<int, battle::kPlayerAttacks> attackPower{};
    std::array<std::string, battle::kPlayerAttacks> damagePictures;  // the opponent hit
    std::array<int, battle::kPlayerAttacks> damageTimes{};           // ms
    int comboX = 0, comboY = 0;
    std::vector<int> combo;  // tenths; the last one repeats
};

struct BattleOpponent {
    std::string background{battle::kDefaultBackground};
    std::vector<BattleCharacterPicture> player, opponent;
    int hp = 0;
    int power = 0, powerMax = 0;
    std::string name;
    int playerOffsetX = 0, opponentOffsetX = 0, opponentOffsetY = 0;
    bool finish = false;
    std::array<int, battle::kOpponentAttacks> multipliers{};  // tenths of the power
    std::array<BattleSpecial, battle::kOpponentAttacks> specials{};
    std::array<int, battle::kPlayerAttacks> reduce{}, delay{};
    std::array<uint32_t, battle::kPlayerAttacks> colours{};  // 0xRRGGBB
    std::array<std::string, battle::kPlayerAttacks> animations;
    std::array<std::string, battle::kPlayerAttacks> damagePictures;  // the player hit
    std::array<std::string, battle::kPlayerAttacks> opponentDamagePictures;
    bool hasOpponentDamagePictures = false;
    std::array<int, battle::kPlayerAttacks> damageTimes{};  // ms
    std::array<std::string, battle::kPlayerAttacks> playerHitSounds, opponentHitSounds;
    std::vector<int> sequence;  // attack numbers 1-10
};

// A line the reader could not take, by its number among the table's data lines (from 1).
struct BattleTableProblem {
    int line = 0;
    std::string message;
};

struct BattleDefinition {
    BattleCommon common;
    BattleOpponent opponent;
    bool hasCommon = false, hasOpponent = false;
    std::vector<BattleTableProblem> problems;
    std::string fatal;  // empty when a battle can start
};

// Reads the common section and the section of `opponent` (compared upper-cased).
BattleDefinition ReadBattleTable(const std::vector<std::string>& lines, std::string_view opponent);

// Attack numbers outside the lists read as nothing: 0 and the empty name.
int BattleValue(const std::array<int, battle::kPlayerAttacks>& list, int attack);
const std::string& BattleName(const std::array<std::string, battle::kPlayerAttacks>& list,
                              int attack);

}  // namespace velt
