// The save folder's files: the global data file "save00.sav" (read-text and seen-graphics flags,
// the persistent banks) and the slot files "saveNN.sav" (header strings, thumbnail, banks), as
// exact byte formats; and the ten-slot rotation of quick and automatic saves.
//
// Every file is written to a temporary name in the save folder and renamed into place, so a crash
// or a full disk never leaves a half-written save. A slot file is validated completely before
// anything is handed back: one of the wrong length or with unreadable header strings is refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/state_words.h"
#include "script/variables.h"

namespace velt {

inline constexpr std::string_view kGlobalFileName = "save00.sav";
inline constexpr int kMaxSlot = 200;

// Global file layout.
inline constexpr size_t kGlobalFileSize = 78629;
inline constexpr size_t kGlobalReadOffset = 4;
inline constexpr size_t kGlobalSeenOffset = 65540;  // 2048 bytes, then 512 more at 67588
inline constexpr size_t kGlobalEOffset = 68100;
inline constexpr size_t kGlobalGOffset = 68225;
inline constexpr size_t kGlobalChecksumOffset = 68625;  // checksum of every byte before it
inline constexpr size_t kGlobalBOffset = 68629;         // B20000-B29999

// Slot file layout: header block, thumbnail (4 bytes a pixel, B G R A), banks.
inline constexpr size_t kSlotHeaderSize = 32768;
inline constexpr size_t kSlotBanksSize = 67250;
inline constexpr size_t kSlotBankV = 0;
inline constexpr size_t kSlotBankB = 20000;
inline constexpr size_t kSlotBankF = 50000;
inline constexpr size_t kSlotBankD = 51250;
inline constexpr size_t kSlotBankR = 55250;
inline constexpr size_t kSlotBankL = 59250;  // L (2000 bytes), then S0-S499 again (2000 bytes)
inline constexpr size_t kSlotBankS = 63250;
// G values that take their defaults from the installation settings on a first run.
inline constexpr std::array<size_t, 13> kConfigDefaultG = {
    gword::kWindowBlue,         gword::kWindowGreen,         gword::kWindowRed,
    gword::kMarkReadText,       gword::kKeepSkipAfterChoice, gword::kBacklogList,
    gword::kSoundWhileInactive, gword::kTextSpeed,           gword::kKeepVoiceAcrossClicks,
    gword::kSkipSetting,        gword::kRightClick,          gword::kWindowOpacity,
    gword::kAutoSpeed};

// Largest thumbnail width or height accepted; larger settings are refused.
inline constexpr int kMaxThumbnailSide = 4096;

inline constexpr size_t SlotFileSize(int width, int height) {
    return kSlotHeaderSize + 4 * static_cast<size_t>(width) * static_cast<size_t>(height) +
           kSlotBanksSize;
}

// "save%02d.sav" inside the save folder; slots above 99 get three digits.
std::filesystem::path SlotPath(const std::filesystem::path& folder, int slot);

// ---- Global file ----

// The 78629 bytes to write. `existing` is the file on disk (empty when there is none); its
// reserved first four bytes are kept, and with `merge` its flag blocks and bank E are OR-ed with
// the store's (only when its checksum holds: damaged flags are not carried forward).
std::vector<uint8_t> BuildGlobalFile(const VariableStore& store, std::span<const uint8_t> existing,
                                     bool merge);

// Reads the existing global file, builds the new one and writes it atomically.
bool WriteGlobalData(const std::filesystem::path& folder, const VariableStore& store, bool merge,
                     std::string* error = nullptr);

enum class GlobalLoad { kLoaded, kDamaged, kMissing };

// Start-up reading. A sound file's flags and bank E are OR-ed into the store, G and
// B20000-B29999 copied. A damaged one (bad checksum or short) clears the flags, E, G and
// B20000-B29999. A missing one clears the same except B20000-B29999 and gives the configuration
// values of kConfigDefaultG their values from `g_defaults` (every other G is 0).
GlobalLoad ApplyGlobalFile(VariableStore& store, const std::optional<std::vector<uint8_t>>& file,
                           const std::array<int32_t, kBankGSize>& g_defaults);
GlobalLoad ReadGlobalData(const std::filesystem::path& folder, VariableStore& store,
                          const std::array<int32_t, kBankGSize>& g_defaults);

// ---- Slot files ----

struct BacklogRecord {
    std::string characters;      // the characters-shown field
    std::string background;      // the background field
    std::string speaker_voices;  // speaker and voices
    std::string text;
    bool operator==(const BacklogRecord&) const = default;
};

// The header block's strings, in the order they are stored.
struct SaveHeader {
    std::string description;  // "Y/MM/DD hh:mm:ss\n<title>", see FormatDescription
    std::string script;       // script of script slot 0, upper case
    std::array<std::string, 10> call_scripts;
    std::string background, overlay, mask;
    std::array<std::string, 40> characters;
    std::string name_plate, last_voice, thumbnail_name;
    std::vector<std::string> message_lines;
    std::array<std::string, 6> names;  // name-table entries 4-9 (9 is the save title)
    std::array<std::string, 8> loop_sounds;
    std::array<std::string, 32> objects;
    std::string face, font, speaker, voices, anim_background, background_voice;
    std::array<std::string, 5> symbol_first, symbol_second;
    std::vector<BacklogRecord> backlog;  // newest first
    bool operator==(const SaveHeader&) const = default;
};

// A freely placed sprite (CHAR) in a character slot of the header: its name followed by
// ",x,y,opacity,zoom,offset x,offset y", so that the load can place it again. The group's sprites
// are stored as plain names, which are not free sprites.
struct SavedFreeSprite {
    std::string name;
    int x = 0, y = 0;
    int opacity = 255, zoom = 0;
    int offsetX = 0, offsetY = 0;
    bool operator==(const SavedFreeSprite&) const = default;
};
std::string FormatFreeSprite(const SavedFreeSprite& sprite);
// Nothing unless the text is a name followed by exactly six decimal 32-bit integers.
std::optional<SavedFreeSprite> ParseFreeSprite(std::string_view text);

struct SaveFile {
    SaveHeader header;
    int width = 0, height = 0;
    std::vector<uint8_t> thumbnail;  // width * height * 4 bytes, B G R A
    VariableBanks banks;             // E and G are not part of a slot file and stay zero
};

struct SaveTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// The description line; an empty title or one of "0" is written as "(null)".
std::string FormatDescription(const SaveTime& time, std::string_view title);

// The whole slot file; nullopt (with a reason) when the thumbnail does not match the size or the
// header strings before the backlog do not fit the block. Backlog entries are stored newest
// first while they end by offset 32767; the first that does not is cut off by the block.
std::optional<std::vector<uint8_t>> EncodeSaveFile(const SaveFile& save,
                                                   std::string* error = nullptr);
// Validates and decodes a slot file for a W x H thumbnail; nothing is returned unless it all reads.
std::optional<SaveFile> DecodeSaveFile(std::span<const uint8_t> bytes, int width, int height,
                                       std::string* error = nullptr);

bool WriteSaveFile(const std::filesystem::path& folder, int slot, const SaveFile& save,
                   std::string* error = nullptr);
enum class SlotRead { kLoaded, kMissing, kRefused };
SlotRead ReadSaveFile(const std::filesystem::path& folder, int slot, int width, int height,
                      SaveFile& out, std::string* error = nullptr);

// Copies a loaded slot's banks into the store, keeping B20000-B29999, S6, E and G as they were.
void ApplySlotBanks(const SaveFile& save, VariableStore& store);

// Nearest-neighbour scaling with `fraction_bits` of fixed point (8 for pictures, 4 for the screen
// capture): step = source size << bits / target size, source = (x * step) >> bits. BGRA in and
// out; a source smaller than its stated size gives black, a target size out of range nothing.
std::vector<uint8_t> ScaleThumbnail(std::span<const uint8_t> source, int source_width,
                                    int source_height, int width, int height, int fraction_bits);

// ---- Slot numbering and rotation ----

// Slots per page from the installation settings (2 columns and 5 rows when a setting is 0).
int SlotsPerPage(int columns, int rows);
// First slot of a 1-based quick or automatic page; 0 for page 0 (none).
int RotationBase(int page, int slots_per_page);

using RenameFile =
    std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)>;
