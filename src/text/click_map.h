// Click maps: a picture with clickable regions, laid out by a block of the definition table
// "_MAP" ("CLICKMAP name" in a script opens the block ":NAME"). Five types:
//   0  regions on a base picture; the hovered region shows the same rectangle of a highlight
//      picture, which fades out over 16 frames after the pointer leaves when the entry asks so;
//   1  part pictures placed as regions, with a hover part per entry;
//   2  as 0, with a third picture copied into the base under every region;
//   3  one picture per entry and state (normal, hover, picked, disabled);
//   4  nothing shown and no regions: only the cancel press leaves it.
//
// Also here: what the choice list and the click map share — the host through which both reach the
// rest of the engine, the pick state and the selection countdown.
//
// Decisions where the map format leaves a case open:
//  - A type 1 map counts its selection countdown down like the other types (blinking the hover
//    part) instead of waiting for a further press.
//  - The "GRA:" picture of types 3 and 4 is not a base picture, so those maps lie over the scene.
//  - A "GRA:" field counts as a transition number only when the whole field is a number.
//  - A type 3 entry without a hover or picked picture shows its normal picture instead.
//  - Part numbers outside 1..29, unknown types and entries past the thirtieth are ignored.
//  - The table is read into the map's own storage, so a click map inside a sub-script leaves the
//    sub-script's slot alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media_layer.h"

namespace velt {

class VariableStore;
struct GameState;
class GlyphWriter;

inline constexpr int kMaxShownEntries = 30;
inline constexpr int kMaxMapParts = 29;

// Everything the choice list and the click map ask of the rest of the engine. Every member may be
// left empty (it then does nothing, loads nothing, holds nothing).
struct PresenterHost {
    // A picture as a new pixel buffer owned by the caller; -1 when missing.
    std::function<PixelBufferHandle(std::string_view name)> loadPicture;
    // A new w × h buffer framed with the message window's frame pieces; -1 when there are none.
    std::function<PixelBufferHandle(int width, int height)> makeFramedBox;
    std::function<void(int n)> playSystemSound;
    std::function<void(int effect)> startTransition;
    std::function<void()> autoSave;
    std::function<void()> endTextPage;
    // Continue the script at listed choice `index` of the open block, or at its cancel target;
    // false when there is no such choice or no cancel target.
    std::function<bool(size_t index)> takeChoice;
    std::function<bool()> takeCancel;
    std::function<bool()> hasCancel;
    // Continue the script at an offset of the running script (the end of a block that cannot be
    // shown).
    std::function<void(uint32_t offset)> continueAt;
    // Whether choice i (in block order, before any was taken off the list) is enabled.
    std::function<bool(size_t i)> choiceEnabled;
    // The data lines of a definition table; false when it is missing.
    std::function<bool(std::string_view name, std::vector<std::string>& lines)> loadTable;
    std::function<bool(std::string_view condition)> evaluateCondition;
    // Run-time script errors (Shift_JIS).
    std::function<void(std::string_view message)> reportError;
    // The glyph writer; null while the glyphs are not ready.
    std::function<GlyphWriter*()> glyphs;
};

// A rectangle in game-screen pixels: left <= x < right, top <= y < bottom.
struct PickRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(int x, int y) const { return left <= x && x < right && top <= y && y < bottom; }
};

// Hover and pick of the open list or map.
struct PickState {
    int hover = 0;      // 1-based entry under the pointer, 0 none
    int selection = 0;  // 1-based entry picked
    int countdown = 0;  // frames of the picking animation still to run
};

// Frames of the picking animation for the selection effect word S22 (0: close at once).
int SelectionCountdownFrames(int effect);
// Whether the blinking picked entry is hidden in a frame with `countdown` frames left.
bool SelectionBlinkHidden(int countdown, int effect);

// A pixel buffer with the image made from it (remade after a device loss).
struct MapPicture {
    PixelBufferHandle buffer = -1;
    ImageHandle image = -1;
    int width = 0, height = 0;
    bool present() const { return buffer >= 0; }
};

class ClickMap {
  public:
    struct Entry {
        PickRect rect;
        int highlightX = 0, highlightY = 0;  // source of the highlight (types 0 and 2)
        bool fade = false;                   // fades out after the pointer leaves (type 0)
        int fadeLevel = 0;                   // 0-16
        int part = 0, hoverPart = 0;         // type 1
        int hoverX = 0, hoverY = 0;
        size_t choice = 0;  // the block's choice number (type 3: enabled or not)
        size_t listed = 0;  // its place in the shown list
        bool enabled = true;
        std::array<MapPicture, 4> pictures;  // type 3: normal, hover, picked, disabled
    };

    ClickMap(MediaLayer& media, VariableStore& vars, GameState& state, PresenterHost& host);
    ~ClickMap();
    ClickMap(const ClickMap&) = delete;
    ClickMap& operator=(const ClickMap&) = delete;

    // Lays the map `name` out for the open block and enters game mode 3; false (with the error
    // reported and nothing open) when the table or the name is missing.
    bool Open(std::string_view name);
    // The hover from the pointer; plays system sound 4 when it moves onto an entry.
    void UpdateHover();
    // Draws the map; runs the selection countdown, closing the map when it ends.
    void Draw();
    // Frees the pictures and returns to game mode 1.
    void Close();
    // Makes every image again from its buffer.
    void RestoreImages();

    bool active() const { return active_; }
    // No base picture: the map is drawn over the scene instead of in its place.
    bool overScene() const { return !base_.present(); }
    int type() const { return type_; }
    int transition() const { return transition_; }
    PickState& pick() { return pick_; }
    const std::vector<Entry>& entries() const { return entries_; }
    const MapPicture& base() const { return base_; }
    // The listed choice of a (1-based) entry, or -1 when it cannot be picked.
    int ListedChoice(int entry) const;

  private:
    void Release();
    MapPicture Load(std::string_view name);
    void Free(MapPicture& p);
    void MakeImage(MapPicture& p);
    void ReadLine(const std::string& line, size_t& choice);
    void ReadPictureLine(const std::string& line);
    void ReadEntry(const std::string& line, size_t& choice);
    void DrawRegion(const Entry& e, int opacity);
    void DrawPicture(const MapPicture& p, int x, int y);

    MediaLayer& media_;
    VariableStore& vars_;
    GameState& state_;
    PresenterHost& host_;

    bool active_ = false;
    int type_ = 0;
    int transition_ = 0;
    bool fadeAll_ = false;  // type 2: "F" in the picture line
    MapPicture base_, highlight_, third_, extra_;
    std::array<MapPicture, kMaxMapParts + 1> parts_;  // 1..29
    std::vector<Entry> entries_;
    PickState pick_;
};

}  // namespace velt
