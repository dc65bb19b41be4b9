// Graphics names and the set tables of the scene: solid-colour names, set lookups in the sprite
// and background set tables, and the character-variant substitution that lets scripts pick a
// costume or expression through the variant words S700-S799.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/definition_tables.h"

namespace velt {

class VariableStore;

// The expanded definition tables the scene reads sets from (upper-cased lines): the engine's
// DefinitionTables when `definitions` is set (they are filled late in start-up, so they are read
// at each use), otherwise the lines given here.
struct SetTables {
    std::vector<std::string> sprites;      // "_sprset"
    std::vector<std::string> backgrounds;  // "_bgset"
    std::vector<CharacterPrefix> prefixes;
    const DefinitionTables* definitions = nullptr;

    const std::vector<std::string>& SpriteLines() const {
        return definitions ? definitions->setTable(DefinitionMode::kSprites) : sprites;
    }
    const std::vector<std::string>& BackgroundLines() const {
        return definitions ? definitions->setTable(DefinitionMode::kBackgrounds) : backgrounds;
    }
    const std::vector<CharacterPrefix>& Prefixes() const {
        return definitions ? definitions->prefixes() : prefixes;
    }
};

// One picture line of a set: image name and offset.
struct SetLine {
    std::string name;
    int x = 0;
    int y = 0;
};

// The lines of set `setName` (without the leading "#"), at most `maxLines` of them, empty lines
// skipped; nullopt when the table has no such set.
std::optional<std::vector<std::string>> FindSet(std::span<const std::string> table,
                                                std::string_view setName, int maxLines);

// "NAME,X,Y" (or with ":" separators); missing numbers are 0.
SetLine ParseSetLine(std::string_view line);

// A solid-colour name: "S" and three or four characters. Each hex digit d gives d * 16, any other
// character 255; red, green, blue, then alpha when `useAlphaDigit` and there are four. Returns
// 0xAARRGGBB, or nullopt when the name has another shape.
std::optional<uint32_t> SolidColour(std::string_view name, bool useAlphaDigit);

// The upper-cased name with the chosen character variant put in (see the file comment).
std::string SubstituteVariant(std::string_view name, const SetTables& tables,
                              const VariableStore& vars);

// Upper case of Shift_JIS text (second bytes of double-byte characters untouched).
std::string UpperName(std::string_view name);

}  // namespace velt
