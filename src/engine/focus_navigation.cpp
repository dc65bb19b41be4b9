/*
 * Gives the keyboard and pad focus its targets and moves it among them. CollectFocusTargets asks
 * the first open dialog, overlay or game mode for the rectangles a click reaches and tags them
 * with a context number. FocusNavigation::Update takes that scene again and again, keeping the
 * focused index while the context stays the same and starting over when it changes. Move steps
 * through the targets with MoveFocus, Engage and KeepsPointer hide the pointer until the real
 * mouse moves, PointerPoint puts the virtual pointer at the focused centre, and Draw frames the
 * focused target. Screens that keep no rectangle list are mapped by probing their hit tests on a
 * grid.
 */
#include "engine/focus_navigation.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>

#include "engine/engine.h"
#include "engine/system_commands.h"
#include "minigames/battle_screen.h"
#include "screens/backlog_list.h"
#include "screens/config_screen.h"
#include "screens/save_load_screen.h"
#include "screens/selection_tree_screen.h"
#include "screens/viewer_screen.h"
#include "text/choices.h"
#include "text/message_window.h"

namespace velt {
namespace {

// Context numbers of FocusScene: each menu or list its own, overlays and game modes by number.
constexpr int kConfirmationContext = 100;  // + the kind
constexpr int kSideMenuContext = 200;
constexpr int kPopupContext = 300;
constexpr int kMenuBarContext = 400;
// Overlay numbers and game modes are added to their bases, so overlay 3 gives 1003. The ranges
// stay apart only while confirmation kinds stay below 100 and overlays stay below 1000.
constexpr int kOverlayContext = 1000;   // + the overlay
constexpr int kGameModeContext = 2000;  // + the game mode

void Append(std::vector<FocusRect>& to, const std::vector<FocusRect>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Probes of the system screens lie this far apart; their buttons are larger.
constexpr int kProbeStep = 6;

// A system screen's targets through its hit test.
std::vector<FocusRect> ScreenTargets(Screen* screen, int width, int height) {
    // Every probed screen is sampled over the whole game picture with the same step. Each lambda
    // returns the screen's code at a point, 0 or less where there is no button.
    auto probe = [&](const std::function<int(int, int)>& codeAt) {
        return TargetsFromHitTest(width, height, kProbeStep, codeAt);
    };
    // The screen's type decides how it is probed, and the first cast that matches wins. An unknown
    // type or a null screen gives no targets.
    if (auto* s = dynamic_cast<SaveLoadScreen*>(screen))
        return probe([s](int x, int y) { return s->CodeAt(x, y); });
    if (auto* s = dynamic_cast<ConfigScreen*>(screen)) {
        if (s->fontPanelOpen())
            return probe([s](int x, int y) { return s->FontPanelCodeAt(x, y); });
        // A control's minus and plus buttons are targets of their own beside it.
        return probe([s](int x, int y) {
            int sub = 0;
            const int n = s->ControlAt(x, y, &sub);
            // With n = 2, sub 0 gives code 13 and sub 1 gives 14, so the control and its buttons
            // become separate targets. Codes of different controls stay apart while sub + 1 stays
            // within 0 to 3. Adding 1 to n keeps control 0 above the "nothing" code 0.
            return n < 0 ? 0 : (n + 1) * 4 + (sub + 1);
        });
    }
    if (auto* s = dynamic_cast<BacklogListScreen*>(screen))
        return probe([s](int x, int y) { return s->CodeAt(x, y); });
    if (auto* s = dynamic_cast<ViewerScreen*>(screen))
        return probe([s](int x, int y) { return s->CodeAt(x, y); });
    if (auto* s = dynamic_cast<SelectionTreeScreen*>(screen))
        return probe([s](int x, int y) { return s->CodeAt(x, y); });
    // The battle screen hands over its own rectangles, so it is not probed.
    if (auto* s = dynamic_cast<BattleScreen*>(screen)) return s->ButtonTargets();
    return {};
}

std::vector<FocusRect> QuickButtons(Engine& engine) {
    // Without a message window there are no quick buttons.
    TextWindow* window = engine.parts().window;
    return window ? window->QuickButtonTargets() : std::vector<FocusRect>{};
}

}  // namespace

int MoveFocus(const std::vector<FocusRect>& targets, int from, FocusDirection direction) {
    const int n = static_cast<int>(targets.size());
    if (n == 0) return -1;
    const bool forward = direction == FocusDirection::kDown ||
                         direction == FocusDirection::kRight || direction == FocusDirection::kNext;
    // An index out of range counts as no focus. Down, right and next start at 0, and up, left and
    // previous start at n - 1.
    if (from < 0 || from >= n) return forward ? 0 : n - 1;
    // Next and previous wrap around. With n = 5, next from 4 gives (4 + 1) % 5 = 0, and previous
    // from 0 gives (0 + 5 - 1) % 5 = 4.
    if (direction == FocusDirection::kNext) return (from + 1) % n;
    if (direction == FocusDirection::kPrevious) return (from + n - 1) % n;

    const FocusRect& a = targets[static_cast<size_t>(from)];
    int best = -1;
    int64_t bestScore = std::numeric_limits<int64_t>::max();
    for (int i = 0; i < n; ++i) {
        if (i == from) continue;
        const FocusRect& b = targets[static_cast<size_t>(i)];
        const int dx = b.centreX() - a.centreX(), dy = b.centreY() - a.centreY();
        int along = 0, across = 0;
        // Each direction is turned into a distance along it and an offset across it. Right is the
        // default branch.
        switch (direction) {
            case FocusDirection::kUp:
                along = -dy, across = dx;
                break;
            case FocusDirection::kDown:
                along = dy, across = dx;
                break;
            case FocusDirection::kLeft:
                along = -dx, across = dy;
                break;
            default:
                along = dx, across = dy;
                break;
        }
        // Targets level with the current one or behind it are skipped. Up and down therefore never
        // reach a target whose centre is on the same row.
        if (along <= 0) continue;
        // A target 40 px down and 10 px aside scores 40 + 2·10 = 60, which beats one 30 down and
        // 20 aside (70). The 64-bit sum cannot overflow for int offsets.
        const int64_t score =
            static_cast<int64_t>(along) + 2 * static_cast<int64_t>(std::abs(across));
        // The comparison is strict, so on a tie the lower index wins.
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    // -1 means nothing lies that way, and Move then leaves the focus where it is.
    return best;
}

std::vector<FocusRect> TargetsFromHitTest(int width, int height, int step,
                                          const std::function<int(int x, int y)>& codeAt) {
    struct Box {
        int x1, y1, x2, y2;
    };
    // The map keeps the boxes sorted by code. That sorting sets the output order and with it the
    // order that next and previous follow.
    std::map<int, Box> boxes;
    // A step below 1 is raised to 1 so that the loops always advance.
    if (step < 1) step = 1;
    // Probes sit at the centres of step-sized cells. With step 6 they fall at 3, 9, 15 and so on.
    for (int y = step / 2; y < height; y += step) {
        for (int x = step / 2; x < width; x += step) {
            const int code = codeAt(x, y);
            if (code <= 0) continue;
            // A code's first probe starts its box at that point, and later probes widen it. Probes
            // of one code in two separate places make a single box that spans both.
            auto [it, fresh] = boxes.try_emplace(code, Box{x, y, x, y});
            if (fresh) continue;
            Box& b = it->second;
            b.x1 = std::min(b.x1, x), b.y1 = std::min(b.y1, y);
            b.x2 = std::max(b.x2, x), b.y2 = std::max(b.y2, y);
        }
    }
    std::vector<FocusRect> out;
    for (const auto& [code, b] : boxes) {
        // The probes' box widened by half a step each way: about the target's own rectangle.
        const int half = step / 2;
        // Probes from x 3 to 27 with step 6 give x = 0 and width 24 + 6 = 30. A button hit by a
        // single probe gets a box of step × step.
        out.push_back({b.x1 - half, b.y1 - half, b.x2 - b.x1 + step, b.y2 - b.y1 + step});
    }
    return out;
}

FocusScene CollectFocusTargets(Engine& engine) {
    FocusScene scene;
    const GameState& s = engine.state();
    // Each dialog here returns at once, so an open confirmation hides the menus and screens
    // beneath it from the focus.
    if (SystemScreens* screens = engine.parts().screens) {
        const Confirmations& c = screens->confirmations();
        if (c.open()) {
            scene.context = kConfirmationContext + c.kind();
            const int w = c.buttonWidth(), h = c.buttonHeight();
            if (c.HasYesButton()) scene.targets.push_back({c.yesX(), c.yesY(), w, h});
            // A quick-save notice gets no "no" button. If neither button is added, the start focus
            // below becomes -1.
            if (c.kind() != confirm::kQuickSaved) scene.targets.push_back({c.noX(), c.noY(), w, h});
            // A question starts on its "no", so that a hasty press does not end the game.
            scene.startFocus = static_cast<int>(scene.targets.size()) - 1;
            return scene;
        }
        if (screens->sideMenu().open()) {
            scene.context = kSideMenuContext;
            scene.startFocus = 0;
            scene.targets = screens->sideMenu().ButtonTargets();
            return scene;
        }
        const PopupMenu& popup = screens->popup();
        if (popup.open()) {
            scene.context = kPopupContext;
            scene.startFocus = 0;
            // Popup entries are numbered from 1, and disabled ones are skipped, so target indices
            // need not match entry numbers. Entry 3's row starts at y() + 1 + 2·kRowHeight.
            for (int entry = 1; entry <= popup.entries(); ++entry) {
                if (!popup.enabled(entry)) continue;
                scene.targets.push_back({popup.x(),
                                         popup.y() + 1 + (entry - 1) * PopupMenu::kRowHeight,
                                         PopupMenu::kWidth, PopupMenu::kRowHeight});
            }
            return scene;
        }
        const MenuBar& bar = screens->menuBar();
        if (bar.open()) {
            scene.context = kMenuBarContext;
            scene.startFocus = 0;
            // The bar lies along the top of the window, above the game picture's origin when
            // the picture is letterboxed. Each cell's target is drawn inside the bar, so that the
            // highlight around it stays on screen.
            constexpr int kInset = 5;
            // As in the popup, disabled bar entries leave gaps in position but not in the target
            // list.
            for (int entry = 1; entry <= bar.entries(); ++entry) {
                if (!bar.enabled(entry)) continue;
                scene.targets.push_back({(entry - 1) * MenuBar::kCellWidth + kInset,
                                         kInset - s.screenOffsetY, MenuBar::kCellWidth - 2 * kInset,
                                         MenuBar::kHeight - 2 * kInset});
            }
            return scene;
        }
    }
    // An open overlay outranks the game mode. An overlay whose screen is not one of the probed
    // types offers no targets.
    if (s.overlayScreen != overlay::kNone) {
        scene.context = kOverlayContext + s.overlayScreen;
        scene.startFocus = 0;
        scene.targets =
            ScreenTargets(engine.OverlayScreen(s.overlayScreen), s.screenWidth, s.screenHeight);
        return scene;
    }
    scene.context = kGameModeContext + s.gameMode;
    switch (s.gameMode) {
        case mode::kChoice:
            scene.startFocus = 0;
            if (ChoicePresenter* choices = engine.parts().choices) {
                for (const ChoicePresenter::Button& b : choices->buttons())
                    scene.targets.push_back({b.rect.left, b.rect.top, b.rect.right - b.rect.left,
                                             b.rect.bottom - b.rect.top});
            }
            // The quick buttons follow the choices, so next reaches them after the last choice.
            Append(scene.targets, QuickButtons(engine));
            break;
        case mode::kClickMap:
            scene.startFocus = 0;
            if (ChoicePresenter* choices = engine.parts().choices) {
                for (const ClickMap::Entry& e : choices->clickMap().entries()) {
                    // Disabled click-map regions are not targets.
                    if (!e.enabled) continue;
                    scene.targets.push_back({e.rect.left, e.rect.top, e.rect.right - e.rect.left,
                                             e.rect.bottom - e.rect.top});
                }
            }
            break;
        case mode::kScript:
            // Script mode leaves startFocus at -1, so no target is focused until the player moves.
            scene.targets = QuickButtons(engine);
            break;
        default:
            scene.startFocus = 0;
            // Any other mode probes the screen registered for that mode.
            scene.targets =
                ScreenTargets(engine.GameModeScreen(s.gameMode), s.screenWidth, s.screenHeight);
            break;
    }
    return scene;
}

void FocusNavigation::Update(FocusScene scene) {
    // The first scene ever taken counts as a new context, since there is nothing to compare it
    // with.
    const bool sameContext = sceneKnown_ && scene.context == scene_.context;
    const int count = static_cast<int>(scene.targets.size());
    int next = -1;
    // With 3 targets and focus 5 the focus moves to 2. With no targets, count - 1 gives -1, which
    // means no focus.
    if (sameContext) {
        // The same place when it is still there (a page of slots turned), else the nearest one.
        next = focus_ < count ? focus_ : count - 1;
    } else if (scene.startFocus >= 0 && scene.startFocus < count) {
        // A new context uses its start focus only when that index is in range. Otherwise nothing
        // is focused.
        next = scene.startFocus;
    }
    // A change is reported unless the index and its rectangle are both unchanged, so a turned page
    // with a new rectangle at the same index is read aloud. Losing the focus (next -1) reports no
    // change.
    if (next >= 0) {
        const bool hadSame =
            sameContext && next == focus_ && focus_ < static_cast<int>(scene_.targets.size()) &&
            scene_.targets[static_cast<size_t>(focus_)] == scene.targets[static_cast<size_t>(next)];
        if (!hadSame) changed_ = true;
    }
    focus_ = next;
    scene_ = std::move(scene);
    sceneKnown_ = true;
}

bool FocusNavigation::Move(FocusDirection direction) {
    const int next = MoveFocus(scene_.targets, focus_, direction);
    // Move returns false and keeps the focus when no target lies that way or when a single target
    // wraps onto itself.
    if (next < 0 || next == focus_) return false;
    focus_ = next;
    changed_ = true;
    return true;
}

void FocusNavigation::Engage(MediaLayer& media, int pointerX, int pointerY) {
    // The real pointer position is stored so that KeepsPointer can tell when the mouse has moved
    // away.
    realX_ = pointerX;
    realY_ = pointerY;
    // The cursor is hidden only when the focus first comes into use, so repeated calls do not call
    // the media layer again.
    if (!engaged_) media.ShowMouseCursor(false);
    engaged_ = true;
}

void FocusNavigation::Disengage(MediaLayer& media) {
    if (engaged_) media.ShowMouseCursor(true);
    engaged_ = false;
}

bool FocusNavigation::KeepsPointer(MediaLayer& media, int pointerX, int pointerY) {
    if (!engaged_) return false;
    // Any change of the real pointer, even by one pixel, ends the focus and shows the cursor
    // again.
    if (pointerX != realX_ || pointerY != realY_) {
        Disengage(media);
        return false;
    }
    return true;
}

void FocusNavigation::PointerPoint(int width, int height, int* x, int* y) const {
    if (const FocusRect* f = focused()) {
        *x = f->centreX();
        *y = f->centreY();
        return;
    }
    // Inside the picture, where a click reaches the text and no button: a few places are tried
    // from the upper middle, where pictures seldom put buttons.
    const int candidates[][2] = {{width / 2, height / 4},
                                 {width / 4, height / 4},
                                 {width * 3 / 4, height / 4},
                                 {width / 2, height / 2},
                                 {2, 2}};
    // The candidates are tried in order, and the first one inside no target wins. If every
    // candidate is covered, (2, 2) is used even though it lies on a target.
    for (const auto& c : candidates) {
        bool free = true;
        for (const FocusRect& t : scene_.targets)
            if (t.Contains(c[0], c[1])) free = false;
        if (free) {
            *x = c[0];
            *y = c[1];
            return;
        }
    }
    *x = 2;
    *y = 2;
}

void FocusNavigation::Draw(MediaLayer& media, int originX, int originY) const {
    const FocusRect* f = focused();
    if (!engaged_ || !f) return;
    // The target's game-screen coordinates are moved into the back buffer by the picture's origin.
    const int x1 = originX + f->x, y1 = originY + f->y;
    const int x2 = x1 + f->width, y2 = y1 + f->height;
    media.SetBlendMode(0, 255);
    // A bright frame three pixels wide just outside the target, set off by dark lines on both
    // sides so that it shows on light and dark pictures alike.
    media.DrawRect(x1 - 5, y1 - 5, x2 + 5, y2 + 5, 0xFF000000u, false);
    // The frame runs dark at offset 5, bright at offsets 4 to 2 and dark again at offset 1,
    // outside the target on every side.
    for (int i = 2; i <= 4; ++i) media.DrawRect(x1 - i, y1 - i, x2 + i, y2 + i, 0xFFFFD000u, false);
    media.DrawRect(x1 - 1, y1 - 1, x2 + 1, y2 + 1, 0xFF000000u, false);
}

}  // namespace velt
