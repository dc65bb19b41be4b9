// Manga symbols: short animated effects (sweat drops, anger marks, sparkles) on the five group
// sprite slots. Each slot runs the byte program of one compiled symbol (scene/symbol_compiler.h)
// frame by frame, moving, rotating, zooming, fading and turning a main picture and up to ten
// secondary pictures around an anchor on its sprite.
//
// A slot runs at most ten instructions per frame; the instructions that show something (P, W),
// the ends of endless loops, H and ~ end its frame early. So a program that loops without ever
// waiting costs ten instructions a frame and never holds the frame.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media_layer.h"
#include "scene/symbol_compiler.h"

namespace velt {

// Where a group sprite stands: its top-left, its body width, and its first part (the face) when it
// has one.
struct SymbolSpriteGeometry {
    int x = 0, y = 0, bodyWidth = 0;
    bool hasPart = false;
    int partX = 0, partY = 0, partWidth = 0, partHeight = 0;  // part offset from the sprite
};

struct MangaSymbolLinks {
    // The definition lines ("_object", else "_manpu") and the name of the file they came from.
    std::function<bool(std::vector<std::string>& lines, std::string& file)> loadDefinitions;
    // A picture by upper-case name as a new pixel buffer the symbols own; -1 when missing.
    std::function<PixelBufferHandle(std::string_view upperName)> loadPicture;
    std::function<void(std::string_view message)> report;
    std::function<void(const std::string& name)> playSound;
    // Starts (true) or stops the background tremble.
    std::function<void(bool on)> tremble;
    std::function<std::optional<SymbolSpriteGeometry>(int slot)> sprite;
    // Fast-forward or the effect-skip setting is on: ":$" blocks are preferred.
    std::function<bool()> skipEffects;
};

// The symbol-wait word: what a running symbol asks of the text and the script.
namespace symbol_wait {
constexpr int kNone = 0;
constexpr int kDevote = 1;  // the text and the script wait until the symbol ends
constexpr int kClick = 2;   // the same, and a click runs the symbol to its end
}  // namespace symbol_wait

class MangaSymbols {
  public:
    static constexpr int kSlots = 5;
    static constexpr int kInstructionsPerFrame = 10;
    static constexpr int kRunToEndRounds = 1000;

    enum class SlotState { kIdle = 0, kRunning = 1, kHalted = 2 };

    // What a slot shows, for drawing, saving and tests.
    struct Secondary {
        int picture = 0, x = 0, y = 0, opacity = 255, zoom = 1000, rotation = 0;
    };
    struct SlotView {
        SlotState state = SlotState::kIdle;
        int picture = 0, x = 0, y = 0, opacity = 255, zoom = 1000, rotation = 0;
        int turnY = 0, turnX = 0, distance = 1000;
        int anchorX = 0, anchorY = 0, layer = 1, wait = 0, pictureCount = 0;
        std::array<Secondary, kSymbolSecondaries> secondaries{};
        std::array<int, kSymbolRegisters> registers{};
    };

    MangaSymbols(MediaLayer& media, MangaSymbolLinks links);
    ~MangaSymbols();
    MangaSymbols(const MangaSymbols&) = delete;
    MangaSymbols& operator=(const MangaSymbols&) = delete;

    MangaSymbolLinks& links() { return links_; }

    // Starts a symbol on a slot (0-4). The empty name ends the slot's symbol; the name of the
    // symbol that runs on the slot changes nothing. With runToEnd, a symbol that makes the text
    // wait is run through at once (restoring a save).
    void Start(std::string_view name, int slot, bool runToEnd);
    // Once a frame, repeated 1 + framesLate times.
    void Run(int framesLate);
    // The slots of one layer (0 behind the sprites, 1 in front), at the screen offset x0, y0.
    void Draw(int layer, int x0, int y0);
    // Ends a slot's symbol (its chain then starts), or with -1 every slot's, forgetting names.
    void End(int slot);
    // Remakes the images of the pictures after every image was deleted.
    void MakeImages();
    // A click while the symbol-wait word is kClick: runs the symbols until it is cleared.
    void Skip();

    int waitWord() const { return waitWord_; }
    // No slot runs or counts down its wait: a frame would change nothing.
    bool Still() const;
    // The name of the running symbol, and the name recorded for saving (not changed by CONT).
    const std::string& runningName(int slot) const;
    const std::string& savedName(int slot) const;
    SlotView view(int slot) const;

  private:
    struct Picture {
        std::string name;
        PixelBufferHandle pixels = -1;
        ImageHandle image = -1;
        int width = 0, height = 0;
    };
    struct TableState {
        std::vector<int> values;
        int cursor = 0, loopPosition = 0;
    };
    struct Loop {
        int counter = 0;
        size_t start = 0;
    };
    struct Slot {
        SlotState state = SlotState::kIdle;
        std::string name, savedName, chain;
        std::vector<Picture> pictures;
        bool offMem = false, abs2 = false;
        int offMemShown = 0;  // the picture number loaded with OFF_MEM
        std::vector<uint8_t> program;
        size_t pc = 0;
        int wait = 0, frameTime = 2;
        int picture = 0, x = 0, y = 0, opacity = 255, zoom = 1000, rotation = 0;
        int turnY = 0, turnX = 0, distance = 1000;
        int anchorX = 0, anchorY = 0, layer = 1;
        std::vector<std::string> sounds;
        std::array<TableState, kSymbolTables> tables;
        std::array<int, kSymbolRegisters> registers{};
        std::array<Secondary, kSymbolSecondaries> secondaries{};
        std::array<Loop, 2> loops{};
        bool trembling = false;
    };

    void ResetSlot(Slot& s);
    void FreePictures(Slot& s);
    void LoadPictures(Slot& s, const std::vector<SymbolPictureLoad>& loads);
    bool LoadPicture(Picture& p);
    void ApplyType(Slot& s, int slot, const SymbolTypeWords& type);
    // Runs one instruction; true when it ends the slot's work for this frame.
    bool Step(int slot);
    int Reference(Slot& s, int code);
    int NextTableValue(Slot& s, int t);
    void DrawSlot(Slot& s, int x0, int y0);
    void DrawPicture(const Picture& p, int cx, int cy, int zoom, int rotation, int opacity);
    void DrawTurned(Slot& s, int x0, int y0);
    void EndSlot(int slot, bool startChain);

    MediaLayer& media_;
    MangaSymbolLinks links_;
    std::array<Slot, kSlots> slots_;
    int waitWord_ = symbol_wait::kNone;
};

}  // namespace velt
