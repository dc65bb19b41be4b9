// The engine's menus through the dispatch, with the engine's own system-menu part: what a right
// click does, and the popup menu's entries carried out.
#include <gtest/gtest.h>

#include "base/file_io.h"
#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "engine/system_commands.h"
#include "engine/test_subsystems.h"
#include "game/config_text.h"
#include "platform/headless_media.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

class SystemMenus : public ::testing::Test {
  public:
    static constexpr int kW = 640, kH = 480;

    void SetUp() override { Make(Settings()); }

    static InstallationSettings Settings() {
        InstallationSettings settings;
        settings.screenWidth = kW;
        settings.screenHeight = kH;
        settings.saveLoad.quickSavePage = 10;
        return settings;
    }

    void Make(InstallationSettings settings) {
        engine = std::make_unique<Engine>(media, std::move(settings));
        auto wi = std::make_unique<RecordingWindow>();
        auto sv = std::make_unique<RecordingSaveService>();
        window = wi.get();
        engine->Install(std::move(wi));
        InstallSavePart(*engine);
        engine->Install(std::move(sv));  // after the save part, which brings its own
        save = static_cast<RecordingSaveService*>(&engine->saveService());
        screens = SystemScreensOf(*engine);
        ASSERT_TRUE(screens);
        // The display offers a wide mode for the full screen of this 4:3 game.
        media.SetDisplayModes({{854, 480, 32, 60}});
        ASSERT_EQ(media.MediaInit(), 0);
        screens->BuildWindowMenu();
        state().gameMode = mode::kScript;
        engine->SetPlayKind(1);
        engine->vars().SetS(14, 1);   // message window shown
        engine->vars().SetS(809, 1);  // the message was read before
        state().mouseX = 200;
        state().mouseY = 150;
    }

    GameState& state() { return engine->state(); }
    VariableStore& vars() { return engine->vars(); }
    // A press at the pointer, as the dispatch hands it on.
    bool Press(int bits, int x, int y) {
        Move(x, y);
        return engine->HandleMousePress(bits);
    }
    // The pointer moved (the window's origin is the picture's).
    void Move(int x, int y) {
        state().mouseX = state().windowMouseX = x;
        state().mouseY = state().windowMouseY = y;
        engine->HandlePointerMove();
    }
    // The pointer on popup entry `entry` (1-based) of the open popup.
    void ClickEntry(int entry) {
        PopupMenu& p = screens->popup();
        ASSERT_TRUE(p.open());
        Press(kMouseLeft, p.x() + 40, p.y() + 1 + 20 * (entry - 1) + 10);
    }

    HeadlessMedia media;
    std::unique_ptr<Engine> engine;
    RecordingWindow* window = nullptr;
    RecordingSaveService* save = nullptr;
    SystemScreens* screens = nullptr;
};

