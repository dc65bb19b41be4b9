// Frame composition: the layers in their fixed depth order, the screens of other subsystems at
// their places, the running transition, letterbox bars; captures and the device-loss rebuild.
#include <algorithm>
#include <cstdint>

#include "scene/scene.h"
#include "script/state_words.h"
#include "script/variables.h"

namespace velt {

namespace {

// Draw order of a group of n sprites under order pattern p.
std::span<const int> DrawOrder(int n, int p) {
    // Slot order, used for one sprite and for order patterns outside 0-4; a count of 0 gives an
    // empty span.
    static constexpr int kSlotOrder[] = {0, 1, 2, 3, 4};
    // Each row is an order pattern; its entries are slots in draw order, so the last one is drawn
    // on top. Five sprites under pattern 0 draw 0, 4, 1, 3, 2, putting slot 2 in front; pattern 3
    // is the reverse order and pattern 4 the plain one.
    static constexpr int kTwo[5][2] = {{0, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 1}};
    static constexpr int kThree[5][3] = {{0, 2, 1}, {2, 1, 0}, {0, 1, 2}, {2, 1, 0}, {0, 1, 2}};
    static constexpr int kFour[5][4] = {
        {0, 3, 1, 2}, {0, 3, 2, 1}, {0, 3, 1, 2}, {3, 2, 1, 0}, {0, 1, 2, 3}};
    static constexpr int kFive[5][5] = {
        {0, 4, 1, 3, 2}, {0, 4, 3, 2, 1}, {0, 4, 1, 2, 3}, {4, 3, 2, 1, 0}, {0, 1, 2, 3, 4}};
    n = std::clamp(n, 0, 5);
    if (p < 0 || p > 4) return {kSlotOrder, static_cast<size_t>(n)};
    switch (n) {
        case 2:
            return kTwo[p];
        case 3:
            return kThree[p];
        case 4:
            return kFour[p];
        case 5:
            return kFive[p];
        default:
            return {kSlotOrder, static_cast<size_t>(n)};
    }
}

int Opacity(int value) {
    return std::clamp(value, 0, 255);
}

}  // namespace

void Scene::ComposeFrame() {
    media_.ClearRenderTarget();
    media_.SetBlendMode(0, 0);
    // A 1x1 image is drawn each frame as a probe; a -1 from it calls the hook that switches to
    // window mode.
    if (media_.DrawImage(0, 0, probe_, false) == -1 && hooks_.switchToWindowMode)
        hooks_.switchToWindowMode();
    media_.SetBlendMode(0, 255);
    media_.SetDrawBrightness(255, 255, 255);

    const int overlayScreen = state_.overlayScreen;
    const int gameMode = state_.gameMode;
    // Every return path ends here: the debug layer and the letterbox bars go over all else and
    // framesLate is reset.
    auto finish = [&] {
        media_.SetBlendMode(0, 255);
        if (hooks_.drawDebugLayer) hooks_.drawDebugLayer();
        DrawLetterbox();
        state_.framesLate = 0;
    };
    // A running full-screen animation takes the whole frame; no layer, screen or transition is
    // drawn.
    if (hooks_.drawFullScreenAnimation && hooks_.drawFullScreenAnimation()) return finish();
    if (overlayScreen == overlay::kCoverPicture) {
        if (hooks_.drawCoverPicture) hooks_.drawCoverPicture();
        return finish();
    }
    // This mode composes nothing but the debug layer and the letterbox.
    if (gameMode == mode::kUnused8) return finish();

    const bool clickMapOverScene =
        gameMode == mode::kClickMap && hooks_.clickMapOverScene && hooks_.clickMapOverScene();
    // These modes draw their own screen in place of the scene layers; the click map does so unless
    // its hook asks for the scene underneath.
    const bool ownScreen = gameMode == mode::kBattle || gameMode == mode::kViewer ||
                           gameMode == mode::kRoll || gameMode == mode::kSelectionTree ||
                           gameMode == mode::kUnused10 ||
                           (gameMode == mode::kClickMap && !clickMapOverScene);
    bool toScreens = ownScreen;
    if (ownScreen) {
        if (gameMode == mode::kClickMap) {
            if (hooks_.drawClickMap) hooks_.drawClickMap();
        } else if (hooks_.drawModeScreen) {
            hooks_.drawModeScreen(gameMode);
        }
    } else {
        // Scene depth from back to front: background, overlay depth 1, objects depth 1, manga
        // symbols 0, sprites, manga symbols 1, overlay depth 0, objects depth 2, the message
        // window, then either the click map or the wait icon, objects depth 3, overlay depth 2 and
        // choices.
        ComputeShake();
        DrawBackground();
        DrawOverlay(1);
        DrawObjects(1);
        if (hooks_.drawMangaSymbols) hooks_.drawMangaSymbols(0);
        DrawSprites();
        if (hooks_.drawMangaSymbols) hooks_.drawMangaSymbols(1);
        // Puts back opaque blending before the overlay, whatever the symbol drawing set.
        media_.SetBlendMode(0, 255);
        DrawOverlay(0);
        DrawObjects(2);

        // The backlog screen replaces the message window.
        if (overlayScreen != overlay::kBacklog && hooks_.drawMessageWindow)
            hooks_.drawMessageWindow();
        if (clickMapOverScene) {
            if (hooks_.drawClickMap) hooks_.drawClickMap();
            toScreens = true;
        } else {
            if (hooks_.drawClickWaitIcon) hooks_.drawClickWaitIcon();
            DrawObjects(3);
            DrawOverlay(2);
            // The rewind overlay ends the frame without overlay screens, system layer, transition
            // or AfterCompose.
            if (overlayScreen == overlay::kRewind) return finish();
            if (gameMode == mode::kChoice && hooks_.drawChoices) hooks_.drawChoices();
            toScreens = true;
        }
    }
    if (toScreens) {
        // Only these overlay screens are drawn over the composed scene or mode screen.
        if (overlayScreen == overlay::kBacklog || overlayScreen == overlay::kConfig ||
            overlayScreen == overlay::kSaveLoad || overlayScreen == overlay::kUnused6) {
            if (hooks_.drawOverlayScreen) hooks_.drawOverlayScreen(overlayScreen);
        }
        if (hooks_.drawSystemLayer) hooks_.drawSystemLayer();
    }
    // The transition covers everything composed so far; AfterCompose is reached only when
    // DrawFullScreen drew nothing, so an ended movie is put away one frame after its last picture.
    DrawTransition();
    animations_.AfterCompose();
    finish();
}

void Scene::DrawBackground() {
    const int mode = S(sword::kBgMode);
    const Background& bg = background_;
    // Modes 0 and 1 draw the background image with its parts, 2 and 3 the zoomed work image; every
    // other mode goes to the hook.
    if (mode == 0 || mode == 1) {
        if (bg.image < 0) return;  // no background at all
        // Letterbox origin plus shake plus the background's own offset.
        const int x = x0_ + sx_ + bx_, y = y0_ + sy_ + by_;
        if (media_.DrawImage(x, y, bg.image, false) == -1) Report("描画エラー:" + bg.name);
        for (int i = 0; i < bg.partCount; ++i)
            cache_.backgroundParts().Draw(bg.parts[i], x + bg.partOffsets[i][0],
                                          y + bg.partOffsets[i][1]);
    } else if (mode == 2 || mode == 3) {
        // Each composed frame adds the deltas to centre and zoom and counts a step down; at 0 the
        // centre is set to its target, so accumulated rounding does not stay, while the zoom keeps
        // its last sum.
        if (S(sword::kBgSteps) > 0) {
            auto add = [&](int word, int delta) {
                // Added as unsigned so a wrap is well defined.
                SetS(word, static_cast<int32_t>(static_cast<uint32_t>(S(word)) +
                                                static_cast<uint32_t>(S(delta))));
            };
            add(sword::kBgCentreX, sword::kBgDeltaX);
            add(sword::kBgCentreY, sword::kBgDeltaY);
            add(sword::kBgZoom, sword::kBgDeltaZoom);
            SetS(sword::kBgSteps, S(sword::kBgSteps) - 1);
            if (S(sword::kBgSteps) == 0) {
                SetS(sword::kBgCentreX, S(sword::kBgTargetX));
                SetS(sword::kBgCentreY, S(sword::kBgTargetY));
            }
        }
        if (bg.workImage < 0) return;
        // The words carry 8 fraction bits and the zoom is in thousandths. The centre point lands
        // mid-screen: an 800x600 work image, centre (400, 300), zoom 1000 and an 800-wide screen
        // give x1 = 0, x2 = 800; zoom 2000 gives x1 = -400, x2 = 1200.
        const int64_t cx = S(sword::kBgCentreX) / 256, cy = S(sword::kBgCentreY) / 256,
                      z = S(sword::kBgZoom) / 256;
        const int64_t w = W(), h = H();
        const int x1 = Coord(-cx * z / 1000 + w / 2);
        const int y1 = Coord(-cy * z / 1000 + h / 2);
        const int x2 = Coord((bg.workWidth - cx) * z / 1000 + w / 2);
        const int y2 = Coord((bg.workHeight - cy) * z / 1000 + h / 2);
        media_.DrawImageStretched(x1 + x0_ + sx_, y1 + y0_ + sy_, x2 + x0_ + sx_, y2 + y0_ + sy_,
                                  bg.workImage, false);
    } else if (hooks_.drawBackgroundAnimation) {
        hooks_.drawBackgroundAnimation(mode);
    }
}

void Scene::DrawSprites() {
    ImagePool& bodies = cache_.spriteBodies();
    ImagePool& parts = cache_.spriteParts();
    if (spriteCount_ > 0) {
        // A positive count is a group shown in slots 0..n-1, drawn in the order of the
        // sprite-order word.
        for (int slot : DrawOrder(spriteCount_, S(sword::kSpriteOrder))) {
            const Sprite& s = sprites_[slot];
            if (s.pictureCount <= 0) continue;
            // The highlighted slot (slot + 3) blinks: with bits 3 and 4 of the frame counter clear
            // it is skipped, 8 of every 32 frames.
            if (slot + 3 == debugHighlight_ && debugBlink_ && (state_.frameCounter & 0x18) == 0)
                continue;
            // The per-slot opacity and offset words carry 8 fraction bits; the opacity is clamped
            // to 0-255.
            media_.SetBlendMode(0, Opacity(S(sword::kSpriteOpacity + slot) / 256));
            const int x = x0_ + sx_ + s.x + S(sword::kSpriteOffsetX + slot) / 256;
            const int y = y0_ + sy_ + s.y + S(sword::kSpriteOffsetY + slot) / 256;
            // A merged image stands for body and parts together.
            if (s.merged >= 0) {
                media_.DrawImage(x, y, s.merged, true);
                continue;
            }
            // When the body fails to draw its parts are skipped too.
            if (bodies.Draw(s.pictures[0], x, y) == -1) continue;
            for (int i = 1; i < s.pictureCount; ++i)
                parts.Draw(s.pictures[i], x + s.partOffsets[i][0], y + s.partOffsets[i][1]);
        }
    } else if (spriteCount_ < 0) {
        for (const Sprite& s : sprites_) {
            if (s.pictureCount <= 0) continue;
            media_.SetBlendMode(0, Opacity(s.opacity));
            if (s.merged >= 0) {
                media_.DrawImage(x0_ + sx_ + s.x + s.offsetX, y0_ + sy_ + s.y + s.offsetY, s.merged,
                                 true);
            } else if (s.zoom > 0) {
                PoolSlot* ps = bodies.slot(s.pictures[0]);
                if (!ps) continue;
                if (ps->age != 0) ps->age = 4;
                // Zoom in percent about the sprite centre: 200 wide at zoom 150 is drawn 300 wide
                // from centreX - 150.
                const int w = s.width * s.zoom / 100, h = s.height * s.zoom / 100;
                const int x1 = x0_ + sx_ + s.centreX - w / 2, y1 = y0_ + sy_ + s.centreY - h / 2;
                media_.DrawImageStretched(x1, y1, x1 + w, y1 + h, ps->image, true);
            } else {
                bodies.Draw(s.pictures[0], x0_ + sx_ + s.x + s.offsetX,
                            y0_ + sy_ + s.y + s.offsetY);
            }
        }
    }
    media_.SetBlendMode(0, 255);
}

void Scene::DrawObjects(int depth) {
    for (int i = 0; i < kObjectSlots; ++i) {
        const int base = sword::kObjectWords + sword::kObjectWordsPerSlot * i;
        // Each object has its word group: base is the depth, +1 and +2 the position, +3 the
        // opacity.
        if (S(base) != depth || objects_[i].image < 0) continue;
        media_.SetBlendMode(0, Opacity(S(base + 3)));
        media_.DrawImage(x0_ + sx_ + Coord(S(base + 1)), y0_ + sy_ + Coord(S(base + 2)),
                         objects_[i].image, true);
    }
    media_.SetBlendMode(0, 255);
}

void Scene::DrawOverlay(int depth) {
    if (overlay_.image < 0 || S(sword::kOverlayDepth) != depth) return;
    media_.DrawImage(x0_ + sx_, y0_ + sy_, overlay_.image, true);
}

void Scene::DrawLetterbox() {
    if (letterbox_ == 0) return;
    // The whole target, game screen plus both margins.
    const int bw = W() + 2 * x0_, bh = H() + 2 * y0_;
    if (letterbox_ & 1) {
        media_.DrawRect(0, 0, x0_, bh, 0xFF000000u, true);
        media_.DrawRect(bw - x0_, 0, bw, bh, 0xFF000000u, true);
    }
    if (letterbox_ & 2) {
        // The top bar is left out while an overlay screen is shown.
        if (state_.overlayScreen == overlay::kNone)
            media_.DrawRect(0, 0, bw, y0_, 0xFF000000u, true);
        media_.DrawRect(0, bh - y0_, bw, bh, 0xFF000000u, true);
    }
}

ImageHandle Scene::CaptureGameScreen() {
    // Two attempts; the caller owns the returned image, and -1 means both failed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ImageHandle image = media_.CreateRenderImage(W(), H(), false);
        if (image < 0) continue;
        if (media_.CaptureScreenToImage(x0_, y0_, x0_ + W(), y0_ + H(), image) == 0) return image;
        media_.DeleteImage(image);
    }
    return -1;
}