// Makes room for a new save at `base`: the first missing slot of base..base+9 is the gap (base+9,
// whose file is then replaced, when all ten exist) and every slot below it moves up by one. A
// failed rename stops the shift and returns false with every save still on disk; the caller must
// then not write `base`, which still holds a save.
bool RotateSlots(const std::filesystem::path& folder, int base, std::string* error = nullptr,
                 const RenameFile& rename = {});
// A quick or automatic save into `base` of its rotation page. The new file is written whole under
// a temporary name before any save moves up to make room (RotateSlots), and then renamed into
// `base`: a full disk or a crash while it is written leaves every older save where it was.
bool WriteRotatedSaveFile(const std::filesystem::path& folder, int base, const SaveFile& save,
                          std::string* error = nullptr, const RenameFile& rename = {});

// ---- The save/load screen's slot list and file operations ----

// How much of a slot file the slot list reads: the backlog count and the description line.
inline constexpr size_t kSlotHeadSize = 256;

// What the slot list shows of one slot.
enum class SlotState { kEmpty, kSaved, kDamaged };
struct SlotSummary {
    SlotState state = SlotState::kEmpty;
    std::string description;  // the description line of a saved slot
};
// Reads the head of a slot file for a W x H thumbnail. A file that cannot be read, or whose length
// is not that of a slot file, is damaged: it is listed, but nothing of it is shown.
SlotSummary ReadSlotSummary(const std::filesystem::path& folder, int slot, int width, int height);
// The slot file's thumbnail with every alpha byte set to 255; nothing when the file cannot give
// all of it.
std::optional<std::vector<uint8_t>> ReadSlotThumbnail(const std::filesystem::path& folder, int slot,
                                                      int width, int height);

