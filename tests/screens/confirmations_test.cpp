// Confirmation panels answered by scripted clicks, the quick-save notice, the name entry rules,
// and the "_sys_mes" texts.
#include "screens/confirmations.h"

#include <gtest/gtest.h>

#include <map>

#include "base/encoding.h"
#include "platform/headless_media.h"

namespace velt {
namespace {

// Test texts are written as UTF-8 literals and passed through FromUtf8, unwrapped with value(), so
// typed and expected names share the encoding the name rules check; the double-byte checks below
// rely on this conversion.
std::string Sjis(std::string_view utf8) {
    return FromUtf8(utf8).value();
}

// Each test gets a headless 640 x 480 screen and a Confirmations panel whose links only record
// what they are asked to do (sound numbers, menu states, action strings and written settings), so
// expectations compare those logs.
class ConfirmationTest : public ::testing::Test {
  protected:
    static constexpr int kW = 640, kH = 480;

    ConfirmationTest() {
        media.SetScreenMode(kW, kH, 32, 60);
        media.MediaInit();
        state.screenWidth = kW;
        state.screenHeight = kH;
        settings.screenWidth = kW;
        settings.screenHeight = kH;
        // Sizes of the pictures the fake loader can make; a name missing from this map makes
        // loadPicture return -1, so erasing an entry before Show simulates an absent picture.
        sizes = {{"sys_panel", {200, 100}},  {"sys_panel_o1", {40, 20}}, {"sys_panel_o2", {40, 20}},
                 {"sys_panel_y1", {40, 20}}, {"sys_panel_y2", {40, 20}}, {"sys_panel_n1", {40, 20}},
                 {"sys_panel_n2", {40, 20}}, {"PIC", {30, 10}}};
        names.defaults = {"Taro", "Hana", "C", "D"};
        // Current names start equal to the defaults, so a test that needs a previously entered
        // name overwrites that entry itself.
        for (int i = 0; i < 4; ++i) names.names[i] = names.defaults[i];
        ConfirmationLinks l;
        l.playSystemSound = [this](int n) { sounds.push_back(n); };
        l.refreshWindowMenu = [this](int s) { menuStates.push_back(s); };
        l.loadPicture = [this](const std::string& name) -> PixelBufferHandle {
            auto it = sizes.find(name);
            if (it == sizes.end()) return -1;
            return media.CreatePixelBuffer(it->second.first, it->second.second);
        };
        l.endGame = [this] { actions.push_back("end"); };
        l.goToTitle = [this] { actions.push_back("title"); };
        // Every save-like kind reports through this one link; the number in the action string is
        // the argument the panel passes, so each kind shows up as a distinct "saveN".
        l.confirmedSaveAction = [this](int k) { actions.push_back("save" + std::to_string(k)); };
        l.endRecollection = [this] { actions.push_back("recollection"); };
        l.writeSetting = [this](const std::string& n, const std::string& v) { written[n] = v; };
        // Built last, after every link is set; tests that need other behaviour swap a link later
        // through panel->links().
        panel = std::make_unique<Confirmations>(media, state, vars, settings, names, l);
    }

    // Hover runs before Click so the panel already holds the pointer position over a button when
    // the click arrives, as with a real pointer that moved there first; the hover also accounts
    // for the middle sound in the yes test.
    void ClickAt(int x, int y, int bits = kMouseLeft) {
        state.mouseX = x;
        state.mouseY = y;
        panel->Hover();
        panel->Click(bits);
    }
    // One pixel inside the button's top-left corner, so the point lies on the button whatever its
    // size.
    void ClickYes() { ClickAt(panel->yesX() + 1, panel->yesY() + 1); }
    void ClickNo() { ClickAt(panel->noX() + 1, panel->noY() + 1); }
    // Each call advances the panel's counters and then draws, so timing and the drawn result move
    // one step per frame.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            panel->Frame();
            panel->Draw();
        }
    }

    HeadlessMedia media;
    GameState state;
    VariableStore vars{1};
    InstallationSettings settings;
    NameTable names;
    std::map<std::string, std::pair<int, int>> sizes;
    std::vector<int> sounds, menuStates;
    std::vector<std::string> actions;
    std::map<std::string, std::string> written;
    std::unique_ptr<Confirmations> panel;
};

