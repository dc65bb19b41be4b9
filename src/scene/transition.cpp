// Transitions between scenes (fades, rule wipes, blinds, irises, timed fades), their rule
// pictures, and the screen shake.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "scene/pixel_routines.h"
#include "scene/scene.h"
#include "script/state_words.h"
#include "script/variables.h"

namespace velt {

namespace {

// Rule pattern generated for kinds 15, 16 and 19-24 (-1: none).
int GeneratedPatternOf(int kind) {
    // Patterns 4 and 6 exist in MakeRulePattern, but no kind selects them here.
    switch (kind) {
        case 15:
            return 0;
        case 16:
            return 1;
        case 19:
            return 2;
        case 20:
            return 3;
        case 21:
            return 5;
        case 22:
            return 8;
        case 23:
            return 9;
        case 24:
            return 7;
        default:
            return -1;
    }
}

bool UsesGeneratedRule(int kind) {
    return GeneratedPatternOf(kind) >= 0;
}

}  // namespace

TransitionStart Scene::StartTransition(int effect) {
    // -1, 0 and 4 return before anything is captured; 4 returns kAfterNextFrame without starting a
    // transition.
    if (effect == -1) return TransitionStart::kNothing;
    if (effect == 0) return TransitionStart::kGoOn;
    if (effect == 4) return TransitionStart::kAfterNextFrame;
    const bool skipping = FastForward() || vars_.G(gword::kShortenEffects) != 0;
    // While fast-forwarding, or with the global shorten word set, transitions are skipped unless
    // the effects-in-fast-forward word is non-zero.
    if (skipping && S(sword::kEffectsInFastForward) == 0) return TransitionStart::kGoOn;

    SetS(sword::kTransitionCutShort, 0);
    // A screen captured by an earlier transition is released before the new capture replaces it.
    if (transition_.oldScreen >= 0) media_.DeleteImage(transition_.oldScreen);
    transition_.oldScreen = CaptureGameScreen();
    // Only the low byte counts from here on, so 384 acts as 128; the -1, 0 and 4 checks above saw
    // the unmasked value.
    effect &= 0xFF;
    if (effect >= 128) {
        transition_.kind = 127;
        // Values from 128 up are timed fades of (effect - 127) × 100: 130 gives 300 and 255 gives
        // 12800. Progress counts down from that duration.
        transition_.duration = (effect - 127) * 100;
        transition_.progress = transition_.duration;
    } else {
        transition_.kind = effect;
        const bool countsUp = (effect >= 11 && effect <= 14) || effect == 17 || effect == 18;
        // Blinds (11-14) and irises (17, 18) count progress up from 0. Every other kind counts a
        // level down from 255.
        transition_.progress = countsUp ? 0 : 255;
        // Generated-rule kinds build their rule picture now, before the first frame is drawn.
        if (UsesGeneratedRule(effect)) MakeRulePattern(GeneratedPatternOf(effect));
    }
    state_.blockingPresentation = presentation::kEffect - S(sword::kEffectsInFastForward);
    return TransitionStart::kAfterNextFrame;
}

void Scene::LoadRule(std::string_view name) {
    // Any previous rule is released first, so an empty name just clears the rule. An unknown name,
    // or an unset images_, reports the name and leaves no rule.
    if (transition_.ruleImage >= 0) media_.DeleteImage(transition_.ruleImage);
    if (transition_.rule >= 0) media_.DeletePixelBuffer(transition_.rule);
    transition_.rule = -1;
    transition_.ruleImage = -1;
    transition_.ruleName.clear();
    if (name.empty()) return;
    const std::string upper = UpperName(name);
    transition_.rule = images_ ? images_(upper) : -1;
    if (transition_.rule < 0) {
        Report("GRA:" + upper + " がない");
        return;
    }
    transition_.ruleName = upper;
    // FinishTransition keeps the loaded rule, so one rule serves several transitions until the
    // next LoadRule.
    transition_.ruleImage = cache_.MakeImage(transition_.rule);
}

void Scene::MaskFade(int durationMillis, std::string_view name) {
    // In fast forward nothing changes, not even the rule.
    if (FastForward()) return;
    LoadRule(name);
    if (transition_.oldScreen >= 0) media_.DeleteImage(transition_.oldScreen);
    transition_.oldScreen = CaptureGameScreen();
    transition_.kind = 126;
    // A negative duration becomes 0, which DrawTransition ends on its first frame.
    transition_.progress = transition_.duration = std::max(durationMillis, 0);
    SetS(sword::kTransitionCutShort, 0);
    state_.blockingPresentation = presentation::kEffect - S(sword::kEffectsInFastForward);
}

void Scene::ReleaseGeneratedRule() {
    if (transition_.generatedImage >= 0) media_.DeleteImage(transition_.generatedImage);
    if (transition_.generated >= 0) media_.DeletePixelBuffer(transition_.generated);
    transition_.generated = -1;
    transition_.generatedImage = -1;
}

void Scene::MakeRulePattern(int type) {
    ReleaseGeneratedRule();
    const int w = W(), h = H();
    // An 8-bit buffer with palette entry i set to (i, i, i, i), so each byte is the rule level
    // itself.
    const PixelBufferHandle buffer = media_.CreatePixelBufferVariant(w, h, 8);
    uint8_t* data = media_.GetPixelBufferData(buffer);
    // Without data no rule is made, and generatedImage stays -1 after ReleaseGeneratedRule.
    if (!data) {
        media_.DeletePixelBuffer(buffer);
        return;
    }
    for (int i = 0; i < 256; ++i) media_.SetPixelBufferPaletteEntry(buffer, i, i, i, i);
    // Pixels a pattern leaves out, such as every second row in patterns 0 and 1, keep level 0.
    std::fill(data, data + static_cast<size_t>(w) * h, 0);
    const PixelView rule{data, w, h};
    // The shared generator that ComputeShake also uses, so making a pattern advances its sequence.
    RandomSource& random = vars_.random();
    auto randomByte = [&] { return static_cast<uint8_t>(random.Below(256)); };
    auto blocks = [&](int size) {
        for (int y = 0; y < h; y += size)
            for (int x = 0; x < w; x += size) FillRuleRect(rule, x, y, size, size, randomByte());
    };
    switch (type) {
        case 0:  // rows from both edges towards the middle
            for (int i = 0; i < h / 2; i += 2) {
                // Levels grow towards the middle: with h = 480, rows 0 and 479 get 0, and rows 238
                // and 241 get 126.
                const auto v = static_cast<uint8_t>(i * 255 / h);
                DrawRuleHLine(rule, 0, i, w, v);
                DrawRuleHLine(rule, 0, h - 1 - i, w, v);
            }
            break;
        case 1:  // columns from both edges towards the middle
            for (int i = 0; i < w / 2; i += 2) {
                const auto v = static_cast<uint8_t>(i * 255 / w);
                DrawRuleVLine(rule, i, 0, h, v);
                DrawRuleVLine(rule, w - 1 - i, 0, h, v);
            }
            break;
        case 2:
            blocks(1);
            break;
        case 3:
            blocks(4);
            break;
        case 4:
            blocks(16);
            break;
        case 5:
            blocks(64);
            break;
        case 6:  // every second row from the bottom per pixel, the rest per row
            for (int y = 0; y < h; ++y) {
                if ((h - 1 - y) % 2 == 0) {
                    for (int x = 0; x < w; ++x) data[static_cast<size_t>(y) * w + x] = randomByte();
                } else {
                    DrawRuleHLine(rule, 0, y, w, randomByte());
                }
            }
            break;
        case 7:
            for (int y = 0; y < h; ++y) DrawRuleHLine(rule, 0, y, w, randomByte());
            break;
        case 8: {  // 40-pixel squares along the diagonals
            // Squares on the anti-diagonal column + row = i get level i × 255 / steps. With a 640
            // × 480 screen, steps is 28 and there are 16 columns.
            const int steps = (w + h) / 40;
            for (int i = 0; i < steps; ++i)
                for (int j = 0; j < w / 40 && i - j >= 0; ++j)
                    FillRuleRect(rule, j * 40, (i - j) * 40, 40, 40,
                                 static_cast<uint8_t>(i * 255 / steps));
            break;
        }
        case 9: {  // bands from the left
            // With w = 640 the band is 2 pixels wide, and x = 320 gets level 127.
            const int band = std::max(1, w / 255);
            for (int x = 0; x < w; x += band)
                FillRuleRect(rule, x, 0, band, h, static_cast<uint8_t>(x * 255 / w));
            break;
        }
        default:
            break;
    }
    transition_.generated = buffer;
    transition_.generatedImage = cache_.MakeImage(buffer);
}

void Scene::FinishTransition() {
    // The speed word is reset, so a speed choice applies to one transition only. The generated
    // rule is released, but the loaded rule is kept.
    transition_.kind = 0;
    state_.blockingPresentation = presentation::kNone;
    if (transition_.oldScreen >= 0) media_.DeleteImage(transition_.oldScreen);
    transition_.oldScreen = -1;
    SetS(sword::kTransitionSpeed, 0);
    ReleaseGeneratedRule();
}

void Scene::EndTransition() {
    // Only a running transition is cut short, and only then is the cut-short word set to 1.
    if (transition_.kind == 0) return;
    FinishTransition();
    SetS(sword::kTransitionCutShort, 1);
}

void Scene::DrawRuled(ImageHandle rule, int threshold, int softness) {
    media_.DrawImageWithRule(x0_, y0_, rule, threshold, softness, transition_.oldScreen, false);
}

void Scene::DrawBlinds(int kind, int v) {
    const ImageHandle old = transition_.oldScreen;
    const int w = W(), h = H();
    // Draws the old screen in 32-pixel columns (kinds 11, 13) or 24-pixel rows (12, 14). Column c
    // starts shrinking once v passes c: with v = 10, column 0 is 22 wide and columns from 10 on
    // are still 32. Pixels past the last whole column or row are not drawn.
    if (kind == 11 || kind == 13) {
        for (int c = 0; c < w / 32; ++c) {
            const int width = std::min(32, 32 - v + c);
            if (width <= 0) continue;
            if (kind == 11) {
                media_.DrawImageRect(x0_ + 32 * c, y0_, 32 * c, 0, width, h, old, false);
            } else {  // columns counted from the right edge keep their rightmost pixels
                const int right = w - 32 * c;
                media_.DrawImageRect(x0_ + right - width, y0_, right - width, 0, width, h, old,
                                     false);
            }
        }
    } else {
        for (int r = 0; r < h / 24; ++r) {
            const int height = std::min(24, 24 - v + r);
            if (height <= 0) continue;
            if (kind == 12) {
                media_.DrawImageRect(x0_, y0_ + 24 * r, 0, 24 * r, w, height, old, false);
            } else {
                const int bottom = h - 24 * r;
                media_.DrawImageRect(x0_, y0_ + bottom - height, 0, bottom - height, w, height, old,
                                     false);
            }
        }
    }
}

void Scene::DrawIris(bool open, int radius) {
    const ImageHandle old = transition_.oldScreen;
    const int w = W(), h = H(), cx = w / 2, cy = h / 2;
    radius = std::max(0, radius);
    // Half width of the circle on each scan line dy = 0..radius (midpoint method).
    std::vector<int> half(static_cast<size_t>(radius) + 1, 0);
    for (int x = radius, y = 0, err = radius; x >= y;) {
        half[y] = std::max(half[y], x);
        half[x] = std::max(half[x], y);
        ++y;
        err -= 2 * y - 1;
        if (err < 0) {
            err += 2 * (x - 1);
            --x;
        }
    }
    // Opening draws the old screen everywhere outside the circle; otherwise only the inside is
    // drawn.
    if (open) {
        // Lines above and below the circle are drawn whole. Each line that crosses the circle is
        // drawn in two pieces, left and right of cx ± half width.
        const int top = std::max(0, cy - radius), bottom = std::min(h, cy + radius + 1);
        if (top > 0) media_.DrawImageRect(x0_, y0_, 0, 0, w, top, old, false);
        if (bottom < h)
            media_.DrawImageRect(x0_, y0_ + bottom, 0, bottom, w, h - bottom, old, false);
        for (int line = top; line < bottom; ++line) {
            const int hw = half[static_cast<size_t>(std::abs(line - cy))];
            const int left = std::max(0, cx - hw), right = std::min(w, cx + hw);
            if (left > 0) media_.DrawImageRect(x0_, y0_ + line, 0, line, left, 1, old, false);
            if (right < w)
                media_.DrawImageRect(x0_ + right, y0_ + line, right, line, w - right, 1, old,
                                     false);
        }
    } else {
        for (int dy = -radius; dy <= radius; ++dy) {
            const int line = cy + dy;
            if (line < 0 || line >= h) continue;
            const int hw = half[static_cast<size_t>(std::abs(dy))];
            const int left = std::max(0, cx - hw), right = std::min(w, cx + hw);
            if (right > left)
                media_.DrawImageRect(x0_ + left, y0_ + line, left, line, right - left, 1, old,
                                     false);
        }
    }
}

void Scene::DrawTransition() {
    Transition& t = transition_;
    if (t.kind == 0) return;
    // An open side menu ends the transition at once, without drawing.
    if (hooks_.sideMenuOpen && hooks_.sideMenuOpen()) return FinishTransition();
    // k is 1 plus the frames missed, so each kind steps as far as the frames it should have shown.
    const int k = 1 + std::max(0, state_.framesLate);
    const int speed = S(sword::kTransitionSpeed);
    const int w = W();
    media_.SetBlendMode(0, 255);
    // Kinds that count down end after the frame drawn at 0.
    auto countDown = [&](int step) {
        t.progress -= step;
        const bool last = t.progress < 0;
        if (last) t.progress = 0;
        return last;
    };
    bool last = false;
    switch (t.kind) {
        case 1:
        case 2:
        case 3: {
            // Kind 1 drops 32 per frame, kind 2 drops 16 and kind 3 drops 4. Kind 1 draws 223,
            // 191, …, 31 and then 0, eight frames in all.
            last = countDown((t.kind == 1 ? 32 : t.kind == 2 ? 16 : 4) * k);
            media_.SetBlendMode(0, t.progress);
            const int result = media_.DrawImage(x0_, y0_, t.oldScreen, false);
            // A failed draw (-1) ends kinds 1 and 3 at once, while kind 2 goes on.
            if (result == -1 && t.kind != 2) last = true;
            break;
        }
        case 5:
        case 6:
        case 7:
            last = countDown((t.kind == 5 ? 16 : t.kind == 6 ? 8 : 4) * k);
            // The threshold rises from 0 as progress falls. Kinds 5-7 pass softness 64 and kinds
            // 8-10 pass 1.
            DrawRuled(t.ruleImage, 255 - t.progress, 64);
            break;
        case 8:
        case 9:
        case 10:
            // Kind 10 adds extra when frames were missed: k = 2 gives 4·2 + 4·1 = 12.
            last = countDown(t.kind == 8 ? 16 * k : t.kind == 9 ? 8 * k : 4 * k + 4 * (k - 1));
            DrawRuled(t.ruleImage, 255 - t.progress, 1);
            break;
        case 11:
        case 12:
        case 13:
        case 14: {
            t.progress += k;
            const int p = t.progress;
            // Speed word 1 triples the blind position, 2 to 4 divide it, and any other value keeps
            // one step per frame.
            int v = speed == 1   ? 3 * p
                    : speed == 2 ? p / 2
                    : speed == 3 ? p / 3
                    : speed == 4 ? p / 4
                                 : p;
            const bool vertical = t.kind == 11 || t.kind == 13;
            const int limit = vertical ? w / 32 + 32 : H() / 24 + 24;
            // limit - 1, which is w / 32 + 31 for columns, brings the last column's width to 0, so
            // the final frame draws no blinds.
            if (v > limit) {
                v = limit - 1;
                last = true;
            }
            DrawBlinds(t.kind, v);
            break;
        }
        case 15:
        case 16:
        case 19:
        case 20:
        case 21:
        case 22:
        case 23:
        case 24: {
            static constexpr int kStep[] = {8, 16, 4, 2, 1};
            // Speed 0 gives 8, 1 gives 16, 2 gives 4, 3 gives 2 and 4 gives 1; other values are
            // clamped into 0..4.
            last = countDown(kStep[std::clamp(speed, 0, 4)] * k);
            DrawRuled(t.generatedImage, 255 - t.progress, 64);
            break;
        }
        case 17:
        case 18: {
            static constexpr int kFactor[] = {20, 40, 10, 5, 3};
            t.progress += k;
            const int limit = 3 * w / 5;
            // The radius grows by kFactor per frame up to 3 × w / 5, which is 384 for a 640-wide
            // screen. Kind 18 draws the shrinking radius limit - r, and the last frame draws no
            // iris.
            int r = t.progress * kFactor[std::clamp(speed, 0, 4)];
            if (r > limit) {
                r = limit;
                last = true;
            }
            if (!last) DrawIris(t.kind == 17, t.kind == 17 ? r : limit - r);
            break;
        }
        case 126:
        case 127: {
            // Timed fades step 17 per frame whatever k is. With duration 300, the first frame has
            // progress 283 and level 283 × 255 / 300 = 240; the product is taken in 64 bits.
            t.progress -= 17;
            last = t.progress <= 0 || t.duration <= 0;
            if (t.progress < 0) t.progress = 0;
            const int level =
                t.duration > 0 ? static_cast<int>(int64_t{t.progress} * 255 / t.duration) : 0;
            if (t.kind == 126) {
                DrawRuled(t.ruleImage, 255 - level, 64);
            } else {
                media_.SetBlendMode(0, level);
                media_.DrawImage(x0_, y0_, t.oldScreen, false);
            }
            break;
        }
        default:  // kinds without a drawing end at once
            last = true;
            break;
    }
    // The blend mode is restored to (0, 255), as set before the switch.
    media_.SetBlendMode(0, 255);
    if (last) FinishTransition();
}

void Scene::Shake(int kind, int amplitude, int durationMillis) {
    // Amplitude and duration keep only their low byte, and 0 picks the defaults 10 and 80.
    amplitude &= 0xFF;
    durationMillis &= 0xFF;
    if (amplitude == 0) amplitude = 10;
    if (durationMillis == 0) durationMillis = 80;
    // 80 gives 8 steps, or 4 in fast forward; there are never fewer than 2.
    int steps = durationMillis / (FastForward() ? 20 : 10);
    steps = std::max(steps, 2);
    // Kinds 0-3 are stored as 1-4, so 0 in shake_.kind means no shake.
    shake_.kind = std::clamp(kind, 0, 3) + 1;
    shake_.amplitude = amplitude;
    shake_.left = shake_.total = steps;
    shake_.tick = 0;
    state_.blockingPresentation = presentation::kMovie;
}

void Scene::ComputeShake() {
    // All offsets are reset on each call, so they return to 0 once a shake ends.
    sx_ = sy_ = bx_ = by_ = 0;
    ShakeState& s = shake_;
    // With no shake running, a symbol's tremble moves the board by a fresh random offset on each
    // call.
    if ((s.kind == 0 || s.total <= 0) && symbolTremble_) {
        constexpr int kTremble = 5;
        RandomSource& random = vars_.random();
        bx_ = static_cast<int>(random.Below(2 * kTremble)) - kTremble;
        by_ = static_cast<int>(random.Below(2 * kTremble)) - kTremble;
        return;
    }
    if (s.kind == 0 || s.total <= 0) return;
    const int a = s.amplitude;
    RandomSource& random = vars_.random();
    auto randomOffset = [&] { return static_cast<int>(random.Below(2 * a)) - a; };
    switch (s.kind) {
        case 1:
            // Kinds 1 and 2 alternate sign and shrink with left: a = 10 and total = 8 give 10 at
            // left 8, then -8 at left 7 (70 / 8).
            sx_ = a * s.left / s.total * (s.left % 2 ? -1 : 1);
            break;
        case 2:
            sy_ = a * s.left / s.total * (s.left % 2 ? -1 : 1);
            break;
        case 3:
            sx_ = randomOffset() * s.left / s.total;
            sy_ = randomOffset() * s.left / s.total;
            break;
        // Kind 4 moves the board offsets instead of the screen offsets, without shrinking.
        default:
            bx_ = randomOffset();
            by_ = randomOffset();
            break;
    }
    // left drops on every third call, so a shake lasts 3 × steps calls. At 0 the state is cleared
    // and presentation is unblocked.
    if (++s.tick % 3 == 0 && --s.left <= 0) {
        s = {};
        state_.blockingPresentation = presentation::kNone;
    }
}

}  // namespace velt
