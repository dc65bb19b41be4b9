// The scene: what the game screen shows and how each frame is composed. One background (plain, a
// composed set, a solid colour or zoomed), a group of up to five character sprites on standard
// layouts or up to 40 freely placed sprites, 32 objects on three depths, one overlay and the face
// picture beside the message text; the transition that hides a change, and the screen shake.
//
// Much of the scene state lives in the engine words of bank S, so scripts can read and set it and
// saves carry it: S150-S161 the background zoom, S55-S84 the sprite layouts, S95-S109 the group's
// opacities and motion offsets, S170-S174 default opacities, S200 + 8 * i + field the objects,
// S18 the overlay depth, S50 the group's draw-order pattern, S11/S19 transition speed and result.
//
// The scene draws the screens of other subsystems (message window, choices, system screens)
// through SceneHooks at their place in the depth order; every hook may be left empty.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_state.h"
#include "game/installation_settings.h"
#include "game/subsystems.h"
#include "platform/media_layer.h"
#include "scene/animation.h"
#include "scene/graphics_cache.h"
#include "scene/manga_symbols.h"
#include "scene/scene_names.h"

namespace velt {

class VariableStore;

struct SceneHooks {
    // One frame run at once by a blocking effect (input, sound, ComposeFrame, present); returns
    // framesLate. Empty: ComposeFrame and PresentFrame.
    std::function<int()> runInlineFrame;
    // Sound update before each frame of WaitForEffect.
    std::function<void()> updateSound;
    // Message window layer (window, text, face, name plate, buttons) and the game's extras hook.
    std::function<void()> drawMessageWindow;
    std::function<void()> drawClickWaitIcon;
    std::function<void()> drawChoices;
    // The click map: drawn over the scene when its scene flag is set, else as its own screen.
    std::function<bool()> clickMapOverScene;
    std::function<void()> drawClickMap;
    // Game modes with a full screen of their own (battle, viewer, roll, selection tree, ...).
    std::function<void(int gameMode)> drawModeScreen;
    // Backlog, configuration, save/load and the game's own screen.
    std::function<void(int overlayScreen)> drawOverlayScreen;
    // An open dialog and the system-menu layer, drawn over everything but the transition.
    std::function<void()> drawSystemLayer;
    std::function<void()> drawCoverPicture;
    // A full-screen animation or movie: draws it and answers true when one runs.
    std::function<bool()> drawFullScreenAnimation;
    // Background modes 4 and 5 (movie, frame animation).
    std::function<void(int mode)> drawBackgroundAnimation;
    std::function<void(int layer)> drawMangaSymbols;
    // Attaches a manga symbol to a group slot; an empty name clears the slot's symbol.
    std::function<void(int slot, const std::string& symbol)> attachMangaSymbol;
    // The side menu is open and owns input (ends a running transition at once).
    std::function<bool()> sideMenuOpen;
    // The device probe failed: back to window mode, which remakes every image.
    std::function<void()> switchToWindowMode;
    std::function<void(std::string_view name)> markGraphicSeen;
    // Remakes the images of other subsystems after the device was lost.
    std::function<void()> remakeOtherImages;
    // Re-runs the set-up of a game mode other than play after the device was lost.
    std::function<void(int gameMode)> reloadModeScene;
    // Height of the message window picture (face placement); empty: the layout's window height.
    std::function<int()> messageWindowHeight;
    // Resets the layout tables and default opacities to their start values.
    std::function<void()> resetCharacterPositions;
    // Developer overlays (the watch display), over everything but the letterbox bars.
    std::function<void()> drawDebugLayer;
};

// A free sprite as a save keeps it: the picture name, the position given to CHAR or POS_SPR, the
// opacity, the zoom percentage and the motion offsets.
struct FreeSpritePlacement {
    std::string name;
    int x = 0, y = 0;
    int opacity = 255, zoom = 0;
    int offsetX = 0, offsetY = 0;
};

// How the interpreter goes on after a picture change.
enum class TransitionStart {
    kGoOn,            // no transition: continue in this frame
    kAfterNextFrame,  // continue after the next frame is drawn (a transition started, or effect 4)
    kNothing,         // effect -1: nothing at all
};

class Scene : public SceneSystem {
  public:
    static constexpr int kGroupSlots = 5;
    static constexpr int kSpriteSlots = 40;
    static constexpr int kObjectSlots = 32;
    static constexpr int kPicturesPerSprite = 8;
    static constexpr int kBackgroundParts = 9;

    Scene(MediaLayer& media, VariableStore& vars, GameState& state,
          const InstallationSettings& settings, ImageSource images, const SetTables& tables,
          SceneErrorSink errors = {});
    ~Scene() override;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    SceneHooks& hooks() { return hooks_; }
    GraphicsCache& cache() { return cache_; }