TEST_F(ConfirmationTest, YesRunsTheKindsActionAndClosesAfterTheBlink) {
    struct Case {
        int kind;
        const char* action;
    } cases[] = {{confirm::kEndGame, "end"},
                 {confirm::kOverwrite, "save4"},
                 {confirm::kDelete, "save5"},
                 {confirm::kLoad, "save7"},
                 {confirm::kEndRecollection, "recollection"},
                 {confirm::kOverwriteCopy, "save9"}};
    // The action runs on the click itself, before any blink frame, so actions is checked right
    // after ClickYes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        actions.clear();
        sounds.clear();
        panel->Show("", c.kind);
        ClickYes();
        EXPECT_EQ(actions, std::vector<std::string>{c.action});
        EXPECT_EQ(sounds, (std::vector<int>{5, 4, 1}));  // open, hover, yes
        // The yes button blinks (hidden while bit 2 of the count is set), then the panel closes.
        std::vector<bool> shown;
        // The timing does not depend on the kind: after kBlinkFrames - 1 frames the panel is still
        // open, and the next frame closes it.
        for (int f = 0; f < Confirmations::kBlinkFrames - 1; ++f) {
            Frames(1);
            shown.push_back(panel->YesVisible());
        }
        EXPECT_TRUE(panel->open());
        EXPECT_NE(std::count(shown.begin(), shown.end(), false), 0);
        ClickNo();  // ignored while blinking
        Frames(1);
        EXPECT_FALSE(panel->open());
        EXPECT_EQ(actions.size(), 1u);
    }
    // refreshWindowMenu first receives 3 when a panel opens and ends on 0 once the last one has
    // closed.
    EXPECT_EQ(menuStates.front(), 3);
    EXPECT_EQ(menuStates.back(), 0);
}

// A load that is refused puts up its own notice from inside the yes answer: the notice stays until
// it is answered, instead of blinking away with the question.
TEST_F(ConfirmationTest, APanelOpenedByTheYesActionStays) {
    // The replacement save link opens a kCannotSave notice from inside the yes handling, so the
    // kind changes before the blink starts.
    panel->links().confirmedSaveAction = [this](int) { panel->Show("no", confirm::kCannotSave); };
    panel->Show("", confirm::kLoad);
    ClickYes();
    EXPECT_EQ(panel->kind(), confirm::kCannotSave);
    // Five frames past the blink length would have closed the original question; the new notice
    // ignores that timer.
    Frames(Confirmations::kBlinkFrames + 5);
    EXPECT_TRUE(panel->open());
    ClickNo();
    EXPECT_FALSE(panel->open());
}

// Unlike the blinking kinds, No, a right click anywhere and Yes on kToTitle all close the panel
// with no blink frames.
TEST_F(ConfirmationTest, NoRightClickAndTitleCloseAtOnce) {
    panel->Show("", confirm::kEndGame);
    ClickNo();
    EXPECT_FALSE(panel->open());
    panel->Show("", confirm::kEndGame);
    ClickAt(0, 0, kMouseRight);
    EXPECT_FALSE(panel->open());
    EXPECT_TRUE(actions.empty());
    panel->Show("", confirm::kToTitle);
    ClickYes();
    EXPECT_FALSE(panel->open());
    EXPECT_EQ(actions, std::vector<std::string>{"title"});
    // A click beside the buttons does nothing.
    panel->Show("", confirm::kEndGame);
    ClickAt(1, 1);
    EXPECT_TRUE(panel->open());
}

TEST_F(ConfirmationTest, ButtonPlacement) {
    settings.confirmYesX = 3;
    panel->Show("", confirm::kEndGame);
    // Panel 200 x 100 centred; buttons 40 x 20 at a quarter and three quarters, 16 above the foot.
    EXPECT_EQ(panel->panelX(), 220);
    EXPECT_EQ(panel->panelY(), 190);
    // Worked: (640 - 200) / 2 = 220 and (480 - 100) / 2 = 190; the yes button starts at 220 + 50 -
    // 20 = 250 plus confirmYesX 3, giving 253, the no button at 350, and both at 190 + 100 - 20 -
    // 16 = 254.
    EXPECT_EQ(panel->yesX(), 3 + 50 + 220 - 20);
    EXPECT_EQ(panel->noX(), 220 + 150 - 20);
    EXPECT_EQ(panel->yesY(), 190 + 100 - 20 - 16);
    settings.confirmYesX = 0;
    panel->Show("", confirm::kCannotSave);
    EXPECT_FALSE(panel->HasYesButton());
    // With confirmYesX back at 0, a notice without a yes button puts its one button midway between
    // the two usual places: (250 + 350) / 2 = 300.
    EXPECT_EQ(panel->noX(), (220 + 50 - 20 + 220 + 150 - 20) / 2);
    ClickNo();
    EXPECT_FALSE(panel->open());
    EXPECT_TRUE(actions.empty());
}

