// The backlog's rewind view: the game screen goes back one read page per wheel turn, showing the
// page's message, speaker, background and characters as they were and playing its first voice;
// turning back past the newest page (or a right click) leaves it, and the screen is then put
// back exactly as it was when the view opened.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_state.h"
#include "game/screen.h"
#include "script/variables.h"
#include "text/backlog.h"

namespace velt {

// A background field: "name", or "name,zoom,x,y" for a zoomed background.
struct RewindBackground {
    std::string name;
    bool zoomed = false;  // the zoom number is not 0
    int zoom = 0, x = 0, y = 0;
    bool operator==(const RewindBackground&) const = default;
};
RewindBackground ParseRewindBackground(std::string_view field);

// A characters field: the names, then the line of the last sprite command (a field that starts
// with a digit takes no slot). At most five names.
struct RewindCharacters {
    std::vector<std::string> names;
    std::optional<int> line;
    bool operator==(const RewindCharacters&) const = default;
};
RewindCharacters ParseRewindCharacters(std::string_view field);

// What the view changes on the game screen.
class RewindStage {
  public:
    virtual ~RewindStage() = default;
    // Keeps everything the view changes (the scene's background, characters, overlay and face,
    // the message page with its name plate), then removes the overlay and the face picture and
    // shows the message window.
    virtual void KeepScreen() = 0;
    // Puts back what KeepScreen kept.
    virtual void RestoreScreen() = 0;
    virtual void ShowBackground(const RewindBackground& background) = 0;
    virtual void ShowCharacters(const RewindCharacters& characters) = 0;
    // The page's lines and speaker, in `colour` (0xRRGGBB).
    virtual void ShowMessage(const std::vector<std::string>& lines, const std::string& speaker,
                             uint32_t colour) = 0;
    virtual void PlayVoice(const std::string& name) = 0;
};

struct BacklogRewindLinks {
    std::function<const Backlog*()> backlog;
    std::function<void(int state)> refreshWindowMenu;
    std::function<void()> skipOff;
    // Leaves the view from inside (the wheel turned back past the newest page): the engine's
    // CloseOverlay.
    std::function<void()> closeScreen;
};

class BacklogRewindScreen : public Screen {
  public:
    BacklogRewindScreen(GameState& state, VariableStore& vars, RewindStage& stage,
                        BacklogRewindLinks links);

    // ---- Screen ----
    bool CanOpen(int argument) override;
    void Open(int argument) override;
    ScreenPress Press(int bits) override;
    bool Wheel(int delta) override;
    void Close() override;

    bool open() const { return open_; }
    // 1 = the newest page, larger = further back.
    int step() const { return step_; }

  private:
    const Backlog* Entries() const { return links_.backlog ? links_.backlog() : nullptr; }
    void Show();
    // One page newer; false when the view is to be left instead.
    bool StepForward();

    GameState& state_;
    VariableStore& vars_;
    RewindStage& stage_;
    BacklogRewindLinks links_;
    bool open_ = false;
    int step_ = 1;
};

}  // namespace velt