    // Where the game screen lies in the back buffer (non-zero when the buffer is larger); the
    // offset of the game state, which the screen modes set.
    void SetScreenOffset(int x, int y) { x0_ = x, y0_ = y; }
    // Letterbox bits: 0 = bars left and right, 1 = bars above and below.
    void SetLetterboxFlags(int flags) { letterbox_ = flags; }
    // While a saved game is restored, manga symbols are only cleared, never attached.
    void SetRestoringSave(bool restoring) { restoringSave_ = restoring; }
    // The debug highlight: the group slot whose index plus 3 equals `word` is drawn only on
    // frames whose counter has bit 3 or 4 set (it blinks), unless `blink` is off.
    void SetDebugHighlight(int word, bool blink) {
        debugHighlight_ = word;
        debugBlink_ = blink;
    }

    // ---- layers ----
    TransitionStart SetBackground(std::string_view name, int effect, bool keepSprites);
    void ZoomBackground(int zoom, int durationMillis, int x, int y);
    // No background at all (as at the start), the zoom ended.
    void RemoveBackground();
    // Up to five names; "" empties a slot, "-" keeps the slot's previous name.
    TransitionStart SetSprites(std::span<const std::string> names, int effect);
    TransitionStart ClearSprites(int effect);
    void SlideSprite(int kind, int slot, int durationMillis, int x, int y);
    void PlaceFreeSprite(int slot, std::string_view name, int x, int y);
    void RemoveFreeSprite(int slot);
    // A free sprite of a save placed again, with its opacity, zoom and offsets.
    void RestoreFreeSprite(int slot, const FreeSpritePlacement& placement);
    void MoveSprite(int slot, int x, int y);
    void SetSpriteOpacity(int slot, int opacity);
    void SetSpriteZoom(int slot, int percent);
    void SetLayoutValues(int table, int count, std::span<const int> values);
    // BRING: keeps the mode; with values S52 = their count and group slot i's zoom word =
    // value * 64 + 256, without values every group slot's zoom word is 256. The group draws at
    // natural size whatever these words hold; they are kept apart from the free sprites' zoom
    // percentages.
    void Bring(int mode, std::span<const int> values);
    int bringMode() const { return bringMode_; }
    int groupZoomWord(int slot) const {
        return slot >= 0 && slot < kGroupSlots ? groupZoom_[slot] : 0;
    }
    void SetObject(int slot, std::string_view name, int x, int y);
    void DeleteObject(int slot);
    void AnimateObject(int kind, int slot, int durationMillis, int x, int y);
    void SetObjectFields(int slot, std::span<const int> values);
    TransitionStart SetOverlay(std::string_view name, int effect);
    TransitionStart SetFacePicture(std::string_view name, int effect);
    void ScrollPicture(std::string_view name, int direction, int speed);

    // ---- composition ----
    void ComposeFrame();
    // The game screen of the back buffer as a new image (-1 on failure).
    ImageHandle CaptureGameScreen();
    // The game screen into the capture buffer (save thumbnails); the buffer or -1.
    PixelBufferHandle CaptureGameScreenPixels();
    void WaitForEffect();
    // The face picture at its place (drawn by the message window layer).
    void DrawFacePicture();

    // ---- transitions and effects ----
    TransitionStart StartTransition(int effect);
    void LoadRule(std::string_view name);
    void MaskFade(int durationMillis, std::string_view name);
    void MakeRulePattern(int type);
    void Shake(int kind, int amplitude, int durationMillis);

    // ---- animations and movies ----
    Animations& animations() { return animations_; }
    const Animations& animations() const { return animations_; }
    // ANIM: a full-screen frame sequence or movie by the movie type G52.
    void PlayAnimation(std::string_view name) { animations_.Play(name); }
    // BG_ANIM: the looping background sequence (the empty name stops it), then the transition,
    // whether or not the sequence was found.
    TransitionStart SetBackgroundAnimation(std::string_view name, int effect, bool loop);
    void StopAnimation() override { animations_.Stop(); }
    bool MovieRunning() override { return animations_.MovieRunning(); }
    bool FrameSequenceRunning() override { return animations_.FrameSequenceRunning(); }
    // For the frame path: something on screen moves by itself (an animation or a movie), and
    // whether its picture changed since the last composed frame.
    bool Animating() const { return animations_.Animating(); }
    bool AnimationFrameChanged() const { return animations_.FrameChanged(); }

