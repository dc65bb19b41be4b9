/*
 * Parses a battle definition for one opponent from the table's lines. Every line is upper-cased,
 * so keys and section names match regardless of case. A line starting with ":" switches section:
 * the common section, the wanted opponent's, or any other, whose keys are ignored. Other lines are
 * split into a key and values that a Reader stores into the common or opponent part. Bad keys and
 * values are collected as problems with 1-based line numbers instead of stopping the parse, while
 * a missing section or non-positive HP or CHG_MAX sets the single fatal message. BattleValue and
 * BattleName then read the per-attack lists by 1-based attack number.
 */
#include "game/battle_table.h"

#include <algorithm>

#include "base/fields.h"
#include "base/sjis.h"

namespace velt {
namespace {

enum class Section { kNone, kCommon, kOpponent, kOther };

// The fields of a line: leading spaces and tabs dropped, split at every "," and ":".
std::vector<std::string> SplitFields(std::string_view line) {
    // A blank or whitespace-only line yields no fields at all, which the caller skips.
    size_t start = line.find_first_not_of(" \t");
    std::vector<std::string> fields;
    if (start == std::string_view::npos) return fields;
    line.remove_prefix(start);
    size_t from = 0;
    // The loop runs to size() inclusive so the last field is emitted too. For example, "HP:100"
    // gives {"HP","100"}, "A,,B" gives {"A","","B"}, and a trailing comma adds an empty field.
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ',' || line[i] == ':') {
            fields.emplace_back(line.substr(from, i - from));
            from = i + 1;
        }
    }
    return fields;
}

// Values are clamped to 0..kMaxValue, offsets to ±kMaxOffset, so out-of-range numbers are pulled
// in rather than reported.
int Number(const std::string& field) {
    return std::clamp(ParseInt(field), 0, battle::kMaxValue);
}

int Offset(const std::string& field) {
    return std::clamp(ParseInt(field), -battle::kMaxOffset, battle::kMaxOffset);
}

// A view of one line's fields: field 0 is the key and values start at field 1. The line number is
// the 0-based index plus one. It holds references to the definition and the fields, so it must not
// outlive either.
class Reader {
  public:
    Reader(BattleDefinition& out, size_t index, const std::vector<std::string>& fields)
        : out_(out), line_(static_cast<int>(index + 1)), fields_(fields) {}

    void Problem(std::string message) { out_.problems.push_back({line_, std::move(message)}); }

    // The caller never builds a Reader from an empty field list, so the subtraction cannot wrap.
    size_t count() const { return fields_.size() - 1; }
    const std::string& text(size_t i) const {
        static const std::string kEmpty;
        // Asking past the last value gives an empty string, so missing values in fixed-length
        // lists read as empty.
        return i + 1 < fields_.size() ? fields_[i + 1] : kEmpty;
    }
    int number(size_t i) const { return Number(text(i)); }
    int offset(size_t i) const { return Offset(text(i)); }

    // A list key of a fixed length: missing values are 0 (or empty), extra ones are reported.
    void TooMany(size_t limit) {
        if (count() > limit)
            Problem(fields_[0] + ": more than " + std::to_string(limit) + " values");
    }
    template <size_t N>
    void Numbers(std::array<int, N>& list) {
        TooMany(N);
        for (size_t i = 0; i < N; ++i) list[i] = number(i);
    }
    template <size_t N>
    void Names(std::array<std::string, N>& list) {
        TooMany(N);
        for (size_t i = 0; i < N; ++i) list[i] = text(i);
    }
    // Reads name/percent pairs, keeping each pair including one whose percent is 0, and stops
    // after that pair. For example, "A,50,B,0,C,20" keeps A 50 and B 0 and ignores C. More than
    // kMaxCharacterPictures pairs is reported and the rest dropped.
    std::vector<BattleCharacterPicture> Pictures() {
        std::vector<BattleCharacterPicture> list;
        for (size_t i = 0; i + 1 <= count(); i += 2) {
            if (list.size() == static_cast<size_t>(battle::kMaxCharacterPictures)) {
                Problem(fields_[0] + ": more than 10 pictures");
                break;
            }
            list.push_back({text(i), number(i + 1)});
            if (list.back().percent == 0) break;
        }
        return list;
    }