TEST_F(SystemMenus, RightClickEndsSkipOrAutoFirstThenFollowsTheRightClickSetting) {
    struct Case {
        const char* what;
        std::function<void(SystemMenus&)> setUp;
        bool consumed;
        int openMenu;
        std::function<bool(SystemMenus&)> check;
    };
    auto none = [](SystemMenus&) {};
    const Case cases[] = {
        {"skip on: only skip ends",
         [](SystemMenus& t) {
             t.state().skipMode = 1;
             t.state().autoMode = 1;
         },
         true, 0, [](SystemMenus& t) { return !t.state().skipMode && t.state().autoMode; }},
        {"auto on: only auto ends", [](SystemMenus& t) { t.state().autoMode = 1; }, true, 0,
         [](SystemMenus& t) { return !t.state().autoMode; }},
        {"setting 0: the popup", none, true, 1, nullptr},
        {"setting 0 with no saving, loading or configuration: nothing",
         [](SystemMenus& t) { t.vars().SetS(0, 3); }, false, 0, nullptr},
        {"setting 0 outside a game: nothing", [](SystemMenus& t) { t.engine->SetPlayKind(0); },
         false, 0, nullptr},
        {"setting 0 in the battle: nothing",
         [](SystemMenus& t) { t.state().gameMode = mode::kBattle; }, false, 0, nullptr},
        {"setting 0 with the window hidden: the press restores it",
         [](SystemMenus& t) { t.state().overlayScreen = overlay::kWindowHidden; }, true, 0,
         [](SystemMenus& t) { return t.state().overlayScreen == overlay::kNone; }},
        {"setting 1: hides the window", [](SystemMenus& t) { t.vars().SetG(66, 1); }, true, 0,
         [](SystemMenus& t) { return t.state().overlayScreen == overlay::kWindowHidden; }},
        {"setting 2: skip on", [](SystemMenus& t) { t.vars().SetG(66, 2); }, true, 0,
         [](SystemMenus& t) { return t.state().skipMode == 1; }},
        {"setting 3 with the installation's auto mode",
         [](SystemMenus& t) {
             InstallationSettings settings = Settings();
             settings.systemMenuOptions = 2;
             t.Make(std::move(settings));
             t.vars().SetG(66, 3);
         },
         true, 0, [](SystemMenus& t) { return t.state().autoMode != 0; }},
        {"setting 3 with the configuration screen, which is not there: nothing",
         [](SystemMenus& t) { t.vars().SetG(66, 3); }, false, 0,
         [](SystemMenus& t) { return t.state().overlayScreen == overlay::kNone; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.setUp(*this);
        EXPECT_EQ(Press(kMouseRight, 200, 150), c.consumed);
        EXPECT_EQ(screens->OpenMenu(), c.openMenu);
        if (c.check) {
            EXPECT_TRUE(c.check(*this));
        }
    }
}

TEST_F(SystemMenus, ThePopupRunsTheChosenEntry) {
    ASSERT_TRUE(Press(kMouseRight, 600, 470));
    PopupMenu& popup = screens->popup();
    ASSERT_TRUE(popup.open());
    EXPECT_EQ(popup.x(), kW - 80);
    EXPECT_EQ(popup.y(), kH - 122);
    // Open, but not owning the input: only the side menu holds the game.
    EXPECT_EQ(engine->systemMenu().State(), SystemScreens::kPopupMenu);
    EXPECT_FALSE(engine->systemMenu().SideMenuOpen());

    struct Case {
        int entry;
        std::function<bool(SystemMenus&)> check;
    };
    const Case cases[] = {
        {popup_entry::kSkip, [](SystemMenus& t) { return t.state().skipMode == 1; }},
        {popup_entry::kAuto, [](SystemMenus& t) { return t.state().autoMode != 0; }},
        {popup_entry::kQuickSave, [](SystemMenus& t) { return t.save->quickSaves == 1; }},
        {popup_entry::kHideWindow,
         [](SystemMenus& t) { return t.state().overlayScreen == overlay::kWindowHidden; }},
    };
    popup.Close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        SetUp();
        ASSERT_TRUE(Press(kMouseRight, 300, 200));
        ClickEntry(c.entry);
        EXPECT_FALSE(screens->popup().open());
        EXPECT_EQ(engine->systemMenu().State(), 0);
        EXPECT_TRUE(c.check(*this));
    }
}

TEST_F(SystemMenus, GreyEntriesOnlyCloseThePopup) {
    vars().SetS(0, 2);
    ASSERT_TRUE(Press(kMouseRight, 300, 200));
    ClickEntry(popup_entry::kQuickSave);
    EXPECT_FALSE(screens->popup().open());
    ASSERT_TRUE(Press(kMouseRight, 300, 200));
    ClickEntry(popup_entry::kQuickLoad);
    EXPECT_FALSE(screens->popup().open());
    EXPECT_EQ(save->quickSaves, 0);
    // A right click on an entry closes it too, choosing nothing.
    ASSERT_TRUE(Press(kMouseRight, 300, 200));
    PopupMenu& p = screens->popup();
    EXPECT_TRUE(Press(kMouseRight, p.x() + 40, p.y() + 1 + 20 + 10));
    EXPECT_FALSE(p.open());
    EXPECT_EQ(state().skipMode, 0);
}

// The menu bar, in the full-screen modes only: the pointer in the top strip opens it, leaving the
// strip closes it, and its entries open the screens and confirmations.
TEST_F(SystemMenus, TheMenuBarOpensInTheTopStripOfTheFullScreenModes) {
    Move(300, 10);
    EXPECT_EQ(screens->OpenMenu(), 0);  // window mode has its window menu instead
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        SetUp();
        screens->SwitchScreenMode(mode);
        EXPECT_EQ(media.SetMenuItemEnabled(menu_caption::kSave, 1), -1);  // no window menu
        Move(300, 30);
        EXPECT_EQ(screens->OpenMenu(), 0);
        Move(300, 10);
        EXPECT_EQ(screens->OpenMenu(), 2);
        EXPECT_EQ(screens->menuBar().hovered(), bar_entry::kSave);
        EXPECT_EQ(engine->systemMenu().State(), SystemScreens::kMenuBar);
        Move(300, 24);
        EXPECT_EQ(screens->OpenMenu(), 0);
    }

    // The save entry opens the save/load screen; then only the first two entries stay.
    Move(300, 5);
    EXPECT_TRUE(Press(kMouseLeft, 250, 5));
    EXPECT_EQ(screens->OpenMenu(), 0);
    EXPECT_EQ(state().overlayScreen, overlay::kSaveLoad);
    Move(300, 5);
    ASSERT_EQ(screens->OpenMenu(), 2);
    for (int e = 1; e <= bar_entry::kWindowMode; ++e)
        EXPECT_EQ(screens->menuBar().enabled(e), e <= 2) << e;
    EXPECT_TRUE(Press(kMouseLeft, 10, 5));  // end the game: its question
    EXPECT_TRUE(screens->confirmations().open());
    EXPECT_EQ(screens->confirmations().kind(), confirm::kEndGame);
    screens->confirmations().Close();
    engine->CloseOverlay();

    // The configuration entry is grey (no screen yet); the window entry goes back to window mode
    // and its window menu.
    Move(650, 5);
    ASSERT_EQ(screens->OpenMenu(), 2);
    EXPECT_FALSE(screens->menuBar().enabled(bar_entry::kConfig));
    EXPECT_TRUE(Press(kMouseLeft, 650, 5));
    EXPECT_EQ(screens->screenMode(), 0);
    EXPECT_TRUE(engine->systemMenu().WindowScreenMode());
    EXPECT_EQ(media.SetMenuItemEnabled(menu_caption::kSave, 1), 0);  // the item is there again
}

