// The choice presenter: the list of choices of a SELECT block, one button per choice stacked
// around a centre line (game mode 2), and the click maps of CLICKMAP blocks (game mode 3). A pick
// places the script at the chosen branch; the selection effect S22 keeps the list on screen for
// a short blinking animation first (1: 20 frames, 2: 40, 3: 30, 4: 50), which a left press cuts
// short and a right press stops so that another pick can be made. A right press takes the
// block's "CANCEL" choice when it has one.
//
// A list or map with nothing to pick and no cancel choice, and a click map missing from "_MAP",
// would hold the script for good (or let it run into every branch): the script goes on after
// the block instead.
//
// Buttons are the pictures "sys_sel" and, for the hovered choice, "sys_sel2" when present; a
// game without "sys_sel" gets a 500 × 40 box framed like the message window's boxes (a plain
// translucent grey one when there is no message window). Choice text is drawn into
// a picture per button and state, centred, in colour S32 (S33 when hovered), with the message
// character width + 4 as the advance; a text wider than its button is left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "game/installation_settings.h"
#include "game/subsystems.h"
#include "text/click_map.h"

namespace velt {

class ChoicePresenter : public Choices {
  public:
    struct Button {
        PickRect rect;
        std::string text;                // Shift_JIS
        MapPicture normal, highlighted;  // the text pictures; absent while glyphs are not ready
    };

    ChoicePresenter(MediaLayer& media, VariableStore& vars, GameState& state,
                    const InstallationSettings& settings, PresenterHost host);
    ~ChoicePresenter() override;
    ChoicePresenter(const ChoicePresenter&) = delete;
    ChoicePresenter& operator=(const ChoicePresenter&) = delete;

    // ---- Choices (the frame loop and the interpreter) ----
    void Open(const ChoiceBlockState& block) override;
    void OpenClickMap(std::string_view name, const ChoiceBlockState& block) override;
    void ChoiceHover() override;
    // The click-map hover; true while a map is open, so the quick buttons take the pointer too.
    bool ClickMapHover() override;
    // Left and right presses in game modes 2 and 3; true when the press did something.
    bool Press(int bits) override;
    // Closes the list or the map of the current game mode.
    void Close() override;

    // ---- composition ----
    void DrawChoices();
    void DrawClickMap();
    bool ClickMapOverScene() const { return map_.overScene(); }
    // After a device loss: every image made again from its pixels.
    void RestoreChoiceImages();

    void CloseChoices();
    void CloseClickMap() { map_.Close(); }

    // ---- state for tests ----
    const std::vector<Button>& buttons() const { return buttons_; }
    PickState& listPick() { return pick_; }
    ClickMap& clickMap() { return map_; }
    PresenterHost& host() { return host_; }

  private:
    // Nothing can leave a list or map with no entry to pick and no cancel choice.
    bool NothingToPick(size_t entries) const;
    void SkipBlock(const ChoiceBlockState& block);
    void LoadButtonPictures();
    void MakeTextPictures(Button& b, int width, int height);
    void FreeList();
    int CellWidth() const;

    MediaLayer& media_;
    VariableStore& vars_;
    GameState& state_;
    const InstallationSettings& settings_;
    PresenterHost host_;
    ClickMap map_;

    bool buttonPicturesLoaded_ = false;
    MapPicture sel_, sel2_;
    int choiceX_ = 0;  // the left edge setting; 0 until the centred value is worked out
    std::vector<Button> buttons_;
    PickState pick_;
};

}  // namespace velt