  private:
    BattleDefinition& out_;
    int line_;
    const std::vector<std::string>& fields_;
};

void ReadCommon(Reader& r, const std::string& key, BattleCommon& c) {
    if (key == "HP") {
        c.hp = r.number(0);
    } else if (key == "GUARD_TIME") {
        c.guardTime = r.number(0);
    } else if (key == "CHG_MAX") {
        c.chargeMax = r.number(0);
    } else if (key == "CHG") {
        c.chargeUp = r.number(0);
        c.chargeDown = r.number(1);
    } else if (key == "ATK_POW") {
        r.Numbers(c.attackPower);
    } else if (key == "ATK_DAMAGE") {
        r.Names(c.damagePictures);
    } else if (key == "ATK_DAM_TIME") {
        r.Numbers(c.damageTimes);
    } else if (key == "COMBO_POS") {
        c.comboX = r.offset(0);
        c.comboY = r.offset(1);
    } else if (key == "COMBO") {
        // Only the first kMaxCombo values are kept, after the excess has been reported.
        r.TooMany(battle::kMaxCombo);
        c.combo.clear();
        for (size_t i = 0; i < r.count() && i < static_cast<size_t>(battle::kMaxCombo); ++i)
            c.combo.push_back(r.number(i));
    } else {
        r.Problem("unknown key " + key);
    }
}

void ReadOpponent(Reader& r, const std::string& key, BattleOpponent& o) {
    if (key == "BG") {
        o.background = r.text(0);
    } else if (key == "CHR_L") {
        o.player = r.Pictures();
    } else if (key == "CHR_R") {
        o.opponent = r.Pictures();
    } else if (key == "HP") {
        o.hp = r.number(0);
    } else if (key == "POW") {
        o.power = r.number(0);
        o.powerMax = r.number(1);
    } else if (key == "NAME") {
        o.name = r.text(0);
    } else if (key == "CHR_OFS") {
        o.playerOffsetX = r.offset(0);
        o.opponentOffsetX = r.offset(1);
        o.opponentOffsetY = r.offset(2);
    } else if (key == "FINISH") {
        o.finish = r.number(0) != 0;
    } else if (key == "ATK_MULTI") {
        r.Numbers(o.multipliers);
    } else if (key == "ATK_REDUCE") {
        r.Numbers(o.reduce);
    } else if (key == "ATK_DELAY") {
        r.Numbers(o.delay);
    } else if (key == "ATK_SP") {
        // Both numbers are checked before storing; an invalid attack or kind is reported and
        // leaves specials unchanged. A valid attack n goes to slot n-1.
        const int attack = ParseInt(r.text(0));
        const int kind = ParseInt(r.text(1));
        if (attack < 1 || attack > battle::kOpponentAttacks) {
            r.Problem("ATK_SP: no attack " + r.text(0));
        } else if (kind < battle_special::kNone || kind > battle_special::kDamageOverTime) {
            r.Problem("ATK_SP: no kind " + r.text(1));
        } else {
            o.specials[static_cast<size_t>(attack - 1)] = {kind, r.number(2)};
        }
    } else if (key == "ATK_COL") {
        // Each colour keeps only its low 24 bits, so 0x12345678 becomes 0x345678.
        r.TooMany(battle::kPlayerAttacks);
        for (size_t i = 0; i < o.colours.size(); ++i)
            o.colours[i] = static_cast<uint32_t>(ParseInt(r.text(i))) & 0xFFFFFFu;
    } else if (key == "ATK_ANIM") {
        r.Names(o.animations);
    } else if (key == "ATK_DAMAGE") {
        r.Names(o.damagePictures);
    } else if (key == "ATK_DAMAGE_R") {
        r.Names(o.opponentDamagePictures);
        o.hasOpponentDamagePictures = true;
    } else if (key == "ATK_DAM_TIME") {
        r.Numbers(o.damageTimes);
    } else if (key == "DAM_L_SE") {
        r.Names(o.playerHitSounds);
    } else if (key == "DAM_R_SE") {
        r.Names(o.opponentHitSounds);
    } else if (key == "SEQ") {
        // A 0 ends the list early. Out-of-range attack numbers are reported and skipped without
        // ending it, and the kMaxSequence cap stops reading altogether.
        o.sequence.clear();
        for (size_t i = 0; i < r.count(); ++i) {
            const int attack = ParseInt(r.text(i));
            if (attack == 0) break;
            if (o.sequence.size() == static_cast<size_t>(battle::kMaxSequence)) {
                r.Problem("SEQ: more than 100 attacks");
                break;
            }
            if (attack < 1 || attack > battle::kOpponentAttacks) {
                r.Problem("SEQ: no attack " + r.text(i));
                continue;
            }
            o.sequence.push_back(attack);
        }
    } else {
        r.Problem("unknown key " + key);
    }
}

