// The save part in the engine: save and load, the menus and confirmation panels, the title state
// and the system commands of scripts (GAMEINIT, TITLEMODE, SAVECTRL, LOAD, FLAGSET, ...).
#pragma once

#include <memory>
#include <string>

#include "game/game_hooks.h"
#include "game/subsystems.h"
#include "save/save_game.h"
#include "screens/confirmations.h"
#include "screens/menu_bar.h"
#include "screens/popup_menu.h"
#include "screens/side_menu.h"

namespace velt {

class CommandRegistry;
class Engine;

// Implements the system menu (the popup menu, the menu bar, the side menu, the window menu and
// the confirmations) and owns the save state.
class SystemScreens : public SystemMenu {
  public:
    explicit SystemScreens(Engine& engine);
    ~SystemScreens() override;

    SaveGame& save() { return *save_; }
    Confirmations& confirmations() { return *confirmations_; }
    GameHooks& gameHooks() { return hooks_; }

    // Title mode: 0 game, 1 title screen, 2 and 3 special title states.
    void SetTitleMode(int mode) { titleMode_ = mode; }
    // SAVECTRL was run at least once (the window menu then offers its save items).
    bool saveControlSet() const { return saveControlSet_; }
    void MarkSaveControlSet() { saveControlSet_ = true; }
    // The window menu's items enabled for what the caller allows (0 everything, 1 no saving, 2
    // no saving or loading, 3 nothing but ending, 4 as 0), narrowed by the save control S0.
    // Saving stays forbidden, for the quick save too, outside states 0 and 4.
    void RefreshWindowMenu(int state);
    bool SavingForbidden() const {
        return menuState_ != window_menu::kPlay && menuState_ != window_menu::kAsPlay;
    }

    // Start-up, once the archives are open: "_sys_mes".
    void LoadGameData();
    // The panel's frame and drawing, then the open menu, from the composer.
    void DrawLayer();

    // ---- menus (system_menus.cpp) ----
    // The open menu (also the system menu's State()); only the side menu owns the input.
    enum OpenMenuKind { kNoMenu = 0, kPopupMenu = 1, kMenuBar = 2, kSideMenu = 3 };
    int OpenMenu() const;
    PopupMenu& popup() { return *popup_; }
    MenuBar& menuBar() { return *menuBar_; }
    SideMenu& sideMenu() { return *sideMenu_; }
    // Start-up, with the message window's pictures: the side menu's pictures; a game with a side
    // menu then loses its window menu.
    void SetUpSideMenu();
    // The screen mode: 0 window, 1 full screen, 2 maximised (the engine's ScreenModes). A switch
    // answers 0 when it switched or the mode was current, 1 when the mode could not be set.
    int screenMode() const;
    int SwitchScreenMode(int mode);
    // The menu bar opened from the keyboard or a pad, where the pointer in the top strip would
    // open it (a full-screen mode without a side menu, no other menu open, over a game mode with
    // the menus or the configuration or save/load screen); false when it does not open there.
    bool OpenMenuBarForKeys();

    // ---- SystemMenu ----
    bool ConfirmationOpen() override { return confirmations_->open(); }
    void ConfirmationPress(int bits) override { confirmations_->Click(bits); }
    void ConfirmationHover() override { confirmations_->Hover(); }
    void AskConfirmation(int kind) override { confirmations_->Show("", kind); }
    int TitleMode() override { return titleMode_; }
    void ClearSaveTitle() override { save_->names().names[kSaveTitleEntry].clear(); }
    // The window menu of window mode (none when the layout defines a side menu).
    void BuildWindowMenu() override;
    bool HasSideMenu() override;
    bool WindowScreenMode() override { return screenMode() == screen_mode::kWindow; }
    int State() override { return OpenMenu(); }
    bool PressFirst(int bits) override;
    bool OpenMenuPress(int bits) override;
    void Hover() override;
    void Release(int bits) override;
    void Close() override;
    // Forever while no panel, notice or menu is open; else 0.
    int QuietFrames() override {
        return confirmations_->open() || OpenMenu() != kNoMenu ? 0 : kQuietForever;
    }

  private:
    // The right click with no menu open.
    bool RightClick();
    bool ChoiceTakesRightClick();
    void OpenPopup();
    void RunPopupEntry(int entry);
    void OpenMenuBar();
    void RunMenuBarEntry(int entry);
    bool ConfigAvailable();
    void RemoveWindowMenu();
    void OpenSideMenu();
    void RunSideButton(int slot);
    bool WindowAction(int action);
    void MenuClosed();

    Engine& engine_;
    std::unique_ptr<SaveParts> parts_;
    std::unique_ptr<SaveGame> save_;
    std::unique_ptr<Confirmations> confirmations_;
    std::unique_ptr<PopupMenu> popup_;
    std::unique_ptr<MenuBar> menuBar_;
    std::unique_ptr<SideMenu> sideMenu_;
    GameHooks hooks_;
    int titleMode_ = 0;
    int menuState_ = window_menu::kPlay;
    bool saveControlSet_ = false;
    bool recollectionItem_ = false;
};

// The engine's SystemScreens, or null when it is not installed (a test with another system menu).
SystemScreens* SystemScreensOf(Engine& engine);

// Menu captions in the plain system font.
menu_pixels::CaptionWriter MenuCaptionWriter(Engine& engine);

// Back to the title: title mode 1, no saving or loading from the menus, the scene reset, a fade
// to black drawn to its end, then the title script.
void GoToTitle(Engine& engine);

void RegisterSystemCommands(CommandRegistry& commands, SystemScreens& screens);

}  // namespace velt
