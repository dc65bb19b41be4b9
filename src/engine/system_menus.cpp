// The engine's menus: the right-click rule, the popup menu, and what their entries do. The menus
// themselves (geometry, enabling, drawing) are in screens/; this file decides when they open and
// carries out the chosen commands through the parts that own them.
#include <memory>

#include "archive/resource_loader.h"
#include "engine/engine.h"
#include "engine/screen_modes.h"
#include "engine/script_runner.h"
#include "engine/system_commands.h"
#include "screens/save_load_screen.h"
#include "text/glyph_system.h"

namespace velt {
namespace {

// The message window's actions the menus share with its quick buttons.
constexpr int kActionSkip = 1;
constexpr int kActionHideWindow = 2;
constexpr int kActionBacklog = 3;
constexpr int kActionAuto = 4;
constexpr int kActionCoverPicture = 16;

// The right-click setting and the installation's own right-click action.
enum RightClickSetting { kRightPopup, kRightHideWindow, kRightSkip, kRightInstalled, kRightCover };
enum InstalledRightClick { kInstalledConfig, kInstalledCover, kInstalledAuto };

// Of the menus only the side menu owns the input while it is open.
static_assert(SystemScreens::kSideMenu == SystemMenu::kOpenOwningInput);

}  // namespace

// Wraps the engine's debug font as the writer the menus draw their captions with. The lambda
// captures the engine by reference, so the writer must not outlive it. Each call draws the
// Shift_JIS caption at x, y into the given view, cut at maxWidth.
menu_pixels::CaptionWriter MenuCaptionWriter(Engine& engine) {
    return [&engine](PixelView view, std::string_view sjis, int x, int y, uint32_t colour,
                     int maxWidth) {
        engine.glyphs().debugFont().DrawText(sjis, x, y, view, colour, maxWidth);
    };
}

// Checks the popup, then the menu bar, then the side menu, so if more than one were open the popup
// is the one reported.
int SystemScreens::OpenMenu() const {
    if (popup_->open()) return kPopupMenu;
    if (menuBar_->open()) return kMenuBar;
    if (sideMenu_->open()) return kSideMenu;
    return kNoMenu;
}

// Each path that closes a menu ends here, putting the window menu back to its in-play state.
void SystemScreens::MenuClosed() {
    RefreshWindowMenu(window_menu::kPlay);
}

void SystemScreens::Close() {
    // The open state is taken before closing, since afterwards OpenMenu would always answer
    // kNoMenu. The window menu is refreshed only when something had been open.
    const bool wasOpen = OpenMenu() != kNoMenu;
    popup_->Close();
    menuBar_->Close();
    sideMenu_->Close();
    if (wasOpen) MenuClosed();
}

// True only in choice or click-map mode, with a script runner present whose core names a nonzero
// cancel target.
bool SystemScreens::ChoiceTakesRightClick() {
    const int gm = engine_.state().gameMode;
    if (gm != mode::kChoice && gm != mode::kClickMap) return false;
    ScriptRunner* runner = engine_.parts().runner;
    return runner && runner->core().cancelTarget() != 0;
}

// Sees a mouse press before anything else, and true means the press was used up. With any menu
// open every press goes to it. A running movie, an open confirmation or manga interaction pass the
// press on, and otherwise only the right button leads anywhere.
bool SystemScreens::PressFirst(int bits) {
    if (OpenMenu() != kNoMenu) return OpenMenuPress(bits);
    SceneSystem& scene = engine_.scene();
    if (scene.MovieRunning() || confirmations_->open() || scene.MangaInteractionActive())
        return false;
    if (!(bits & kMouseRight)) return false;
    return RightClick();
}

bool SystemScreens::RightClick() {
    GameState& s = engine_.state();
    VariableStore& vars = engine_.vars();
    // A right click first ends the fast-forward, else the automatic mode.
    if (s.skipMode) {
        // Both skip flags and the mirror word are cleared. ReadTextCheck, under skip setting 1,
        // copies secondSkipFlag back into skipMode on the next read line, so clearing only
        // skipMode would let the fast-forward resume.
        s.skipMode = 0;
        s.secondSkipFlag = 0;
        vars.SetS(sword::kSkipMirror, 0);
        engine_.messageWindow().RefreshQuickButtons();
        return true;
    }
    if (s.autoMode) {
        s.autoMode = 0;
        engine_.messageWindow().RefreshQuickButtons();
        return true;
    }
    // A choice with a "CANCEL" branch takes the right click itself.
    if (ChoiceTakesRightClick()) return false;
    // Battles, no play in progress and any overlay screen leave the right click alone; false
    // passes the press on.
    if (s.gameMode == mode::kBattle || engine_.PlayKind() == play_kind::kNone ||
        s.overlayScreen != overlay::kNone)
        return false;
    // Values of the right-click word outside the five settings fall to the default and pass the
    // press on.
    switch (vars.G(gword::kRightClick)) {
        case kRightPopup:
            // With the save control at kEndOnly or above no popup is offered and the click passes
            // on.
            if (vars.S(sword::kSaveControl) >= save_control::kEndOnly) return false;
            OpenPopup();
            return true;
        case kRightHideWindow:
            return WindowAction(kActionHideWindow);
        case kRightSkip:
            return WindowAction(kActionSkip);
        case kRightInstalled:
            // The installation's own choice decides here; unknown options pass the click on.
            switch (engine_.settings().systemMenuOptions) {
                case kInstalledConfig:
                    // Nothing to open without a configuration screen.
                    if (!engine_.OverlayScreen(overlay::kConfig)) return false;
                    engine_.OpenOverlay(overlay::kConfig);
                    return true;
                case kInstalledCover:
                    return engine_.RunPlayerAction(kActionCoverPicture);
                case kInstalledAuto:
                    return WindowAction(kActionAuto);
                default:
                    return false;
            }
        case kRightCover:
            return engine_.RunPlayerAction(kActionCoverPicture);
        default:
            return false;
    }
}

// Builds the popup's rules from the save control, title mode, read state and skip setting. The
// popup offers its quick save and load entries only when a quick save page above 0 is configured.
// The window menu goes to its end-only state only if the popup really opened.
void SystemScreens::OpenPopup() {
    const GameState& s = engine_.state();
    const VariableStore& vars = engine_.vars();
    PopupRules rules;
    rules.saveControl = vars.S(sword::kSaveControl);
    rules.titleMode = titleMode_;
    rules.messageRead = vars.S(sword::kReadBefore) != 0;
    rules.skipSetting = vars.G(gword::kSkipSetting);
    const int entries = engine_.settings().saveLoad.quickSavePage > 0
                            ? popup_entry::kMaxEntries
                            : popup_entry::kWithoutQuickSave;
    popup_->Open(s.mouseX, s.mouseY, s.screenWidth, s.screenHeight, entries, rules);
    if (popup_->open()) RefreshWindowMenu(window_menu::kEndOnly);
}

bool SystemScreens::OpenMenuPress(int bits) {
    const GameState& s = engine_.state();
    if (popup_->open()) {
        // Click may close the popup itself. The window menu is reset before the chosen entry runs,
        // and entry 0 means nothing was chosen.
        const int entry = popup_->Click(bits, s.mouseX, s.mouseY);
        if (!popup_->open()) MenuClosed();
        if (entry != 0) RunPopupEntry(entry);
    } else if (menuBar_->open()) {
        const int entry = menuBar_->Click(bits, s.mouseX);
        if (!menuBar_->open()) MenuClosed();
        if (entry != 0) RunMenuBarEntry(entry);
    } else if (sideMenu_->open()) {
        // A right press is taken without effect; the left one marks a button for its release.
        sideMenu_->Press(bits);
    }
    // Always true: a press made while a menu is open is never passed on.
    return true;
}

void SystemScreens::RunPopupEntry(int entry) {
    // Unknown entries do nothing.
    switch (entry) {
        case popup_entry::kHideWindow:
            WindowAction(kActionHideWindow);
            break;
        case popup_entry::kSkip:
            WindowAction(kActionSkip);
            break;
        case popup_entry::kAuto:
            WindowAction(kActionAuto);
            break;
        case popup_entry::kBacklog:
            WindowAction(kActionBacklog);
            break;
        case popup_entry::kQuickSave:
            engine_.saveService().QuickSave();
            break;
        case popup_entry::kQuickLoad:
            engine_.saveService().QuickLoad();
            break;
        default:
            break;
    }
}

// The message window's action; without the engine's own window (a test's stand-in) the plain
// state change stands in for it.
bool SystemScreens::WindowAction(int action) {
    // With the engine's own window present its player action does the work and its answer is
    // returned.
    if (engine_.parts().window) return engine_.RunPlayerAction(action);
    GameState& s = engine_.state();
    switch (action) {
        case kActionSkip:
            // Skip toggles and mirrors the new value into the skip word; unknown actions answer
            // false.
            s.skipMode = s.skipMode ? 0 : 1;
            engine_.vars().SetS(sword::kSkipMirror, s.skipMode);
            return true;
        case kActionHideWindow:
            engine_.HideMessageWindow();
            return true;
        case kActionBacklog:
            engine_.OpenOverlay(overlay::kBacklog);
            return true;
        case kActionAuto:
            // Turning the automatic mode on or off always ends the fast-forward first.
            s.skipMode = 0;
            s.autoMode = s.autoMode ? 0 : 1;
            return true;
        default:
            return false;
    }
}

bool SystemScreens::ConfigAvailable() {
    return engine_.OverlayScreen(overlay::kConfig) != nullptr;
}

// The bar's rules mark whether the configuration or save/load screen is up and whether a
// configuration screen exists. Recollection play gets bar_entry::kMaxEntries entries and other
// play bar_entry::kWindowMode.
void SystemScreens::OpenMenuBar() {
    const int overlay = engine_.state().overlayScreen;
    MenuBarRules rules;
    rules.saveControl = engine_.vars().S(sword::kSaveControl);
    rules.titleMode = titleMode_;
    rules.screenOpen = overlay == overlay::kConfig || overlay == overlay::kSaveLoad;
    rules.configAvailable = ConfigAvailable();
    const int entries = engine_.PlayKind() == play_kind::kRecollection ? bar_entry::kMaxEntries
                                                                       : bar_entry::kWindowMode;
    menuBar_->Open(engine_.state().screenWidth, entries, rules);
    if (menuBar_->open()) RefreshWindowMenu(window_menu::kEndOnly);
}

// Refuses while a menu or confirmation is open, in window mode, or when a side menu exists. It is
// allowed over the configuration or save/load screen, or over the game in modes kScript to kViewer
// unless the backlog is up, and answers whether the bar opened.
bool SystemScreens::OpenMenuBarForKeys() {
    const GameState& s = engine_.state();
    if (OpenMenu() != kNoMenu || confirmations_->open()) return false;
    if (screenMode() == screen_mode::kWindow || HasSideMenu()) return false;
    const bool overScreen =
        s.overlayScreen == overlay::kConfig || s.overlayScreen == overlay::kSaveLoad;
    const bool overGame = s.overlayScreen != overlay::kBacklog && s.gameMode >= mode::kScript &&
                          s.gameMode <= mode::kViewer;
    if (!overScreen && !overGame) return false;
    OpenMenuBar();
    return menuBar_->open();
}

void SystemScreens::RunMenuBarEntry(int entry) {
    switch (entry) {
        // Ending, going to title and ending a recollection ask for confirmation first, while save,
        // load and configuration open their screens at once.
        case bar_entry::kEndGame:
            AskConfirmation(confirm::kEndGame);
            break;
        case bar_entry::kToTitle:
            AskConfirmation(confirm::kToTitle);
            break;
        case bar_entry::kSave:
            engine_.OpenOverlay(overlay::kSaveLoad);
            break;
        case bar_entry::kLoad:
            engine_.OpenOverlay(overlay::kSaveLoad, save_screen::kOpenLoad);
            break;
        case bar_entry::kConfig:
            engine_.OpenOverlay(overlay::kConfig);
            break;
        case bar_entry::kWindowMode:
            SwitchScreenMode(screen_mode::kWindow);
            break;
        case bar_entry::kEndRecollection:
            AskConfirmation(confirm::kEndRecollection);
            break;
        default:
            break;
    }
}

int SystemScreens::screenMode() const {
    return engine_.screenModes().mode();
}

int SystemScreens::SwitchScreenMode(int mode) {
    return engine_.screenModes().Switch(mode);
}

// Follows the mouse. The popup only tracks it, the bar closes once the mouse leaves the top strip,
// and the side menu closes when its Hover reports the mouse has left.
void SystemScreens::Hover() {
    const GameState& s = engine_.state();
    if (popup_->open()) {
        popup_->Hover(s.mouseX, s.mouseY);
        return;
    }
    // The menu bar belongs to the top strip of the window in the full-screen modes.
    const bool inStrip = s.windowMouseY >= 0 && s.windowMouseY < MenuBar::kHeight;
    if (menuBar_->open()) {
        if (inStrip) {
            menuBar_->Hover(s.mouseX);
        } else {
            menuBar_->Close();
            MenuClosed();
        }
        return;
    }
    if (sideMenu_->open()) {
        if (!sideMenu_->Hover(s.mouseX, s.mouseY)) {
            sideMenu_->Close();
            MenuClosed();
        }
        return;
    }
    if (OpenMenu() != kNoMenu) return;
    // The bar is hovered right after opening so the entry under the mouse is tracked in the same
    // pass.
    if (screenMode() != screen_mode::kWindow && !HasSideMenu() && inStrip) {
        OpenMenuBar();
        menuBar_->Hover(s.mouseX);
        return;
    }
    // Not over the title, the backlog, the configuration or save/load screen, nor while a movie
    // holds the game.
    const bool sideBlocked =
        titleMode_ == title_mode::kTitle ||
        (s.overlayScreen >= overlay::kBacklog && s.overlayScreen <= overlay::kSaveLoad) ||
        s.blockingPresentation == presentation::kMovie;
    if (!sideBlocked && sideMenu_->InOpeningArea(s.mouseX, s.mouseY)) OpenSideMenu();
}

// The side menu acts on release. A button marked by the press runs only when the release also
// closes the menu, slot 0 means none, and the window menu is reset before the button runs.
void SystemScreens::Release(int bits) {
    if (!sideMenu_->open()) return;
    const int slot = sideMenu_->Release(bits);
    if (sideMenu_->open()) return;
    MenuClosed();
    if (slot != 0) RunSideButton(slot);
}

// Only with a side menu. A missing loader or image gives the picture handle -1 instead of a load.
void SystemScreens::SetUpSideMenu() {
    if (!HasSideMenu()) return;
    ResourceLoader* loader = engine_.loader();
    sideMenu_->LoadPictures([loader](const std::string& name) -> PixelBufferHandle {
        if (!loader || !loader->ImageExists(name)) return -1;
        return loader->LoadImage(name);
    });
    BuildWindowMenu();
}

void SystemScreens::OpenSideMenu() {
    const GameState& s = engine_.state();
    const VariableStore& vars = engine_.vars();
    SideMenuRules rules;
    rules.saveControl = vars.S(sword::kSaveControl);
    rules.titleMode = titleMode_;
    rules.screenMode = screenMode();
    // Any scale other than exactly 1.0 counts as magnified.
    rules.magnified = s.windowScale != 1.0;
    rules.pictureView = false;  // no gallery yet
    rules.playKind = engine_.PlayKind();
    rules.gameMode = s.gameMode;
    rules.windowHidden = s.overlayScreen == overlay::kWindowHidden;
    rules.configAvailable = ConfigAvailable();
    // The second argument is true when the shorten-effects word is 0.
    sideMenu_->Open(SideMenuButtonsEnabled(rules), vars.G(gword::kShortenEffects) == 0);
    // Unlike the popup and bar, this refresh does not check that the menu opened.
    RefreshWindowMenu(window_menu::kEndOnly);
}

void SystemScreens::RunSideButton(int slot) {
    namespace sb = side_button;
    GameState& s = engine_.state();
    switch (slot) {
        case sb::kEndGame:
            AskConfirmation(confirm::kEndGame);
            break;
        case sb::kToTitle:
            AskConfirmation(confirm::kToTitle);
            break;
        case sb::kViewerExit:
            // In the viewer the viewer screen is ended and the mode set back to script before
            // going to the title. In recollection play it asks for confirmation, and otherwise the
            // button does nothing.
            if (s.gameMode == mode::kViewer) {
                engine_.EndGameModeScreen(mode::kViewer);
                s.gameMode = mode::kScript;
                GoToTitle(engine_);
            } else if (engine_.PlayKind() == play_kind::kRecollection) {
                AskConfirmation(confirm::kEndRecollection);
            }
            break;
        case sb::kSave:
            // The save screen's thumbnail is taken from the frame without the menu.
            engine_.scene().Compose();
            engine_.OpenOverlay(overlay::kSaveLoad);
            break;
        case sb::kLoad:
            engine_.OpenOverlay(overlay::kSaveLoad, save_screen::kOpenLoad);
            break;
        case sb::kQuickSave:
            // As with Save, the frame is composed first so the quick save's picture lacks the
            // menu.
            engine_.scene().Compose();
            engine_.saveService().QuickSave();
            break;
        case sb::kQuickLoad:
            engine_.saveService().QuickLoad();
            break;
        case sb::kBacklog:
            WindowAction(kActionBacklog);
            break;
        case sb::kAuto:
            WindowAction(kActionAuto);
            break;
        case sb::kSkip:
            WindowAction(kActionSkip);
            break;
        case sb::kConfig:
            engine_.OpenOverlay(overlay::kConfig);
            break;
        case sb::kWindowMode:
            SwitchScreenMode(screen_mode::kWindow);
            break;
        case sb::kFullScreen:
            SwitchScreenMode(screen_mode::kFullScreen);
            break;
        case sb::kMaximised:
            SwitchScreenMode(screen_mode::kMaximised);
            break;
        case sb::kStandardSize:
            // The state's scale is set to 1.0 along with the media layer's, so the magnified test
            // in OpenSideMenu agrees with the window.
            s.windowScale = 1.0;
            engine_.media().SetWindowScale(1.0, -1.0);
            break;
        default:
            break;  // close, and the gallery's picture view (no gallery yet)
    }
}

}  // namespace velt