// The single file steps the operations below are made of. An empty step is the real one; tests
// replace them to make any step fail.
struct SlotFileSteps {
    // Copies `from` to `to`, replacing `to`.
    std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)> copy;
    // Renames `from` to `to`, replacing `to`, in one step.
    RenameFile rename;
    std::function<bool(const std::filesystem::path&)> remove;
};

// Copies slot `from` onto slot `to` (a save already there is replaced): the copy is written under a
// temporary name in the save folder and renamed onto the target, so the target keeps its save
// until the copy is whole.
bool CopySlot(const std::filesystem::path& folder, int from, int to, std::string* error = nullptr,
              const SlotFileSteps& steps = {});
// Moves slot `from` to slot `to`; when `to` holds a save the two saves change places through a
// temporary file in the save folder. A failed step is undone, so both saves stay where they were;
// should the undoing fail too, the error names the file that keeps the save.
bool MoveSlot(const std::filesystem::path& folder, int from, int to, std::string* error = nullptr,
              const SlotFileSteps& steps = {});
// Deletes the file of one slot 1-200 (never anything else).
bool DeleteSlot(const std::filesystem::path& folder, int slot, std::string* error = nullptr,
                const SlotFileSteps& steps = {});

// The save folder as a start finds it after a crash or a kill cut writes off. The temporary file of
// a slot's or the global file's write, or of a slot copy, is removed: the file it was to replace
// is whole. A quick or automatic save written whole but not yet moved into its slot
// ("saveNN.sav.new") takes the slot when the older saves had already moved up and left it empty,
// and is removed otherwise. A save parked by an interrupted swap ("save_swap*.tmp") is left where
// it is: it can be the only copy of that save. Answers how many files were removed or moved.
int CleanUpInterruptedWrites(const std::filesystem::path& folder);

// True when any of slots 1-200 exists.
bool AnySlotExists(const std::filesystem::path& folder);
// S24 = 1 when no slot exists yet, else 0.
void UpdateNoSaveFlag(const std::filesystem::path& folder, VariableStore& store);

}  // namespace velt
