// The message window: the translucent panel that carries the message text, with the speaker's
// name plate, the face picture, the click-wait icon and up to 16 quick buttons (skip, auto,
// backlog, quick save, ...). It owns the window pictures and the layout modes (the layout words
// S182-S195 and S803), the open and close fades, the per-frame drawing, the automatic-mode wait
// and the quick buttons' hit test, hover and drawing; what a clicked button does is the engine's
// (engine/player_actions.h), which the window tells through its host.
//
// The window owns the page's MessageText. Everything outside the text (pictures from the game
// data, sounds, the clicked quick buttons, the face picture) is reached through TextWindowHost,
// which the engine implements and tests fake.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/screen.h"
#include "game/subsystems.h"
#include "platform/media_layer.h"
#include "text/message_text.h"

namespace velt {

struct GameState;
struct InstallationSettings;
class VariableStore;
class GlyphSystem;

// What the window asks of the rest of the engine. Every default does nothing or answers "no".
class TextWindowHost {
  public:
    virtual ~TextWindowHost() = default;
    // A picture of the game data as a new pixel buffer; -1 when there is none.
    virtual PixelBufferHandle LoadPicture(std::string_view /*name*/) { return -1; }
    virtual void PlaySystemSound(int /*n*/) {}
    // Quick button `index` (1-16) was clicked: the engine runs its action.
    virtual void QuickButtonClicked(int /*index*/) {}
    virtual void RefreshWindowMenu() {}
    // In game mode 3: the click map lets the quick buttons take the pointer.
    virtual bool ClickMapAllowsButtons() { return false; }
    virtual void DrawFace() {}
    virtual bool FaceShown() { return false; }
    // The game-specific hook drawn after the window.
    virtual void GameFrameHook() {}
    // From the system layout: the quick-button type (QB_TYPE), the hover offset (QB_OM_OFS) and
    // the auto-speed and text-speed button values (AUTO_SPD, TEXT_SPD) when defined.
    virtual int QuickButtonType() { return 0; }
    virtual std::pair<int, int> QuickButtonHoverOffset() { return {0, 0}; }
    virtual std::optional<int> AutoSpeedValue(int /*index*/) { return std::nullopt; }
    virtual std::optional<int> TextSpeedValue(int /*index*/) { return std::nullopt; }
};

// The frame count of a fade of `millis`: one frame per 60 ms; below 2 the change is immediate.
int FadeFrames(int millis);
// The automatic-mode wait in frames for `count` bytes at speed `speed` (1-16).
int AutoWaitFrames(int count, int speed);
// The automatic speed 1-16 for the setting 0-255 (or a speed-table value).
int AutoSpeedFromSetting(int setting);
// The click-wait icon frame drawn at animation step `step` (0 .. 2 × count - 3 with ping-pong).
int ClickIconFrame(int step, int count, bool pingPong);

class TextWindow : public MessageWindow {
  public:
    static constexpr int kQuickButtons = 16;
    static constexpr int kFadeFull = 65535;

    TextWindow(MediaLayer& media, VariableStore& vars, GameState& state, GlyphSystem& glyphs,
               const InstallationSettings& settings, TextWindowHost& host);
    ~TextWindow() override;
    TextWindow(const TextWindow&) = delete;
    TextWindow& operator=(const TextWindow&) = delete;

    MessageText& text() { return *text_; }

    // ---- set-up and layout ----
    // Loads the window pictures, sets layout mode 0 and clears the page.
    void LoadWindowParts();
    // Every image made again from its pixel buffer, after the media layer dropped all images.
    void RemakeImages();
    // TW_MODE: 0 normal, 1 full screen, 2 the custom picture of CHG_TW. Nothing when unchanged
    // (unless forced, as after loading a save).
    void SetWindowMode(int mode, bool force = false);
    // CHG_TW: the picture and ten values (window x, y, text x, y, text width, height, plate x, y,
    // icon x, y), then mode 2.
    void SetCustomWindow(std::string_view picture, const std::array<int, 10>& values);
    int layoutMode() const { return mode_; }
    // The window's picture as it is drawn (tinted), -1 when there is none.
    ImageHandle windowImage() const { return window_.image; }
    // A new game clears the engine words and a loaded game brings its own S803: the layout words
    // follow the mode again.
    void EnsureLayout();
    // A w × h framed box from the "win_parts" pieces (a new pixel buffer, or -1).
    PixelBufferHandle MakeFramedBox(int width, int height);

    // ---- fades ----
    void OpenWindow(int millis);
    void CloseWindow(int millis);
    // TW_SET: shown or hidden at once.
    void SetShown(bool shown);
    bool fading() const { return fadeFrames_ > 0; }
    int fadeLevel() const { return level_; }