PixelBufferHandle Scene::CaptureGameScreenPixels() {
    // One buffer is kept: each call deletes the previous one, so an earlier handle is invalid
    // afterwards.
    if (capturePixels_ >= 0) media_.DeletePixelBuffer(capturePixels_);
    capturePixels_ = media_.CreatePixelBuffer(W(), H());
    if (capturePixels_ >= 0 &&
        media_.CaptureScreenToPixelBuffer(x0_, y0_, x0_ + W(), y0_ + H(), capturePixels_) != 0) {
        media_.DeletePixelBuffer(capturePixels_);
        capturePixels_ = -1;
    }
    return capturePixels_;
}

TransitionStart Scene::SetBackgroundAnimation(std::string_view name, int effect, bool loop) {
    animations_.SetBackground(name, loop);
    return StartTransition(effect);
}

void Scene::WaitForEffect() {
    // An effect that never ends must not hold the engine forever: a minute of frames at most.
    for (int frames = 0; state_.blockingPresentation != 0 && frames < 60 * 60; ++frames) {
        if (hooks_.updateSound) hooks_.updateSound();
        ComposeFrame();
        media_.PresentFrame();
        ++state_.frameCounter;
    }
}

void Scene::ResetScene() {
    FinishTransition();
    shake_ = {};
    sx_ = sy_ = bx_ = by_ = 0;
    ClearAllSprites();
    DeleteObject(-1);
    SetOverlay("", -1);
    DeleteFaceImages();
    face_ = {};
    RemoveBackground();
    symbols_.End(-1);
    symbolTremble_ = false;
}