    // ---- manga symbols ----
    MangaSymbols& symbols() { return symbols_; }
    const MangaSymbols& symbols() const { return symbols_; }
    // The group sprite of a slot as the symbols anchor to it; nothing for an empty slot.
    std::optional<SymbolSpriteGeometry> GroupSpriteGeometry(int slot) const;
    // The symbols' background tremble: random offsets of 5 pixels until stopped.
    void SetSymbolTremble(bool on) { symbolTremble_ = on; }
    void StartMangaSymbol(const std::string& name, int slot) override {
        symbols_.Start(name, slot, false);
    }
    void UpdateMangaSymbols() override { symbols_.Run(state_.framesLate); }
    bool MangaInteractionActive() override { return symbols_.waitWord() != symbol_wait::kNone; }
    void MangaInteractionPress() override {
        if (symbols_.waitWord() == symbol_wait::kClick) symbols_.Skip();
    }

    // ---- SceneSystem ----
    void Compose() override { ComposeFrame(); }
    void ResetScene() override;
    void ShowBackground(const std::string& sjisName) override { SetBackground(sjisName, -1, true); }
    // A click cut the transition short.
    void EndTransition() override;
    void RestoreAllImages() override { RestoreAllImages(true); }
    void RestoreAllImages(bool reloadScene);
    // MEMCLR, GAMECLR and JMP: a graphics load with the empty name, then every image remade.
    void RefreshSceneMemory() override;
    // After JMP, CHAIN and CALL: the layout tables and default opacities back to their start.
    void ResetSpriteLayout() override;
    // Wait kind 7: the frames left of a running background zoom change.
    int GraphicsCountdown() override;
    // Forever while nothing on the scene moves by itself: no transition, shake, tremble, zoom
    // change, animation, movie, running manga symbol or blinking debug highlight; else 0.
    int QuietFrames() override;
    // Adds work to the remaking of other subsystems' images after every image was deleted
    // (hooks().remakeOtherImages); each subsystem that keeps images adds its own.
    void AddImageRemaker(std::function<void()> remake);

    // ---- state for saves, tests and the message window ----
    // For a screen that draws the scene's layers itself (the character viewer): the background
    // layer, and one group sprite at a place of its choosing.
    struct GroupSpriteBox {
        int x = 0, y = 0, width = 0, height = 0;  // from the game origin; the body's size
    };
    void DrawBackgroundLayer();
    std::optional<GroupSpriteBox> GroupSpriteBoxOf(int slot) const;
    void DrawGroupSpriteAt(int slot, int x, int y, int opacity);

    const std::string& backgroundName() const { return background_.name; }
    int spriteCount() const { return spriteCount_; }
    const std::string& spriteName(int slot) const;
    // The sprite of a slot while the free sprites are in use; nothing for an empty slot or while
    // the group is.
    std::optional<FreeSpritePlacement> freeSprite(int slot) const;
    // The script line of the last SPR command (the backlog keeps it with the sprite names).
    int spriteCommandLine() const { return spriteCommandLine_; }
    void SetSpriteCommandLine(int line) { spriteCommandLine_ = line; }
    // The rule picture loaded by MASK or MFADE; empty when none is.
    const std::string& ruleName() const { return transition_.ruleName; }
    const std::string& overlayName() const { return overlay_.name; }
    const std::string& objectName(int slot) const;
    const std::string& faceName() const { return face_.name; }
    bool faceShown() const { return face_.shown; }
    int faceTextOffset() const { return face_.textOffset; }
    int transitionKind() const { return transition_.kind; }
    int transitionProgress() const { return transition_.progress; }
    int shakeKind() const { return shake_.kind; }
    int shakeStepsLeft() const { return shake_.left; }
    // Shake offsets of the last composed frame: screen (sx, sy) and background (bx, by).
    std::array<int, 4> shakeOffsets() const { return {sx_, sy_, bx_, by_}; }