    // ---- text ----
    // A message line in `colour` (S30 or S31), laid out on the page.
    void AddMessageLine(std::string_view sjis, uint32_t colour);
    // The speaker for the name plate in `colour`; the empty name hides the plate.
    void SetSpeaker(std::string_view sjis, uint32_t colour);
    // ---- the backlog's rewind view ----
    // The page with its name plate is put aside; other lines and a speaker are shown in `colour`
    // meanwhile (fully visible); then the page and its plate come back as they were.
    void PutPageAside();
    void ShowInstead(const std::vector<std::string>& lines, std::string_view speaker,
                     uint32_t colour);
    void BringPageBack();
    // The automatic-mode countdown for `count` bytes.
    void AutoWait(int count);
    int AutoSpeed();
    int TextSpeed();

    // ---- drawing ----
    void DrawMessageWindow();
    void DrawClickWaitIcon();
    void DrawQuickButtons();
    void DrawCoverPicture();
    int windowHeight() const { return windowHeight_; }
    int clickIconStep() const { return iconStep_; }

    // ---- quick buttons ----
    // A click on a shown button reports it to the host (consumed); a miss is not consumed.
    bool ClickButtons();
    int hoveredButton() const { return hovered_; }
    // The shown buttons a click would take now, in button order, in game-screen pixels (none
    // while the window is hidden).
    std::vector<FocusRect> QuickButtonTargets() const;
    // After a player action: no button is hovered until the hover test has run again.
    void ForgetHover();
    // The cover picture (an image the window now owns), drawn while overlay 7 is open.
    void ShowCoverPicture(ImageHandle image);
    // -1 absent, 0 normal, 1 hovered, 2 pressed or on.
    int buttonState(int index) const;

    // ---- MessageWindow ----
    void EndTextPage() override;
    void CompleteTyping() override;
    void RefreshQuickButtons() override { UpdateButtonHover(); }
    void UpdateButtonHover() override;
    bool ButtonPress(int bits) override;
    void OnHidden() override;
    void OnRestored() override;
    void ReleaseClickWait() override;
    void Reset() override;
    void PageWaitReached() override;
    void ClickWaitReached(bool lineWait) override;
    void HideLeftoverNamePlate() override;
    void ClearNamePlate() override;
    bool HoldsScript() override { return fading(); }
    // While no fade runs and the text is all shown: forever, or until the click-wait icon
    // shows its next picture.
    int QuietFrames() override;
    void SkipQuietFrames(int frames) override;

  private:
    struct Picture {
        PixelBufferHandle buffer = -1;
        ImageHandle image = -1;
        int width = 0, height = 0;
    };
    struct QuickButton {
        Picture normal, hover, pressed;
        int x = 0, y = 0;
        int state = -1;
        int zoom = 0;
    };

    Picture LoadPicture(std::string_view name);
    void FreePicture(Picture& p);
    void FreeAll();
    void LoadWindowPicture();
    void ApplyLayoutWords();
    int TintKey() const;
    void TintWindowPicture();
    void RedrawNamePlate();
    void LineLaidOut(int count);
    // The button under the pointer (1-16), 0 for none, with the rules of which are offered.
    int HitTest() const;
    bool ButtonOffered(int index) const;
    void HoverTest(bool withSound);
    int S(size_t n) const;
    void SetS(size_t n, int value);
    // The click-wait icon is drawn now (a page wait in the script with nothing over it).
    bool ClickWaitIconShown() const;
    // The icon's counters after one more drawn frame.
    void AdvanceIcon(int& tick, int& step) const;

    MediaLayer& media_;
    VariableStore& vars_;
    GameState& state_;
    GlyphSystem& glyphs_;
    const InstallationSettings& settings_;
    TextWindowHost& host_;
    std::unique_ptr<MessageText> text_;

    int mode_ = -1;
    std::string customPicture_;
    Picture window_, overText_, faceFrame_, plateFrame_, clickIcon_, parts_;
    int windowWidth_ = 0, windowHeight_ = 0;
    int tintKey_ = -1;  // the window colour the picture was loaded with

    int level_ = 0;  // 0 hidden .. kFadeFull shown
    int fadeDelta_ = 0, fadeFrames_ = 0, fadeTarget_ = 0;

    Picture plate_;  // the name text, drawn into a buffer of the plate size
    uint32_t speakerColour_ = 0xFFFFFF;
    uint32_t asideSpeakerColour_ = 0xFFFFFF;
    int asidePageCount_ = 0;

    int iconStep_ = 0, iconTick_ = 0;
    int drawnIconFrame_ = -1;  // the icon picture the last frame showed (-1: none)
    int pageCount_ = 0;        // bytes of the page's lines for page-wise automatic timing

    std::array<QuickButton, kQuickButtons> buttons_{};
    Picture indicator_, indicator2_;
    int hovered_ = 0;

    ImageHandle cover_ = -1;
};

}  // namespace velt