void Scene::RemoveBackground() {
    animations_.StopBackground();
    ReleaseBackgroundPictures();
    ReleaseZoom();
    background_.name.clear();
    background_.base = -1;
    background_.partCount = 0;
    cache_.backgroundParts().FreeAll();
    SetS(sword::kBgMode, 0);
}

void Scene::RefreshSceneMemory() {
    cache_.LoadGraphic("");
    RestoreAllImages(true);
}

void Scene::ResetSpriteLayout() {
    if (hooks_.resetCharacterPositions) hooks_.resetCharacterPositions();
}

int Scene::GraphicsCountdown() {
    return std::max(0, S(sword::kBgSteps));
}

int Scene::QuietFrames() {
    // Answers 0 while anything can move (transition, shake, trembling symbols, zooming or animated
    // background, animations, blinking highlight), otherwise kQuietForever.
    if (transition_.kind != 0 || (shake_.kind != 0 && shake_.total > 0) || symbolTremble_) return 0;
    const int bgMode = S(sword::kBgMode);
    if (bgMode > 3 || bgMode < 0 || ((bgMode == 2 || bgMode == 3) && S(sword::kBgSteps) > 0))
        return 0;
    // An ended movie is still put away by the next composition.
    if (animations_.Animating() || animations_.movieImage() >= 0) return 0;
    if (!symbols_.Still()) return 0;
    if (debugHighlight_ != 0 && debugBlink_) return 0;
    return kQuietForever;
}

