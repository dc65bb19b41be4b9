// Sprite and background set tables. The makers write them as two definition files, "_sprset" and
// "_bgset": plain lines are copied into the set table, and generator blocks expand every
// combination of a character's body, faces and parts into named sets. The sprite run also keeps
// the list of character prefixes with their variant words (the body names), which the sprite
// layer uses for name variants.
//
// A generator block that closes before any PREFIX line has no prefix: its sets are named after
// their parts alone and no variant words are recorded.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace velt {

// The most lines a set table takes from generator blocks; a block that would pass it is left out.
inline constexpr size_t kMaxSetTableLines = size_t{1} << 18;

enum class DefinitionMode { kSprites = 0, kBackgrounds = 1 };

struct CharacterPrefix {
    std::string name;                   // upper case
    std::string filePrefix;             // put before every file name of its blocks
    std::vector<std::string> variants;  // body names of its blocks, in order
};

class DefinitionTables {
  public:
    // Turns the lines of a definition file into the set table of `mode`, replacing it. The sprite
    // run starts the prefix list afresh; the background run extends it.
    void ExpandDefinitions(const std::vector<std::string>& lines, DefinitionMode mode);
    // Walks the mode's set table up to "#END" and keeps every "#" line other than the mode's rule
    // headers as a set name.
    void CollectSetNames(DefinitionMode mode);

    const std::vector<std::string>& setTable(DefinitionMode mode) const {
        return tables_[static_cast<size_t>(mode)];
    }
    const std::vector<std::string>& setNames(DefinitionMode mode) const {
        return names_[static_cast<size_t>(mode)];
    }
    const std::vector<CharacterPrefix>& prefixes() const { return prefixes_; }

  private:
    std::array<std::vector<std::string>, 2> tables_;
    std::array<std::vector<std::string>, 2> names_;
    std::vector<CharacterPrefix> prefixes_;
};

}  // namespace velt
