// The character viewer: the gallery page type that assembles a character picture from a chosen
// character, body and face over a chosen background. Optionally three characters stand side by
// side (axis mode), a character taller than the screen scrolls, the controls fade away, and a
// text window beside the character shows the contents of a message file the player edits.
// The gallery screen opens and leaves the page and hands it the pointer, clicks, wheel and
// frames; the shared buttons (exit, hide, help) stay the gallery's.
//
// Decisions where the layout file leaves a case open:
//  - The message file is looked for in the game folder; only its first three lines are read, at
//    most 4 KiB of it, each line cut at 256 bytes.
//  - The characters the page showed are cleared from the scene when the page is left.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_state.h"
#include "game/view_table.h"
#include "platform/media_layer.h"
#include "screens/screen_part.h"
#include "script/variables.h"
#include "text/glyph_text.h"

namespace velt {

// Hover codes of the character viewer.
namespace chara_code {
constexpr int kArrows = 120;     // row k: 120 + 2k back, 121 + 2k forward
constexpr int kPositions = 128;  // 128-130: left, centre, right
constexpr int kTextWindow = 131;
constexpr int kScrollTop = 132;
constexpr int kScrollBottom = 135;
constexpr int kDrag = 136;
}  // namespace chara_code

// The message file as read: its time stamp and its first bytes.
struct MessageFile {
    int64_t stamp = 0;
    std::string bytes;
};

struct CharacterViewerLinks {
    // A picture name is a known graphic / a line of the sprite-set table (upper case).
    std::function<bool(const std::string&)> graphicExists;
    std::function<bool(const std::string&)> inSpriteSets;
    // The names become the scene's character slots (no transition); the background likewise.
    std::function<void(const std::vector<std::string>&)> showCharacters;
    std::function<void(const std::string&)> showBackground;
    std::function<std::string()> currentBackground;
    // Where a character slot stands (x, y, width, height of its body); none when empty.
    std::function<std::optional<std::array<int, 4>>(int slot)> characterBox;
    std::function<void()> drawBackground;
    std::function<void(int slot, int x, int y, int opacity)> drawCharacter;
    std::function<int()> fontSize;
    // The message file; none when it does not exist.
    std::function<std::optional<MessageFile>()> readMessageFile;
};

// Reads the page's own keys and blocks.
struct CharacterPage {
    struct Choice {
        std::string label, code;
    };
    struct Character {
        std::string name, code;
        int condition = -1;  // E flag; -1 none
        bool none = false;   // the "no character" entry of axis mode
        std::vector<Choice> bodies, faces;
    };
    std::vector<Choice> backgrounds;
    std::vector<Character> characters;
    int leftX = 0, labelX = 0, rightX = 0, arrowWidth = 0;
    std::array<int, 4> rowY{};
    int rowHeight = 0;
    int textOffset = 0;
    int panelX = 0, panelY = 0;
    std::array<int, 4> fixed{};  // 1-based, 0 free
    bool axis = false;
    std::array<int, 3> axisX{};
    int axisY = 0, axisW = 0, axisH = 0;
    uint32_t darkColour = 0;
    bool hasDark = false;
    bool scroll = false;
    ViewRect textButton;
};
CharacterPage ReadCharacterPage(const ViewPage& page);

class CharacterViewer {
  public:
    struct Position {
        int character = 0, body = 0, face = 0;
    };

    CharacterViewer(
        MediaLayer& media, GameState& state, VariableStore& vars, PictureLoader load,
        std::function<void(PixelView, std::string_view, int, int, uint32_t, int)> drawText,
        CharacterViewerLinks links);
    ~CharacterViewer();
    CharacterViewer(const CharacterViewer&) = delete;
    CharacterViewer& operator=(const CharacterViewer&) = delete;

    // `buttons` are the gallery's button rectangles by hover code (for the hide, exit and help
    // pictures).
    void Open(const ViewPage& page, const std::map<int, ViewRect>& buttons);
    void Close();
    bool open() const { return open_; }

    // Shows the current selection again (after the gallery cleared the scene's characters).
    void ShowSelection() { Show(); }
    int CodeAt(int x, int y) const;
    void Click(int code);
    bool hidden() const { return hidden_; }
    void SetHidden(bool on) { hidden_ = on; }
    bool scrollMode() const { return page_.scroll; }
    void Frame();
    void Draw(int hoverCode);
    void Wheel(int delta);
    void Release();

    // Something moves on the screen now: the controls fade, or a drag follows the pointer.
    bool IsAnimating() const;

    // ---- state, for the gallery and tests ----
    const CharacterPage& page() const { return page_; }
    const Position& position(int k) const { return positions_[static_cast<size_t>(k)]; }
    int selected() const { return selected_; }  // 1 left, 2 centre, 3 right
    int background() const { return background_; }
    int hideProgress() const { return hide_; }
    int scrollOffset() const { return offset_; }
    bool textWindowOn() const { return textWindow_; }
    const std::vector<std::string>& shownNames() const { return shown_; }
    const std::string& speaker() const { return speaker_; }
    const std::array<std::string, 2>& messageLines() const { return message_; }
    // The x a character standing at `x` is drawn at while the controls are `hide` % hidden.
    static int AxisX(int x, int hide, int screenWidth);

  private:
    int PositionCount() const { return page_.axis ? 3 : 1; }
    Position& Selected() { return positions_[static_cast<size_t>(page_.axis ? selected_ - 1 : 0)]; }
    Position Effective(const Position& p) const;
    const CharacterPage::Character* CharacterOf(const Position& p) const;
    bool Locked(const CharacterPage::Character& c) const;
    std::string NameOf(const Position& p) const;
    bool Accepted(const std::string& name) const;
    void Show();
    void StepChoice(int row, int direction);
    void RenderLabels();
    void RenderMessage();
    void ReadMessage(bool opening);
    bool RowFixed(int row) const { return page_.fixed[static_cast<size_t>(row)] != 0; }
    int ChoiceCount(int row) const;
    void FreePictures();
    void DrawPart(const ScreenPart& part, int x, int y);

    MediaLayer& media_;
    GameState& state_;
    VariableStore& vars_;
    PictureLoader load_;
    std::function<void(PixelView, std::string_view, int, int, uint32_t, int)> drawText_;
    CharacterViewerLinks links_;

    bool open_ = false;
    CharacterPage page_;
    std::map<int, ViewRect> buttons_;
    std::array<Position, 3> positions_{};
    int selected_ = 1;
    int background_ = 0;
    std::string backgroundBefore_;
    bool hidden_ = false;
    int hide_ = 0;
    bool textWindow_ = false;
    int offset_ = 0;
    enum class Drag { kNone, kPending, kDragging } drag_ = Drag::kNone;
    int dragFromY_ = 0;
    int pictureHeight_ = 0;
    std::vector<std::string> shown_;

    std::string speaker_;
    std::array<std::string, 2> message_;
    bool messageFromFile_ = false;
    int64_t messageStamp_ = 0;

    // Pictures: by name, each with its "_on" form where it has one.
    struct Pictures {
        ScreenPart left, leftOn, item, right, rightOn, hide, hideOn, back, backOn, panel;
        std::array<ScreenPart, 3> axis, axisOn;
        ScreenPart text, textOn, textOnHover, window, window2, help, helpOn;
    } pictures_;
    std::array<ScreenPart, 4> labels_;
    ScreenPart messagePicture_;
};

}  // namespace velt