void Scene::AddImageRemaker(std::function<void()> remake) {
    if (!remake) return;
    if (!hooks_.remakeOtherImages) {
        hooks_.remakeOtherImages = std::move(remake);
        return;
    }
    // Remakers chain in the order added: the earlier ones run first.
    hooks_.remakeOtherImages = [first = std::move(hooks_.remakeOtherImages),
                                then = std::move(remake)] {
        first();
        then();
    };
}

void Scene::RestoreAllImages(bool reloadScene) {
    media_.DeleteAllImages();
    // Every handle is stale after the delete; the probe is recreated so ComposeFrame's check keeps
    // working.
    probe_ = media_.CreateRenderImage(1, 1, false);
    symbols_.MakeImages();
    if (hooks_.remakeOtherImages) hooks_.remakeOtherImages();
    cache_.backgroundParts().Forget();
    cache_.spriteBodies().Forget();
    cache_.spriteParts().Forget();
    background_.image = -1;
    background_.base = -1;
    background_.workImage = -1;
    transition_.oldScreen = -1;
    // Rule and generated pictures are kept as buffers, so their images are made again from them.
    transition_.ruleImage = transition_.rule >= 0 ? cache_.MakeImage(transition_.rule) : -1;
    transition_.generatedImage =
        transition_.generated >= 0 ? cache_.MakeImage(transition_.generated) : -1;
    // A running transition is finished, since its old screen was deleted.
    if (transition_.kind != 0) FinishTransition();
    overlay_.image = -1;
    face_.image = face_.part = -1;
    for (Sprite& s : sprites_) {
        s.merged = -1;
        s.pictureCount = 0;
    }
    for (Object& o : objects_) {
        o.image = -1;
        if (o.name.empty()) continue;
        const Graphic g = cache_.LoadGraphic(o.name);
        if (g.ok()) o.image = cache_.MakeImage(g.buffer);
    }
    if (background_.work >= 0) background_.workImage = cache_.MakeImage(background_.work);
    animations_.RestoreImages();
    // Without reloadScene only the images that can be made again from kept buffers or names come
    // back.
    if (!reloadScene) return;
    if (state_.gameMode != mode::kScript && state_.gameMode != mode::kStopped) {
        if (hooks_.reloadModeScene) hooks_.reloadModeScene(state_.gameMode);
        return;
    }
    // Play: put the scene back from its names, keeping the script-set group words.
    std::array<int32_t, 15> groupWords{};
    // The 15 words from the sprite-opacity word are saved here and written back after the sprites
    // are set again, so the script's values come back.
    for (int i = 0; i < 15; ++i) groupWords[i] = S(sword::kSpriteOpacity + i);
    // A background animation (mode 5) was restarted by its name above.
    if (S(sword::kBgMode) != 2 && S(sword::kBgMode) != 5) {
        const std::string name = background_.name;
        // Without a kept buffer the background is loaded again by name with effect -1; otherwise
        // its image is made from the buffer.
        if (background_.owned < 0)
            SetBackground(name, -1, true);
        else
            background_.image = cache_.MakeImage(background_.owned);
    }
    if (spriteCount_ > 0) {
        std::vector<std::string> names;
        for (int i = 0; i < spriteCount_; ++i) names.push_back(sprites_[i].name);
        // blockingPresentation is put back after SetSprites, so reloading the group cannot change
        // whether the script waits.
        const int32_t blocking = state_.blockingPresentation;
        SetSprites(names, -1);
        state_.blockingPresentation = blocking;
    } else if (spriteCount_ < 0) {
        for (int i = 0; i < kSpriteSlots; ++i) {
            // A copy is taken first; after PlaceFreeSprite the saved opacity, zoom, position and
            // offsets are written back.
            Sprite saved = sprites_[i];
            if (saved.name.empty()) continue;
            PlaceFreeSprite(i, saved.name, saved.placedX, saved.placedY);
            sprites_[i].opacity = saved.opacity;
            sprites_[i].zoom = saved.zoom;
            sprites_[i].x = saved.x;
            sprites_[i].y = saved.y;
            sprites_[i].offsetX = saved.offsetX;
            sprites_[i].offsetY = saved.offsetY;
        }
    }
    for (int i = 0; i < 15; ++i) SetS(sword::kSpriteOpacity + i, groupWords[i]);
    if (!overlay_.name.empty()) {
        // A colour overlay is made again from its buffer; a picture overlay is reloaded by name.
        if (overlay_.colour >= 0)
            overlay_.image = cache_.MakeImage(overlay_.colour);
        else
            SetOverlay(overlay_.name, -1);
    }
    if (!face_.name.empty()) SetFacePicture(face_.name, -1);
}

}  // namespace velt