std::string TrimEnd(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

}  // namespace

BattleDefinition ReadBattleTable(const std::vector<std::string>& lines, std::string_view opponent) {
    BattleDefinition def;
    // An empty opponent name never matches a section, so such a parse always ends with the "no
    // section" fatal message.
    const std::string wanted = SjisUpper(opponent);
    Section section = Section::kNone;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = SjisUpper(lines[i]);
        // The line is already upper-cased, so a "#rule" line in any case is skipped too.
        if (line.empty() || line.starts_with("#RULE")) continue;
        if (line[0] == ':') {
            const std::string name = TrimEnd(line.substr(1));
            if (name == battle::kCommonSection) {
                section = Section::kCommon;
                def.hasCommon = true;
            } else if (!wanted.empty() && name == wanted) {
                section = Section::kOpponent;
                def.hasOpponent = true;
            } else {
                section = Section::kOther;
            }
            continue;
        }
        const std::vector<std::string> fields = SplitFields(line);
        if (fields.empty()) continue;
        // A fresh Reader per line ties any problem reported to this line's number.
        Reader r(def, i, fields);
        const std::string key = TrimEnd(fields[0]);
        switch (section) {
            case Section::kNone:
                r.Problem("a key before the first section: " + key);
                break;
            case Section::kCommon:
                ReadCommon(r, key, def.common);
                break;
            case Section::kOpponent:
                ReadOpponent(r, key, def.opponent);
                break;
            case Section::kOther:
                break;
        }
    }
    // Only the first failing check sets fatal; the order is common section, opponent section,
    // player HP, opponent HP, CHG_MAX.
    if (!def.hasCommon)
        def.fatal = "no section :ORVANE";
    else if (!def.hasOpponent)
        def.fatal = "no section :" + wanted;
    else if (def.common.hp <= 0)
        def.fatal = "the player's HP is not above 0";
    else if (def.opponent.hp <= 0)
        def.fatal = "the HP of " + wanted + " is not above 0";
    else if (def.common.chargeMax <= 0)
        def.fatal = "CHG_MAX is not above 0";
    // Without an ATK_DAMAGE_R key the opponent's damage pictures are copied from the common
    // ATK_DAMAGE list.
    if (!def.opponent.hasOpponentDamagePictures)
        def.opponent.opponentDamagePictures = def.common.damagePictures;
    return def;
}

// Attack numbers are 1-based: attack 1 reads list[0], and anything outside 1..kPlayerAttacks gives
// 0.
int BattleValue(const std::array<int, battle::kPlayerAttacks>& list, int attack) {
    return attack >= 1 && attack <= battle::kPlayerAttacks ? list[static_cast<size_t>(attack - 1)]
                                                           : 0;
}

const std::string& BattleName(const std::array<std::string, battle::kPlayerAttacks>& list,
                              int attack) {
    // The static empty string lets an out-of-range attack return a reference that stays valid.
    static const std::string kNone;
    return attack >= 1 && attack <= battle::kPlayerAttacks ? list[static_cast<size_t>(attack - 1)]
                                                           : kNone;
}

}  // namespace velt