TEST_F(ConfirmationTest, MissingYesPictureFallsBackToTheSingleButton) {
    // Both yes pictures are erased, so the loader returns -1 for them; the click at the yes
    // position must still answer yes once the opening is over.
    sizes.erase("sys_panel_y1");
    sizes.erase("sys_panel_y2");
    panel->Show("", confirm::kEndGame);
    Frames(Confirmations::kOpeningFrames + 1);
    ClickYes();
    EXPECT_EQ(actions, std::vector<std::string>{"end"});
}

TEST_F(ConfirmationTest, OpeningDrawsAllSevenStepsThenThePanel) {
    // The init-capture keeps a copy of the original loader, so the wrapper can still call it after
    // replacing that very link; it paints the panel picture opaque red so its rows can be counted.
    panel->links().loadPicture = [&, load = panel->links().loadPicture](const std::string& n) {
        const PixelBufferHandle b = load(n);
        if (n == "sys_panel") media.FillPixelBuffer(b, 255, 0, 0, 255);
        return b;
    };
    panel->Show("", confirm::kEndGame);
    // The panel (200 x 100) grows about its centre by 1/16 of its height a step, one step a frame.
    std::vector<int> heights;
    for (int f = 0; f < Confirmations::kOpeningFrames + 1; ++f) {
        media.ClearRenderTarget();
        Frames(1);
        // Counts red rows down the centre column; the 0xFFFFFF mask drops alpha so only the colour
        // is compared.
        int rows = 0;
        for (int y = 0; y < kH; ++y)
            rows += (media.BackBuffer().ColourAt(kW / 2, y) & 0xFFFFFF) == 0xFF0000;
        heights.push_back(rows);
    }
    // Each half grows by 100 / 16 = 6.25 rows a step, truncated: step 3 gives 2 * 18 = 36, step 4
    // gives 2 * 25 = 50, and the eighth frame shows the whole 100-row panel.
    EXPECT_EQ(heights, (std::vector<int>{12, 24, 36, 50, 62, 74, 86, 100}));
}

TEST_F(ConfirmationTest, ClickDuringTheOpeningCountsAsUsual) {
    // Two frames into the opening the buttons already take clicks at their final places.
    panel->Show("", confirm::kDelete);
    Frames(2);
    ClickYes();
    EXPECT_EQ(actions, std::vector<std::string>{"save5"});
}

TEST_F(ConfirmationTest, QuickSaveNoticeFadesInAndOut) {
    panel->Show("", confirm::kQuickSaved);
    std::vector<int> opacity;
    // The cap of 100 frames stops the loop if the notice never closes; opacity is recorded only
    // while open, so the closing frame adds nothing.
    while (panel->open() && opacity.size() < 100) {
        panel->Frame();
        if (panel->open()) opacity.push_back(panel->NoticeOpacity());
    }
    // The values match min(32n, 1023 - 32n) capped at 255 for frame n counted from 1: n = 7 gives
    // 224, n = 8 gives 255, n = 24 gives 255, n = 31 gives 31, and at n = 32 the notice has
    // closed.
    ASSERT_EQ(opacity.size(), 31u);
    EXPECT_EQ(opacity[0], 32);
    EXPECT_EQ(opacity[6], 224);
    EXPECT_EQ(opacity[7], 255);
    EXPECT_EQ(opacity[22], 255);
    EXPECT_EQ(opacity[23], 1023 - 32 * 24);
    EXPECT_EQ(opacity[30], 31);
    // A left click does not end it; a right click does.
    panel->Show("", confirm::kQuickSaved);
    ClickAt(0, 0);
    EXPECT_TRUE(panel->open());
    ClickAt(0, 0, kMouseRight);
    EXPECT_FALSE(panel->open());
}

