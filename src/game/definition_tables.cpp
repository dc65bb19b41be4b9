/*
 * Turns the upper-cased lines of a set definition file into a flat set table, then lists that
 * table's set names. ExpandDefinitions walks the lines once. Plain lines outside braces are copied
 * as they are. Piece lines between "{" and "}" are gathered into BlockLists, and each "}" passes
 * the block to ExpandBlock with the newest CharacterPrefix. ExpandBlock appends a "#name" line and
 * its file lines for every combination. CollectSetNames reads the table ExpandDefinitions last
 * stored for the same mode, so it must run after it.
 */
#include "game/definition_tables.h"

#include <algorithm>
#include <string_view>

#include "base/fields.h"
#include "base/log.h"
#include "base/sjis.h"

namespace velt {
namespace {

// One BODY, FACE, PARTS or PARTS2 line of a generator block.
struct Piece {
    std::string name;
    std::string file;
    int x = 0, y = 0;
};

// The pieces gathered since the last "{". ExpandDefinitions clears this only at the next "{", not
// after a "}".
struct BlockLists {
    std::vector<Piece> bodies, faces, parts, parts2;
};

Piece ReadPiece(std::string_view line) {
    return Piece{Field(line, 1), Field(line, 2), IntField(line, 3), IntField(line, 4)};
}

// A file value: the file prefix, the file and, when the piece is offset, ",x,y".
std::string FileValue(const std::string& filePrefix, const Piece& p) {
    std::string v = filePrefix + p.file;
    // An offset piece carries its position after the file, e.g. prefix "CHR_", file "F.BMP", x 10,
    // y 0 gives "CHR_F.BMP,10,0"; a piece at 0,0 gets the file alone.
    if (p.x != 0 || p.y != 0) v += "," + std::to_string(p.x) + "," + std::to_string(p.y);
    return v;
}

// The lines a block expands into, at most: every combination takes up to four lines. Saturates
// instead of overflowing.
size_t BlockLines(const BlockLists& b) {
    // Starts at 4 lines per combination and multiplies by the body count and by each other list's
    // count, an empty list counting as 1; no bodies gives 0. Example: 2 bodies, 3 faces, no parts
    // gives 4*2*3*1*1 = 24.
    size_t lines = 4;
    for (size_t n : {b.bodies.size(), std::max<size_t>(b.faces.size(), 1),
                     std::max<size_t>(b.parts.size(), 1), std::max<size_t>(b.parts2.size(), 1)}) {
        // Comparing against the limit divided by n before multiplying keeps lines * n within
        // kMaxSetTableLines. Returning one past the limit makes the caller's fit test fail.
        if (n != 0 && lines > kMaxSetTableLines / n) return kMaxSetTableLines + 1;
        lines *= n;
    }
    return lines;
}

void ExpandBlock(const BlockLists& b, CharacterPrefix* prefix, const std::string& filePrefix,
                 std::vector<std::string>& out) {
    const std::string prefixName = prefix ? prefix->name : std::string();
    // Variant words are recorded for every body, even when the block is then left out for size.
    for (const Piece& body : b.bodies) {
        if (prefix) prefix->variants.push_back(body.name);
    }
    // Combinations multiply: a short damaged file could ask for billions of sets. A block that
    // does not fit in what is left of the table is left out whole.
    if (BlockLines(b) > kMaxSetTableLines - std::min(out.size(), kMaxSetTableLines)) {
        LogWarning("a set definition block expands into too many sets; it is left out");
        return;
    }
    for (const Piece& body : b.bodies) {
        // A set name joins prefix, body and each chosen piece name, e.g. prefix AKI, body A, face
        // SMILE gives "#AKIASMILE". The body's file line follows every name.
        const std::string entry = "#" + prefixName + body.name;
        const std::string bodyValue = FileValue(filePrefix, body);
        // A part with no file still adds its name to the set but writes no file line, so sets in
        // one block can differ in length.
        auto emitPart = [&](const Piece& p, std::vector<std::string>& lines) {
            if (!p.file.empty()) lines.push_back(FileValue(filePrefix, p));
        };
        if (!b.faces.empty()) {
            for (const Piece& face : b.faces) {
                if (b.parts.empty()) {
                    out.insert(out.end(),
                               {entry + face.name, bodyValue, FileValue(filePrefix, face)});
                    continue;
                }
                for (const Piece& part : b.parts) {
                    if (b.parts2.empty()) {
                        out.insert(out.end(), {entry + face.name + part.name, bodyValue,
                                               FileValue(filePrefix, face)});
                        emitPart(part, out);
                        continue;
                    }
                    for (const Piece& second : b.parts2) {
                        out.insert(out.end(), {entry + face.name + part.name + second.name,
                                               bodyValue, FileValue(filePrefix, face)});
                        emitPart(part, out);
                        emitPart(second, out);
                    }
                }
            }
        } else {
            // With no faces, each part pairs directly with the body and PARTS2 lines are ignored.
            // A block with neither faces nor parts emits nothing for its bodies.
            for (const Piece& part : b.parts)
                out.insert(out.end(), {entry + part.name, bodyValue, FileValue(filePrefix, part)});
        }
    }
}

bool Contains(std::string_view text, std::string_view what) {
    return text.find(what) != std::string_view::npos;
}

}  // namespace

void DefinitionTables::ExpandDefinitions(const std::vector<std::string>& lines,
                                         DefinitionMode mode) {
    // Only the sprite run clears the prefixes, so a background file's blocks use the last sprite
    // PREFIX until that file declares its own.
    if (mode == DefinitionMode::kSprites) prefixes_.clear();
    std::vector<std::string> out;
    BlockLists block;
    bool inBlock = false;
    bool skipping = false;

    for (const std::string& raw : lines) {
        const std::string line = SjisUpper(raw);
        if (line.empty()) continue;
        // Because PASS_END is tested before PASS_START, the skip flag follows the latest marker,
        // and the PASS_START line itself is never copied.
        if (line == "PASS_END") skipping = false;
        if (line == "PASS_START") skipping = true;
        if (skipping) continue;
        // A "//" anywhere in the line drops the whole line, not just the text after it.
        if (Contains(line, "//") || line[0] == ';') continue;
        if (line[0] == '{') {
            block = BlockLists{};
            inBlock = true;
        } else if (line[0] == '}') {
            // The block takes the newest PREFIX seen so far, including one left over from an
            // earlier sprite run.
            CharacterPrefix* prefix = prefixes_.empty() ? nullptr : &prefixes_.back();
            ExpandBlock(block, prefix, prefix ? prefix->filePrefix : std::string(), out);
            inBlock = false;
        } else if (Contains(line, "PREFIX:")) {
            prefixes_.push_back(CharacterPrefix{Field(line, 1), Field(line, 2), {}});
        } else if (Contains(line, "BODY:")) {
            block.bodies.push_back(ReadPiece(line));
        } else if (Contains(line, "FACE:")) {
            block.faces.push_back(ReadPiece(line));
        } else if (Contains(line, "PARTS:")) {
            block.parts.push_back(ReadPiece(line));
        } else if (Contains(line, "PARTS2:")) {
            block.parts2.push_back(ReadPiece(line));
        } else if (!inBlock) {
            out.push_back(line);
        }
    }
    // The mode's table is replaced whole; its name list stays as it was until CollectSetNames
    // runs.
    tables_[static_cast<size_t>(mode)] = std::move(out);
}

void DefinitionTables::CollectSetNames(DefinitionMode mode) {
    const bool sprites = mode == DefinitionMode::kSprites;
    const std::string_view rule = sprites ? "#RULE_SPR" : "#RULE_BG";
    const std::string_view rule2 = sprites ? "#RULE_SPR2" : "#RULE_BG2";
    std::vector<std::string>& names = names_[static_cast<size_t>(mode)];
    names.clear();
    for (const std::string& line : tables_[static_cast<size_t>(mode)]) {
        if (line == "#END") break;
        // Lines that do not start with "#", such as file lines, are not set names.
        if (line.empty() || line[0] != '#' || line == rule || line == rule2) continue;
        names.push_back(line);
    }
}

}  // namespace velt
