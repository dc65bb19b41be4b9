// The manga-symbol definition language and its byte program. A definition file holds blocks, each
// starting at a line ":" + the symbol's name (upper case) and ending before the next line that
// begins with ":". A block's lines name the pictures ("GRA:", "GRA_C:", "GRA_S:"), the type words
// ("TYPE:"), the sound list ("SE:"), the value tables ("TABLE"), the follow-up symbol ("CHAIN:"),
// the secondary-picture commands ("#") and, on every other line, commands separated by commas.
//
// Compiling never fails as a whole: a line it cannot read is reported with its line number and
// compiles to the end command (an unknown command) or to the command with the value 0 (a bad
// argument); what would pass the fixed limits is left out and reported.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

// Byte codes. A command with three codes takes base + 0 for a set value, base + 1 for an amount
// added and base + 2 for a value read from a table or register (one operand byte: t, or 10 + r).
namespace symbol_op {
constexpr uint8_t kEnd = 0;
constexpr uint8_t kPicture = 1;  // 1-byte operand
constexpr uint8_t kX = 4;        // 2-byte operand
constexpr uint8_t kY = 7;        // 2-byte operand
constexpr uint8_t kOpacity = 10;
constexpr uint8_t kRotation = 13;
constexpr uint8_t kWait = 16;
constexpr uint8_t kFrameTime = 17;
constexpr uint8_t kLoopStart = 18;  // 2-byte count
constexpr uint8_t kLoopEnd = 19;
constexpr uint8_t kLoop2Start = 20;
constexpr uint8_t kLoop2End = 21;
constexpr uint8_t kZoom = 22;  // 2-byte operand
constexpr uint8_t kHalt = 25;
constexpr uint8_t kYield = 26;
constexpr uint8_t kLayer = 27;
constexpr uint8_t kTremble = 28;
constexpr uint8_t kSound = 29;
constexpr uint8_t kRegister = 30;   // register byte, then a 2-byte value (1 byte for base + 2)
constexpr uint8_t kSecondary = 33;  // picture byte, then six 2-byte values
constexpr uint8_t kTurnY = 34;
constexpr uint8_t kTurnX = 37;
constexpr uint8_t kDistance = 40;  // 2-byte operand
}  // namespace symbol_op

constexpr int kSymbolProgramMax = 1000;
constexpr int kSymbolPicturesMax = 255;
constexpr int kSymbolSoundsMax = 10;
constexpr int kSymbolTables = 10;
constexpr int kSymbolTableMax = 200;
constexpr int kSymbolRegisters = 10;
constexpr int kSymbolSecondaries = 10;
// Secondary-picture values: left unchanged, from table t (+ t), from register r (+ r).
constexpr int kSecondaryUnchanged = 32000;
constexpr int kSecondaryFromTable = 31000;
constexpr int kSecondaryFromRegister = 31010;

// One picture line entry: a picture by name, or a sheet cut into columns × rows cells.
struct SymbolPictureLoad {
    std::string name;
    int columns = 0, rows = 0;  // 0: the whole picture
    bool operator==(const SymbolPictureLoad&) const = default;
};

struct SymbolTable {
    std::vector<int> values;
    int loopPosition = 0;  // where the cursor goes back to at the end
    bool operator==(const SymbolTable&) const = default;
};

struct SymbolTypeWords {
    bool given = false;  // a TYPE line was read
    bool abs = false, abs2 = false, face = false, top = false, back = false;
    bool devote = false, click = false, cont = false, offMem = false;
};

struct SymbolCompileError {
    int line = 0;  // 1-based line of the definition file
    std::string message;
};

struct CompiledSymbol {
    std::vector<uint8_t> program;  // always ends with the end command
    SymbolTypeWords type;
    // A picture line followed a TYPE line without CONT: the slot is reset before the pictures.
    bool resetBeforePictures = false;
    bool picturesGiven = false;
    std::vector<SymbolPictureLoad> pictures;  // in picture-number order (GRA_S: one entry)
    bool soundsGiven = false;
    std::vector<std::string> sounds;
    std::array<std::optional<SymbolTable>, kSymbolTables> tables;
    std::string chain;
    std::vector<SymbolCompileError> errors;
};

// The lines of the block ":" + name (without its name line), and the 0-based index of its first
// line. With `preferSkipVariant` the block ":$" + name is taken when it exists. Names are compared
// upper-cased.
struct SymbolBlock {
    std::span<const std::string> lines;
    size_t firstLine = 0;
};
std::optional<SymbolBlock> FindSymbolBlock(std::span<const std::string> lines,
                                           std::string_view name, bool preferSkipVariant);

// Compiles one block. `firstLine` is the 0-based index of its first line in the definition file
// (for the line numbers of the errors).
CompiledSymbol CompileSymbol(std::span<const std::string> lines, size_t firstLine = 0);

// The error line of a definition line, as the script error reporter shows it: the Shift_JIS
// words for "symbol error", the line, then the file and the line number.
std::string SymbolErrorText(std::string_view file, const SymbolCompileError& error);

}  // namespace velt