TEST_F(ConfirmationTest, NameEntryRules) {
    // Every case starts from a name entered earlier (jiro in entry 1), so a refused entry leaves
    // it untouched, while Escape and an empty entry both fall back to the default "Hana", not to
    // jiro.
    const std::string jiro = Sjis("じろう");
    struct Case {
        const char* name;
        std::string typed;
        int key;  // Enter or Esc
        bool staysOpen;
        std::string stored;  // entry 1 afterwards
    } cases[] = {
        {"double-byte name is stored", "じろう", key::kEnter, false, jiro},
        {"empty takes the default", "", key::kEnter, false, "Hana"},
        {"single-byte text is refused", "abc", key::kEnter, true, jiro},
        {"mixed text is refused", "じa", key::kEnter, true, jiro},
        {"cancel restores the default", "じろう", key::kEscape, false, "Hana"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        names.names[1] = jiro;  // a name entered before
        written.clear();
        panel->AskName(1, "");
        ASSERT_EQ(panel->kind(), confirm::kName);
        media.TypeText(c.typed);
        media.PressTextInputKey(c.key);
        // One frame lets the panel read the typed text and the key from the text input.
        panel->Frame();
        EXPECT_EQ(panel->open(), c.staysOpen);
        EXPECT_EQ(names.names[1], c.stored);
        if (c.staysOpen) {
            // The input was reset and takes a new name.
            EXPECT_EQ(media.GetTextInputText(media.ActiveTextInput()), "");
            // Closed by hand so the next case opens a fresh entry.
            panel->Close();
            continue;
        }
        // Entries from the edited one on are written; S6 follows the table.
        EXPECT_EQ(written.count("NAME1"), 0u);
        EXPECT_EQ(written["NAME2"], c.stored);
        EXPECT_EQ(written.count("NAME4"), 1u);
        // For example the cancel case restores "Hana" and leaves S(6) at 0, while storing jiro
        // sets it to 1.
        EXPECT_EQ(vars.S(6), c.stored == "Hana" ? 0 : 1);
    }
}

TEST_F(ConfirmationTest, NameButtonConfirmsLikeEnter) {
    panel->AskName(0, "");
    media.TypeText("はな");
    ClickNo();  // the single button sits at the no position
    EXPECT_FALSE(panel->open());
    EXPECT_EQ(names.names[0], Sjis("はな"));
    EXPECT_EQ(written.size(), 4u);  // entry 0 writes all four
}

TEST(PlayerName, DoubleByteOnly) {
    EXPECT_TRUE(ValidPlayerName(Sjis("たろう")));
    // The empty name passes the check; the entry panel then substitutes the default, as in the
    // "empty takes the default" case.
    EXPECT_TRUE(ValidPlayerName(""));
    EXPECT_FALSE(ValidPlayerName("a"));
    EXPECT_FALSE(ValidPlayerName(Sjis("たa")));
    EXPECT_FALSE(ValidPlayerName(std::string("\x82", 1)));  // a lead byte without its trail
    EXPECT_FALSE(ValidPlayerName(Sjis("ｱ")));               // half-width kana is one byte
}

TEST(SystemMessages, KeysReplaceTextsAndPictureOffset) {
    ConfirmationTexts t = DefaultConfirmationTexts();
    // Each line is a key, a comma and its value; CONFIRM_GRA takes x, y and a centring flag.
    // Unknown keys, empty lines and keys in the wrong case leave the texts as they were.
    const std::string exitDefault = t.text[confirm::kEndGame];
    ApplySystemMessages({"CONFIRM_DELETE,Really delete?", "CONFIRM_GRA,10,-4,1", "UNKNOWN,x", "",
                         "confirm_load,lower-case keys do not match"},
                        t);
    EXPECT_EQ(t.text[confirm::kDelete], "Really delete?");
    EXPECT_EQ(t.text[confirm::kEndGame], exitDefault);
    EXPECT_EQ(t.pictureX, 10);
    EXPECT_EQ(t.pictureY, -4);
    EXPECT_TRUE(t.pictureCentred);
    EXPECT_EQ(t.text[confirm::kLoad], DefaultConfirmationTexts().text[confirm::kLoad]);
}

TEST_F(ConfirmationTest, PictureTextShowsTheGraphic) {
    sizes["PIC"] = {30, 10};
    int asked = 0;
    panel->links().loadPicture = [&, load = panel->links().loadPicture](const std::string& n) {
        if (n == "PIC") ++asked;
        return load(n);
    };
    // A text beginning with '>' names a picture, and Show asks the loader for that name exactly
    // once.
    panel->Show(">PIC", confirm::kOverwrite);
    EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace velt
