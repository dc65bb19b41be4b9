// The backlog list: every page read so far as wrapped text lines, oldest at the top, scrolled by
// the wheel, the up and down buttons (which repeat while held) and the thumb of the scroll bar.
// A page's speaker and voices head its lines; each voice gets a replay button on a line of the
// page. The look comes from the installation settings (the scroll column, the text area, the line
// height) and from "_system" (the darkening, the layout type, the exit button).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_state.h"
#include "game/installation_settings.h"
#include "game/screen.h"
#include "game/system_layout.h"
#include "platform/media_layer.h"
#include "screens/screen_part.h"
#include "script/variables.h"
#include "text/backlog.h"
#include "text/glyph_text.h"

namespace velt {

namespace backlog_list {
// Hover codes.
constexpr int kUp = 1;
constexpr int kDown = 2;
constexpr int kThumb = 3;
constexpr int kExit = 4;
constexpr int kVoice = 10;  // + the visible line
constexpr int kVoiceSlots = 20;
}  // namespace backlog_list

// One line of the list.
struct BacklogLine {
    enum class Kind { kBlank, kHeader, kText };
    Kind kind = Kind::kText;
    std::string text;    // kText: the line; kHeader: the speaker
    std::string voices;  // kHeader: the page's voices, comma-separated
    bool operator==(const BacklogLine&) const = default;
};

// A page's text cut into lines of at most 2 × `columns` − 2 bytes: a double-byte character is
// never cut, a character that may not start a line stays with the line before, and a line feed
// ends a line.
std::vector<std::string> WrapBacklogText(std::string_view sjis, int columns);
// The lines of every entry, oldest first: `blankLines` blank lines, the header when the entry has
// a speaker or voices, then its wrapped text (markup removed).
std::vector<BacklogLine> BuildBacklogLines(const std::vector<BacklogEntry>& entries, int columns,
                                           int blankLines);

struct BacklogListLinks {
    std::function<void(int)> playSystemSound;
    std::function<void(int state)> refreshWindowMenu;
    std::function<void()> skipOff;
    // A picture from the game's archives as a pixel buffer; -1 when missing.
    PictureLoader loadPicture;
    // The backlog to show (null: none).
    std::function<const Backlog*()> backlog;
    std::function<void(const std::string&)> playVoice;
    // The message font's size (a full-width character's width).
    std::function<int()> fontSize;
    // One line in the message font: each byte advancing half the font size, stopping at the
    // buffer's right edge. Colour is 0xRRGGBB.
    std::function<void(PixelView, std::string_view, int x, int y, uint32_t colour)> drawText;
};

class BacklogListScreen : public Screen {
  public:
    BacklogListScreen(MediaLayer& media, GameState& state, VariableStore& vars,
                      const InstallationSettings& settings, const SystemLayout& layout,
                      BacklogListLinks links);
    ~BacklogListScreen() override;
    BacklogListScreen(const BacklogListScreen&) = delete;
    BacklogListScreen& operator=(const BacklogListScreen&) = delete;

    // ---- Screen ----
    bool CanOpen(int argument) override;
    void Open(int argument) override;
    void Frame() override;
    void Hover() override;
    ScreenPress Press(int bits) override;
    void Release(int bits) override;
    bool Wheel(int delta) override;
    void Draw() override;
    void Close() override;

    bool open() const { return open_; }
    const std::vector<BacklogLine>& lines() const { return lines_; }
    // The scroll position: 1 shows the newest lines at the bottom, larger goes further back.
    int position() const { return position_; }
    int visibleLines() const { return visible_; }
    // The list line shown at the top.
    int FirstShown() const;
    int ThumbOffset() const;
    int hoverCode() const { return hover_; }
    bool dragging() const { return dragging_; }
    // The voice of visible line `i`'s replay button ("" when none).
    const std::string& VoiceOfLine(int i) const;
    // The text drawn on each visible line at the last rendering ("" for none), for tests.
    const std::vector<std::string>& shownText() const { return shownText_; }
    // The hover code at a point of the screen.
    int CodeAt(int x, int y) const;

  private:
    using Part = ScreenPart;
    Part LoadPart(const std::string& name) {
        return LoadScreenPart(media_, links_.loadPicture, name);
    }
    void FreePart(Part& p) { FreeScreenPart(media_, p); }
    void FreeParts();
    void Render();
    void SetPosition(int position);
    int TopPosition() const;
    void DragTo(int mouseY);
    void UpdateHover();
    void Sound(int n) {
        if (links_.playSystemSound) links_.playSystemSound(n);
    }

    MediaLayer& media_;
    GameState& state_;
    VariableStore& vars_;
    const BacklogLayout& layout_;
    const SystemLayout& system_;
    BacklogListLinks links_;

    bool open_ = false;
    std::vector<BacklogLine> lines_;
    int position_ = 1;
    int visible_ = 0;
    int hover_ = 0;
    bool dragging_ = false;
    std::array<std::string, backlog_list::kVoiceSlots> voiceSlots_{};
    std::vector<std::string> shownText_;

    Part background_, text_, bar_, thumb_, up_, upHover_, down_, downHover_, voice_, voiceHover_,
        exit_, exitHover_, separator_, hoverFrame_;
};

}  // namespace velt