  private:
    struct Background {
        std::string name;
        PixelBufferHandle base = -1;   // cache-owned, or `owned`
        PixelBufferHandle owned = -1;  // a solid colour or a scroll's last screen-full
        ImageHandle image = -1;
        int width = 0, height = 0;
        int partCount = 0;
        std::array<int, kBackgroundParts> parts{};
        std::array<std::array<int, 2>, kBackgroundParts> partOffsets{};
        struct ZoomEntry {
            std::string name;
            PixelBufferHandle buffer = -1;
            int width = 0, height = 0;
        };
        std::array<ZoomEntry, 4> zoomCache;
        PixelBufferHandle work = -1;
        ImageHandle workImage = -1;
        int workWidth = 0, workHeight = 0;
    };
    struct Sprite {
        std::string name;      // as written
        int pictureCount = 0;  // group: 0 empty, 1 body only, up to 7
        std::array<int, kPicturesPerSprite> pictures{};
        std::array<std::array<int, 2>, kPicturesPerSprite> partOffsets{};
        int x = 0, y = 0, bodyHeight = 0;
        ImageHandle merged = -1;  // a set merged into one picture while it slides
        // Free-sprite fields (also filled by the group for moves).
        int body = -1;  // SpriteBodyPool slot of a free sprite
        int opacity = 255, zoom = 0, width = 0, height = 0, halfWidth = 0;
        int centreX = 0, centreY = 0, baseY = 0, offsetX = 0, offsetY = 0;
        int placedX = 0, placedY = 0;  // as given to CHAR
    };
    struct Object {
        std::string name;
        ImageHandle image = -1;
    };
    struct Overlay {
        std::string name;
        ImageHandle image = -1;
        PixelBufferHandle colour = -1;
    };
    struct Face {
        std::string name;
        ImageHandle image = -1, part = -1;
        int x = 0, y = 0, partX = 0, partY = 0;
        bool shown = false;
        int textOffset = 0;
    };
    struct Transition {
        int kind = 0;
        int progress = 0;
        int duration = 0;
        ImageHandle oldScreen = -1;
        std::string ruleName;
        PixelBufferHandle rule = -1;
        ImageHandle ruleImage = -1;
        PixelBufferHandle generated = -1;
        ImageHandle generatedImage = -1;
    };
    struct ShakeState {
        int kind = 0, amplitude = 0, left = 0, total = 0, tick = 0;
    };

    // Script words can hold any 32-bit value: positions are kept within a range no drawing
    // arithmetic can overflow, and fixed-point words wrap as 32-bit words do.
    static int Coord(int64_t v) {
        return static_cast<int>(std::clamp<int64_t>(v, -kCoordLimit, kCoordLimit));
    }
    static int32_t Fixed(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v * 256)); }
    static constexpr int64_t kCoordLimit = int64_t{1} << 24;

    int W() const;
    int H() const;
    int S(size_t n) const;
    void SetS(size_t n, int value);
    bool FastForward() const;
    void Report(std::string_view message) const;
    int RunInlineFrame();
    int VerticalBase(int height) const;

    // layers
    void ClearGroup(bool clearSymbols);
    void ClearAllSprites();
    void LoadSpriteSlot(int slot, const std::string& name, int count);
    bool SetBackgroundZoomed(const std::string& name);
    void SetBackgroundPlain(const std::string& name);
    void SetUpZoom();
    void ReleaseZoom();
    void ReleaseBackgroundPictures();
    ImageHandle MergeSprite(int slot);
    void DeleteFaceImages();
    void ApplyFaceMissing();

    // composition
    void DrawBackground();
    void DrawSprites();
    void DrawObjects(int depth);
    void DrawOverlay(int depth);
    void DrawLetterbox();

    // transitions
    void DrawTransition();
    void FinishTransition();
    void DrawRuled(ImageHandle rule, int threshold, int softness);
    void DrawBlinds(int kind, int v);
    void DrawIris(bool open, int radius);
    void ReleaseGeneratedRule();
    void ComputeShake();

    MediaLayer& media_;
    VariableStore& vars_;
    GameState& state_;
    const InstallationSettings& settings_;
    ImageSource images_;
    const SetTables& tables_;
    SceneErrorSink errors_;
    GraphicsCache cache_;
    SceneHooks hooks_;

    int32_t& x0_;  // GameState::screenOffsetX
    int32_t& y0_;  // GameState::screenOffsetY
    int letterbox_ = 0;
    bool restoringSave_ = false;
    ImageHandle probe_ = -1;
    PixelBufferHandle capturePixels_ = -1;

    Background background_;
    int spriteCount_ = 0;  // names of the last SPR (0-5); -1 = free sprites
    int debugHighlight_ = 0;
    bool debugBlink_ = true;
    int spriteCommandLine_ = 0;
    int bringMode_ = 1;
    std::array<int, kGroupSlots> groupZoom_{256, 256, 256, 256, 256};
    std::array<Sprite, kSpriteSlots> sprites_;
    std::array<Object, kObjectSlots> objects_;
    Overlay overlay_;
    Face face_;
    Transition transition_;
    ShakeState shake_;
    int sx_ = 0, sy_ = 0, bx_ = 0, by_ = 0;
    int32_t spriteTint_ = 0, spriteNegative_ = 0;
    int32_t baseTint_ = 0, baseNegative_ = 0;
    bool symbolTremble_ = false;
    MangaSymbols symbols_;
    Animations animations_;
};

}  // namespace velt
