/*
 * Looks up named sets in the upper-cased set tables, parses their picture lines, reads
 * solid-colour names and puts a character's chosen variant word into a graphics name. Names are
 * upper-cased with UpperName before any comparison. SubstituteVariant reads one variant number per
 * character prefix from the S words starting at kNameVariants.
 */
#include "scene/scene_names.h"

#include <algorithm>

#include "base/fields.h"
#include "base/sjis.h"
#include "script/state_words.h"
#include "script/variables.h"

namespace velt {

std::string UpperName(std::string_view name) {
    return SjisUpper(name);
}

std::optional<std::vector<std::string>> FindSet(std::span<const std::string> table,
                                                std::string_view setName, int maxLines) {
    // The header must equal the whole table line, and only the first matching header is used.
    const std::string header = "#" + UpperName(setName);
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] != header) continue;
        std::vector<std::string> lines;
        // Blank lines are skipped without counting towards maxLines, so a maxLines of 0 or less
        // gives an empty set rather than nullopt.
        for (size_t j = i + 1; j < table.size() && static_cast<int>(lines.size()) < maxLines; ++j) {
            const std::string& line = table[j];
            if (!line.empty() && line[0] == '#') break;
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            lines.push_back(line);
        }
        return lines;
    }
    return std::nullopt;
}

SetLine ParseSetLine(std::string_view line) {
    // Offsets stay within what picture positions can use.
    constexpr int kLimit = 1 << 24;
    // kLimit is 16777216, so a field of 99999999 becomes 16777216.
    return {Field(line, 0), std::clamp(IntField(line, 1), -kLimit, kLimit),
            std::clamp(IntField(line, 2), -kLimit, kLimit)};
}

std::optional<uint32_t> SolidColour(std::string_view name, bool useAlphaDigit) {
    if ((name.size() != 4 && name.size() != 5) || name[0] != 'S') return std::nullopt;
    auto channel = [&](size_t i) -> uint32_t {
        const char c = name[i];
        // Each character gives a channel's high nibble: "SF80" gives red 240, green 128, blue 0
        // and the result 0xFFF08000; a lowercase letter counts as 255.
        if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0') * 16;
        if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10) * 16;
        return 255;
    };
    const uint32_t alpha = (useAlphaDigit && name.size() == 5) ? channel(4) : 255;
    return alpha << 24 | channel(1) << 16 | channel(2) << 8 | channel(3);
}

std::string SubstituteVariant(std::string_view name, const SetTables& tables,
                              const VariableStore& vars) {
    std::string upper = UpperName(name);
    if (upper.empty()) return upper;
    // Only the first 100 prefixes are tried. The first prefix that appears in the name with a
    // non-zero variant decides the result, even when no word is replaced.
    const size_t tried = std::min<size_t>(tables.Prefixes().size(), 100);
    for (size_t i = 0; i < tried; ++i) {
        const CharacterPrefix& prefix = tables.Prefixes()[i];
        const int variant = vars.S(sword::kNameVariants + i);
        if (prefix.name.empty() || variant == 0 || upper.find(prefix.name) == std::string::npos)
            continue;
        // A variant number beyond the prefix's words has nothing to put in.
        if (variant < 1 || static_cast<size_t>(variant) > prefix.variants.size()) return upper;
        const std::string& replacement = prefix.variants[static_cast<size_t>(variant) - 1];
        // Only the first prefix word found in the name is replaced, at its first occurrence: with
        // words {"A", "B"} and variant 2, a name holding "A" gets "B" there.
        for (const std::string& word : prefix.variants) {
            if (word.empty()) continue;
            const size_t at = upper.find(word);
            if (at == std::string::npos) continue;
            upper.replace(at, word.size(), replacement);
            return upper;
        }
        return upper;
    }
    return upper;
}

}  // namespace velt
