// The save/load screen: the slots of the save folder page by page, one panel per slot with its
// date, time, title and thumbnail, on which the player saves, loads, deletes, copies and moves
// saves. Saving and loading go through the SaveService; the slot files are handled by the safe
// operations of save/save_files.h. Questions (overwrite, delete, load, overwrite by a copy) are
// asked with the confirmation panels, whose yes answer comes back through ConfirmedSaveAction.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_state.h"
#include "game/installation_settings.h"
#include "game/save_service.h"
#include "game/screen.h"
#include "game/system_layout.h"
#include "platform/media_layer.h"
#include "save/save_files.h"
#include "screens/screen_part.h"
#include "script/variables.h"
#include "text/glyph_text.h"

namespace velt {

namespace save_screen {
// Bits of the argument Open takes.
constexpr int kOpenLoad = 1;   // the load screen (else the save screen)
constexpr int kOpenQuiet = 2;  // without the opening transition

// Hover codes: 1-20 page tabs, then the buttons, then kSlot + position on the page.
constexpr int kDelete = 21;
constexpr int kClose = 22;
constexpr int kPreviousPage = 23;
constexpr int kNextPage = 24;
constexpr int kCopy = 25;
constexpr int kMove = 26;
constexpr int kToSave = 27;
constexpr int kToLoad = 28;
constexpr int kSlot = 100;
constexpr int kMaxPages = 20;
constexpr int kMaxTitleLines = 10;

// Operation modes.
constexpr int kNormal = 0;
constexpr int kDeleting = 1;
constexpr int kCopySource = 2;
constexpr int kMoveSource = 3;
constexpr int kCopyTarget = 4;
constexpr int kMoveTarget = 5;
}  // namespace save_screen

struct SlotPoint {
    int x = 0, y = 0;
    bool operator==(const SlotPoint&) const = default;
};
// Top-left corner of slot position `position` on a page: row by row, or column by column when
// the layout numbers slots down the columns.
SlotPoint SlotPosition(const SaveLoadLayout& layout, int position);

// The description line cut into what a panel shows: "Y/MM/DD hh:mm:ss" then the title.
struct SlotText {
    std::string date;   // characters 1-10
    std::string time;   // characters 12-19
    std::string title;  // everything after the first 20
};
SlotText SplitDescription(std::string_view description);
// The title's lines (at most ten): broken at each "\N", else every `lineBytes` bytes when that is
// not 0 (a byte less where the cut would split a double-byte character). A line of "(null)" is
// shown empty.
std::vector<std::string> SplitSaveTitle(std::string_view title, int lineBytes);

struct SaveLoadLinks {
    std::function<void(int)> playSystemSound;
    std::function<void(int state)> refreshWindowMenu;
    std::function<bool()> movieRunning;
    std::function<void(int effect)> startTransition;
    // A picture from the game's archives as a pixel buffer; -1 when missing.
    PictureLoader loadPicture;
    std::function<std::filesystem::path()> saveFolder;
    // Integer values of the game's section of the per-user settings.
    std::function<int(const std::string&, int)> readSetting;
    // Opens a confirmation panel of the kind (4, 5, 7, 9 ask; 10 tells).
    std::function<void(int kind)> askConfirmation;
    // Message-font text: glyphs of size * 4 / 5 advancing `cellWidth` (a single byte half of it),
    // full-width blanks only advancing.
    std::function<void(PixelView, std::string_view, int x, int y, uint32_t colour, int size,
                       int cellWidth)>
        drawSmallText;
    // The plain system font: at most maxWidth / 8 - 2 bytes from (x, y).
    std::function<void(PixelView, std::string_view, int x, int y, uint32_t colour, int maxWidth)>
        drawPlainText;
    // Closes the screen from inside (the load of a slot); the engine's CloseOverlay.
    std::function<void()> closeScreen;
};

class SaveLoadScreen : public Screen {
  public:
    SaveLoadScreen(MediaLayer& media, GameState& state, VariableStore& vars,
                   const InstallationSettings& settings, const SystemLayout& layout,
                   std::function<SaveService&()> saves, SaveLoadLinks links);
    ~SaveLoadScreen() override;
    SaveLoadScreen(const SaveLoadScreen&) = delete;
    SaveLoadScreen& operator=(const SaveLoadScreen&) = delete;