// During a recollection the bar has its seventh entry, which asks to end it.
TEST_F(SystemMenus, TheMenuBarEndsARecollection) {
    screens->SwitchScreenMode(1);
    engine->SetPlayKind(2);
    Move(780, 5);
    ASSERT_EQ(screens->OpenMenu(), 2);
    EXPECT_EQ(screens->menuBar().entries(), 7);
    EXPECT_TRUE(Press(kMouseLeft, 780, 5));
    EXPECT_EQ(screens->confirmations().kind(), confirm::kEndRecollection);
}

// The window menu is made when the window is set up, before the system layout is read; a game
// whose layout defines a side menu loses it at start-up, and keeps none when it is rebuilt.
TEST(SideMenuGame, HasNoWindowMenu) {
    TempDir dir;
    auto config = BuildConfigFromText("", nullptr);
    ASSERT_TRUE(config);
    ASSERT_TRUE(WriteFileAtomically(dir.path() / "_CONFIG.VLT", *config));
    for (const char* layout : {"SIDE_POS:10,10", "SIDE_MENU:600,0,640,480"}) {
        SCOPED_TRACE(layout);
        auto scripts = testing_support::CompileScriptArchive(
            std::vector<std::pair<std::string, std::vector<std::string>>>{
                {"_START", {"@SAVECTRL 0", "@STOP"}}, {"_SYSTEM", {"#RULE_ETC", layout}}});
        ASSERT_TRUE(scripts);
        ASSERT_TRUE(WriteFileAtomically(dir.path() / "vt_scr.vlt", *scripts));
        HeadlessMedia media;
        auto settings = ReadInstallationSettings(dir.path());
        ASSERT_TRUE(settings);
        Engine engine(media, std::move(*settings));
        engine.SetSaveFolder(dir.path() / "save");
        InstallStandardSubsystems(engine);
        engine.SetUpWindow();
        ASSERT_EQ(engine.RunStartup(), StartupResult::kStarted);
        const bool side = engine.systemMenu().HasSideMenu();
        EXPECT_EQ(side, std::string(layout).starts_with("SIDE_MENU"));
        for (const char* caption : {menu_caption::kSave, menu_caption::kEndGame}) {
            EXPECT_EQ(media.SetMenuItemEnabled(caption, 1), side ? -1 : 0) << caption;
            engine.systemMenu().BuildWindowMenu();
            EXPECT_EQ(media.SetMenuItemEnabled(caption, 1), side ? -1 : 0) << caption;
        }
    }
}

}  // namespace
}  // namespace velt