    // ---- Screen ----
    bool CanOpen(int argument) override;
    void Open(int argument) override;
    void Hover() override;
    ScreenPress Press(int bits) override;
    void Draw() override;
    void Close() override;

    // The yes answer of a confirmation asked by this screen.
    void ConfirmedSaveAction(int kind);

    bool open() const { return open_; }
    bool saveMode() const { return saveMode_; }
    int page() const { return page_; }
    int pageCount() const { return pages_; }
    int slotsPerPage() const { return perPage_; }
    int hoverCode() const { return hover_; }
    int operation() const { return operation_; }
    int operationSource() const { return source_; }
    const SlotSummary& slot(int n) const { return slots_[static_cast<size_t>(n)]; }
    // The hover code at a point of the screen, as the hover pass finds it.
    int CodeAt(int x, int y) const;
    // The pixels of a slot position's panel (B, G, R, A), for tests; empty when none.
    std::vector<uint8_t> PanelPixels(int position) const;
    // The text lines drawn into a panel at its last rendering, in order: date, time, title lines.
    const std::vector<std::string>& PanelLines(int position) const {
        return panels_[static_cast<size_t>(position)].lines;
    }

  private:
    using Part = ScreenPart;
    struct Panel {
        Part part;
        std::vector<std::string> lines;
    };
    Part LoadPart(const std::string& name) {
        return LoadScreenPart(media_, links_.loadPicture, name);
    }
    void FreePart(Part& p) { FreeScreenPart(media_, p); }
    void LoadParts();
    void FreeParts();
    std::filesystem::path Folder() const;
    int SlotAt(int position) const { return page_ * perPage_ + position + 1; }
    bool Exists(int slot) const;
    void ReadSlots();
    void ReadSlot(int slot);
    void RenderPage();
    void RenderPanel(int position);
    void DrawPanelText(PixelView view, std::string_view text, int x, int y, int size,
                       uint32_t colour, std::vector<std::string>& lines);
    void ShowThumbnail(int slot);
    void ClearThumbnail();
    void ShowPage(int page, bool remember);
    void SwitchMode(bool save);
    void ClickSlot(int position);
    bool SpecialPage(int page) const;
    void AfterFileOperation(bool ok, const std::string& error);
    void SetLatest(int slot);
    Rect16 ButtonRect(int code) const;
    bool ButtonPresent(int code) const;
    void CopyRect(const Part& from, int x1, int y1, int x2, int y2);
    void Sound(int n) {
        if (links_.playSystemSound) links_.playSystemSound(n);
    }

    MediaLayer& media_;
    GameState& state_;
    VariableStore& vars_;
    const InstallationSettings& settings_;
    const SaveLoadLayout& layout_;
    const SystemLayout& system_;
    std::function<SaveService&()> saves_;  // the engine's, which may be replaced
    SaveLoadLinks links_;

    int pages_ = 10, perPage_ = 10;
    bool open_ = false;
    bool saveMode_ = false;
    int page_ = 0;
    int hover_ = 0;
    int operation_ = save_screen::kNormal;
    int source_ = 0;
    int pendingSlot_ = 0;  // the slot a confirmation asks about
    bool pagesRead_ = false;
    int savePage_ = 0, loadPage_ = 0;
    int thumbnailSlot_ = -1;  // the slot whose thumbnail the buffer holds (0: cleared)
    std::array<SlotSummary, kMaxSlot + 1> slots_{};

    Part base_, selected_, hoverPicture_, frame_, hoveredFrame_, latestMarker_;
    Part thumbnail_;
    std::vector<Panel> panels_;
};

}  // namespace velt
