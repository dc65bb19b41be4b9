// The choice list and click maps against a headless media layer and a fake host: layout, hover,
// picks with their countdowns, cancel, drawing, and click maps read from table lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/installation_settings.h"
#include "platform/headless_media.h"
#include "script/variables.h"
#include "support/temp_dir.h"
#include "text/choices.h"
#include "text/glyph_system.h"

namespace velt {
namespace {

// The fixture's media, state and settings all use this 640×480 screen, so automatic layouts centre
// on x 320 and y 240.
constexpr int kW = 640, kH = 480;
// Colours are 0xAARRGGBB, the order in which Host's picture loader splits them into red, green,
// blue and alpha for FillPixelBuffer.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
constexpr uint32_t kGrey = 0xFF808080;

class ChoicesTest : public ::testing::Test {
  protected:
    // The screen mode is set before MediaInit. S32 and S33 hold the plain and hovered choice text
    // colours, white and yellow, as the text tests check. Choices sit 20 pixels apart around y 240
    // unless a test changes this.
    ChoicesTest() {
        media.SetScreenMode(kW, kH, 32, 60);
        media.MediaInit();
        state.screenWidth = kW;
        state.screenHeight = kH;
        state.gameMode = mode::kScript;
        settings.screenWidth = kW;
        settings.screenHeight = kH;
        settings.choiceSpacing = 20;
        settings.choiceCentreY = 240;
        vars.SetS(32, static_cast<int32_t>(0xFFFFFFFF));
        vars.SetS(33, static_cast<int32_t>(0xFFFFFF00));
    }

    // Each callback records what the presenter asked for in the fixture's vectors, so tests check
    // the requests and not real game effects. The choice and cancel callbacks put the game back in
    // script mode as a host would, and cancel refuses unless hasCancel is set.
    PresenterHost Host() {
        PresenterHost h;
        // Unknown names give -1, the presenter's sign of a missing picture. Known names give a new
        // buffer of the picture's size filled with its colour.
        h.loadPicture = [this](std::string_view name) -> PixelBufferHandle {
            auto it = pictures.find(std::string(name));
            if (it == pictures.end()) return -1;
            const PixelBufferHandle b = media.CreatePixelBuffer(it->second.w, it->second.h);
            const uint32_t c = it->second.colour;
            media.FillPixelBuffer(b, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, c >> 24);
            return b;
        };
        h.playSystemSound = [this](int n) { sounds.push_back(n); };
        h.startTransition = [this](int t) { transitions.push_back(t); };
        h.endTextPage = [this] { ++pagesEnded; };
        h.takeChoice = [this](size_t i) {
            taken.push_back(static_cast<int>(i));
            state.gameMode = mode::kScript;
            return true;
        };
        h.takeCancel = [this] {
            if (!hasCancel) return false;
            taken.push_back(-1);
            state.gameMode = mode::kScript;
            return true;
        };
        h.hasCancel = [this] { return hasCancel; };
        h.continueAt = [this](uint32_t offset) { continuedAt.push_back(static_cast<int>(offset)); };
        // Indices past the end of enabled count as disabled.
        h.choiceEnabled = [this](size_t i) { return i < enabled.size() && enabled[i]; };
        // Only the table named _MAP is served, and only while haveTable is true. Its lines are the
        // ones OpenMap stored.
        h.loadTable = [this](std::string_view name, std::vector<std::string>& lines) {
            if (name != "_MAP" || !haveTable) return false;
            lines = table;
            return true;
        };
        h.evaluateCondition = [](std::string_view c) { return c == "TRUE"; };
        h.reportError = [this](std::string_view m) { errors.emplace_back(m); };
        h.glyphs = [this]() -> GlyphWriter* {
            return glyphs && glyphs->ready() ? &glyphs->writer() : nullptr;
        };
        return h;
    }

    // The presenter is built on first use, with the host as it stands then. Tests call
    // presenter.reset() between cases so the next call builds a new presenter and host.
    ChoicePresenter& Presenter() {
        if (!presenter)
            presenter = std::make_unique<ChoicePresenter>(media, vars, state, settings, Host());
        return *presenter;
    }

    // Each listed choice gets offset 100 plus its index, so offsets can tell choices apart.
    void OpenList(const std::vector<std::string>& texts) {
        block.listed.clear();
        for (size_t i = 0; i < texts.size(); ++i)
            block.listed.push_back({texts[i], static_cast<uint32_t>(100 + i)});
        Presenter().Open(block);
    }
    // Hover is routed by the current mode, so the same helper serves both lists and click maps.
    void Point(int x, int y) {
        state.mouseX = x;
        state.mouseY = y;
        if (state.gameMode == mode::kClickMap)
            Presenter().ClickMapHover();
        else
            Presenter().ChoiceHover();
    }
    // Clearing first leaves opaque black, 0xFF000000, wherever nothing is drawn this frame.
    void DrawList() {
        media.ClearRenderTarget();
        Presenter().DrawChoices();
    }
    void DrawMap() {
        media.ClearRenderTarget();
        Presenter().DrawClickMap();
    }
    uint32_t At(int x, int y) const { return media.BackBuffer().At(x, y); }

    struct Picture {
        int w = 0, h = 0;
        uint32_t colour = 0;
    };
    HeadlessMedia media;
    VariableStore vars;
    GameState state;
    InstallationSettings settings;
    std::unique_ptr<GlyphSystem> glyphs;
    std::unique_ptr<ChoicePresenter> presenter;
    ChoiceBlockState block;

    std::map<std::string, Picture> pictures;
    std::vector<std::string> table;
    bool haveTable = true;
    std::vector<bool> enabled;
    bool hasCancel = false;
    std::vector<int> sounds, transitions, taken, continuedAt;
    std::vector<std::string> errors;
    int pagesEnded = 0;
};

// ---- the choice list ----

TEST_F(ChoicesTest, ButtonsStackAroundTheCentreLine) {
    struct Case {
        const char* what;
        int centre, x, spacing, windowShown, windowY, count;
        std::vector<int> tops;
        int left;
    };
    // Buttons step by their height plus the spacing, and the first top is the centre less half of
    // count × step. In the first case the step is 40 + 20 = 60, and 240 − 3 × 60 / 2 = 150. The
    // left edge centres the 200-pixel picture at (640 − 200) / 2 = 220 unless choiceX fixes it.
    const Case cases[] = {
        {"centre 240, spacing 20", 240, 0, 20, 0, 0, 3, {150, 210, 270}, 220},
        {"automatic centre, window hidden: half the screen", 0, 0, 20, 0, 300, 2, {180, 240}, 220},
        {"automatic centre, window shown: half its top", 0, 0, 20, 1, 300, 1, {120}, 220},
        {"fixed left edge and spacing 0 means 20", 240, 37, 0, 0, 0, 2, {180, 240}, 37},
        {"one choice sits half a step above the centre", 100, 0, 10, 0, 0, 1, {75}, 220},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        presenter.reset();
        // The button picture's size, 200 × 40, becomes the size of each button.
        pictures = {{"sys_sel", {200, 40, kRed}}};
        settings.choiceCentreY = c.centre;
        settings.choiceX = c.x;
        settings.choiceSpacing = c.spacing;
        settings.windowNormal.windowY = c.windowY;
        // S14 says whether the message window is shown, which moves the automatic centre to half
        // the window's top.
        vars.SetS(14, c.windowShown);
        OpenList(std::vector<std::string>(static_cast<size_t>(c.count), "A"));
        ASSERT_EQ(Presenter().buttons().size(), c.tops.size());
        for (size_t i = 0; i < c.tops.size(); ++i) {
            const PickRect& r = Presenter().buttons()[i].rect;
            EXPECT_EQ(r.top, c.tops[i]) << i;
            EXPECT_EQ(r.bottom, c.tops[i] + 40);
            EXPECT_EQ(r.left, c.left);
            EXPECT_EQ(r.right, c.left + 200);
        }
        EXPECT_EQ(state.gameMode, mode::kChoice);
    }
    // Every open asks for transition 2, once per case.
    EXPECT_EQ(transitions, std::vector<int>(std::size(cases), 2));
}

TEST_F(ChoicesTest, HoverPlaysItsSoundOnceAndThePointerCanBePlacedOnTheFirstChoice) {
    pictures = {{"sys_sel", {200, 40, kRed}}};
    // With G60 set, opening moves the pointer just inside the first button, shifted by the
    // screen's x offset: 5 + 220 + 1.
    vars.SetG(60, 1);
    state.screenOffsetX = 5;
    OpenList({"A", "B", "C"});
    int x = 0, y = 0;
    media.GetMousePosition(&x, &y);
    EXPECT_EQ(x, 5 + 220 + 1);
    EXPECT_EQ(y, 150 + 1);

    Point(220, 150);  // the top-left corner belongs to the button
    Point(230, 160);
    // Hover numbers are 1-based, with 0 for none.
    EXPECT_EQ(Presenter().listPick().hover, 1);
    Point(419, 249);  // inside the second, by its last pixel
    EXPECT_EQ(Presenter().listPick().hover, 2);
    Point(420, 249);  // the right edge is outside
    EXPECT_EQ(Presenter().listPick().hover, 0);
    Point(300, 200);  // the gap between buttons
    EXPECT_EQ(Presenter().listPick().hover, 0);
    // Sound 4 plays once for each newly hovered button. It does not play for the second point
    // inside the first button, nor for leaving a button or entering the gap.
    EXPECT_EQ(sounds, (std::vector<int>{4, 4}));
}

TEST_F(ChoicesTest, PickWaitsForTheSelectionEffectBeforeTheListCloses) {
    struct Case {
        int effect;
        int framesShown;  // 0: closed at the press
    };
    // S22 selects the effect. Each case gives the number of frames the list stays open after the
    // press, and effects 0 and 7 close it at the press.
    for (const Case c :
         {Case{0, 0}, Case{1, 20}, Case{2, 40}, Case{3, 30}, Case{4, 50}, Case{7, 0}}) {
        SCOPED_TRACE(c.effect);
        presenter.reset();
        taken.clear();
        pictures = {{"sys_sel", {200, 40, kRed}}};
        vars.SetS(22, c.effect);
        OpenList({"A", "B", "C"});
        // y 230 falls in the second of three buttons (210 to 250), so index 1 is taken.
        Point(300, 230);
        ASSERT_TRUE(Presenter().Press(kMouseLeft));
        EXPECT_EQ(taken, std::vector<int>{1});
        int frames = 0;
        // The 100-frame cap makes a countdown that never ends fail instead of hanging.
        while (state.gameMode == mode::kChoice && frames < 100) {
            DrawList();
            ++frames;
        }
        EXPECT_EQ(frames, c.framesShown);
        EXPECT_EQ(state.gameMode, mode::kScript);
        EXPECT_TRUE(Presenter().buttons().empty());
    }
}

TEST_F(ChoicesTest, PressesDuringThePickingAnimation) {
    pictures = {{"sys_sel", {200, 40, kRed}}};
    vars.SetS(22, 2);
    // skipMode and S8 together turn fast-forward on, which the later left press must clear.
    state.skipMode = 1;
    vars.SetS(8, 1);
    OpenList({"A", "B"});
    // The two buttons span 180–220 and 240–280, so y 200 picks index 0 and y 260 later hovers the
    // second.
    Point(300, 200);
    Presenter().Press(kMouseLeft);
    DrawList();
    // A right press stops the animation; the list stays for another pick, which is taken.
    EXPECT_TRUE(Presenter().Press(kMouseRight));
    EXPECT_EQ(state.gameMode, mode::kChoice);
    EXPECT_EQ(Presenter().listPick().countdown, 0);
    Point(300, 260);
    EXPECT_EQ(Presenter().listPick().hover, 2);
    Presenter().Press(kMouseLeft);
    EXPECT_EQ(taken, (std::vector<int>{0, 1}));
    // A left press ends it at once: fast-forward is switched off and the page ends.
    EXPECT_TRUE(Presenter().Press(kMouseLeft));
    EXPECT_EQ(state.gameMode, mode::kScript);
    EXPECT_EQ(state.skipMode, 0);
    EXPECT_EQ(vars.S(8), 0);
    EXPECT_EQ(pagesEnded, 1);
    // Sound 4 follows each hover and sound 3 each pick; the right press adds none.
    EXPECT_EQ(sounds, (std::vector<int>{4, 3, 4, 3}));
}

TEST_F(ChoicesTest, RightPressCancelsOnlyWithACancelChoice) {
    pictures = {{"sys_sel", {200, 40, kRed}}};
    OpenList({"A", "B"});
    Point(300, 200);
    // Without a cancel choice the right press is refused and nothing is taken. A middle press is
    // never handled.
    EXPECT_FALSE(Presenter().Press(kMouseRight));
    EXPECT_EQ(state.gameMode, mode::kChoice);
    EXPECT_TRUE(taken.empty());
    EXPECT_FALSE(Presenter().Press(kMouseMiddle));
    Point(10, 10);
    EXPECT_FALSE(Presenter().Press(kMouseLeft));  // nothing under the pointer
    EXPECT_EQ(state.gameMode, mode::kChoice);

    hasCancel = true;
    EXPECT_TRUE(Presenter().Press(kMouseRight));
    EXPECT_EQ(taken, std::vector<int>{-1});
    EXPECT_EQ(state.gameMode, mode::kScript);
    EXPECT_TRUE(Presenter().buttons().empty());
}

TEST_F(ChoicesTest, FastForwardSurvivesAChoiceOnlyWhenConfigured) {
    for (int keep : {0, 1}) {
        SCOPED_TRACE(keep);
        // G55 decides whether fast-forward survives the pick; the same presenter is reopened for
        // each value.
        vars.SetG(55, keep);
        state.skipMode = 1;
        vars.SetS(8, 1);
        OpenList({"A"});
        Point(300, 230);
        Presenter().Press(kMouseLeft);
        EXPECT_EQ(state.skipMode, keep);
        EXPECT_EQ(vars.S(8), keep);
    }
}

TEST_F(ChoicesTest, HoveredButtonUsesTheHighlightPictureWhenThereIsOne) {
    for (bool withHighlight : {true, false}) {
        SCOPED_TRACE(withHighlight);
        presenter.reset();
        pictures = {{"sys_sel", {200, 40, kRed}}};
        // sys_sel2 is the highlight picture; without it the hovered button reuses sys_sel.
        if (withHighlight) pictures["sys_sel2"] = {200, 40, kGreen};
        OpenList({"A", "B"});
        Point(300, 200);
        DrawList();
        // (221, 181) is just inside the hovered first button, (221, 241) is inside the second, and
        // (219, 181) is just left of both.
        EXPECT_EQ(At(221, 181), withHighlight ? kGreen : kRed);
        EXPECT_EQ(At(221, 241), kRed);
        EXPECT_EQ(At(219, 181), 0xFF000000u);
    }
}

TEST_F(ChoicesTest, MissingButtonPictureGivesAStandInBox) {
    // With a message window the box is framed by it, else plain translucent grey.
    for (bool framed : {true, false}) {
        SCOPED_TRACE(framed);
        presenter.reset();
        // Returning -1 means no message window, which selects the grey box.
        Presenter().host().makeFramedBox = [&](int w, int h) -> PixelBufferHandle {
            if (!framed) return -1;
            const PixelBufferHandle b = media.CreatePixelBuffer(w, h);
            media.FillPixelBuffer(b, 0, 0, 255, 255);
            return b;
        };
        OpenList({"A"});
        ASSERT_EQ(Presenter().buttons().size(), 1u);
        const PickRect& r = Presenter().buttons()[0].rect;
        EXPECT_EQ(r.right - r.left, 500);
        EXPECT_EQ(r.bottom - r.top, 40);
        DrawList();
        const uint32_t c = At(r.left + 250, r.top + 20);
        if (framed) {
            EXPECT_EQ(c, kBlue);
        } else {
            // Red equals blue and stays dim, as translucent grey over the black clear colour
            // would.
            EXPECT_EQ(c & 0xFF, (c >> 16) & 0xFF);  // grey
            EXPECT_GT(c & 0xFF, 0u);
            EXPECT_LT(c & 0xFF, 64u);
        }
    }
}

// ---- choice text (needs a Japanese font) ----

class ChoiceTextTest : public ChoicesTest {
  protected:
    // A real glyph system is prepared from the temp game folder, and the whole test is skipped
    // without a usable Japanese font. The button picture is black, so any bright pixel inside a
    // button is text.
    void SetUp() override {
        dir = temp_.path();
        std::filesystem::create_directories(dir);
        glyphs = std::make_unique<GlyphSystem>(media);
        FontChoice font;
        font.installBaseSize = 16;
        font.installFontKind = 1;
        font.gameFolder = dir;
        std::string error;
        if (!glyphs->Prepare(font, &error)) GTEST_SKIP() << "no Japanese font: " << error;
        settings.windowNormal.charWidth = 16;
        settings.choiceTextY = 4;
        pictures = {{"sys_sel", {200, 40, 0xFF000000}}};
    }

    // Text pixels inside a button: brightest red and blue seen.
    std::pair<int, int> TextIn(size_t i) { return TextIn(Presenter().buttons()[i].rect); }
    // Scans every pixel of the rect. Yellow text shows high red and low blue; white text is high
    // in both.
    std::pair<int, int> TextIn(const PickRect& r) {
        int red = 0, blue = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                red = std::max<int>(red, (At(x, y) >> 16) & 0xFF);
                blue = std::max<int>(blue, At(x, y) & 0xFF);
            }
        return {red, blue};
    }
    TempDir temp_;
    std::filesystem::path dir;
};

TEST_F(ChoiceTextTest, TextIsDrawnInTheHoverColourAndBlinksWhilePicked) {
    OpenList({"AB", "CD"});
    Point(300, 200);
    DrawList();
    const auto [hoveredRed, hoveredBlue] = TextIn(0);
    const auto [plainRed, plainBlue] = TextIn(1);
    EXPECT_GT(hoveredRed, 200);
    EXPECT_LT(hoveredBlue, 10);  // yellow (S33)
    EXPECT_GT(plainBlue, 200);   // white (S32)

    vars.SetS(22, 1);  // 20 frames; texts are hidden while bit 2 of the count left is set
    // The rect is copied because the buttons are cleared when the list closes.
    const PickRect second = Presenter().buttons()[1].rect;
    Presenter().Press(kMouseLeft);
    std::string shown;
    while (state.gameMode == mode::kChoice) {
        DrawList();
        shown += TextIn(second).second > 200 ? 'x' : '.';
    }
    // The string matches counts 20 down to 1: 20 hides, 19–16 show, 15–12 hide, 11–8 show, 7–4
    // hide and 3–1 show the second button's white text.
    EXPECT_EQ(shown, ".xxxx....xxxx....xxx");
}

TEST_F(ChoiceTextTest, TextWiderThanItsButtonIsLeftOut) {
    // 21 and 20 half-width characters of 10 pixels in a 200-pixel button.
    OpenList({"ABCDEFGHIJKLMNOPQRSTU", "ABCDEFGHIJKLMNOPQRST"});
    DrawList();
    // 21 × 10 = 210 pixels exceeds the 200-pixel button, so that text is not drawn at all, while
    // 200 pixels still fits.
    EXPECT_EQ(TextIn(0), (std::pair<int, int>{0, 0}));
    EXPECT_GT(TextIn(1).second, 200);
}

// ---- click maps ----

class ClickMapTest : public ChoicesTest {
  protected:
    // The lines are served as table _MAP, the flags answer choiceEnabled, and the map named room
    // is opened. Three choices are enabled by default.
    void OpenMap(std::vector<std::string> lines,
                 std::vector<bool> enabledChoices = {true, true, true}) {
        table = std::move(lines);
        enabled = std::move(enabledChoices);
        block.listed.clear();
        Presenter().OpenClickMap("room", block);
    }
    ClickMap& Map() { return Presenter().clickMap(); }
};

// Nothing opens both without the table and with a table that has no room section, and the same
// error is reported each time.
TEST_F(ClickMapTest, MissingTableOrNameOpensNothing) {
    for (bool withTable : {false, true}) {
        haveTable = withTable;
        OpenMap({":OTHER", "GRA:BASE,HL"});
        EXPECT_FALSE(Map().active());
        EXPECT_EQ(state.gameMode, mode::kScript);
    }
    EXPECT_EQ(errors, (std::vector<std::string>(2, "CMAP room\x82\xaa\x82\xc8\x82\xa2")));
}

TEST_F(ClickMapTest, TypeZeroHighlightFadesOutOnlyForStarredEntries) {
    pictures = {{"BASE", {kW, kH, kRed}}, {"HL", {kW, kH, kGreen}}};
    vars.SetS(1, 1);
    int autoSaves = 0;
    Presenter().host().autoSave = [&] { ++autoSaves; };
    // :room matches the map name, and base and hl load the pictures BASE and HL, so names are
    // compared and loaded in upper case. Only lines between :room and the next header are read,
    // and the blank line adds no entry. The third gra field is the transition.
    OpenMap({":BEFORE", "1,0,0,9,9", ":room", "type:0", "gra:base,hl,7", "", "*,10,10,50,50",
             "0,60,10,100,50", ":AFTER", "1,0,0,9,9"});
    ASSERT_TRUE(Map().active());
    // Opening a map saves automatically once and enters click-map mode. A type 0 map is not drawn
    // over the scene.
    EXPECT_EQ(autoSaves, 1);
    EXPECT_EQ(state.gameMode, mode::kClickMap);
    EXPECT_FALSE(Presenter().ClickMapOverScene());
    EXPECT_EQ(transitions, std::vector<int>{7});
    ASSERT_EQ(Map().entries().size(), 2u);

    // x 20 lies in the starred entry and x 70 in the plain one; y 5 is outside both, where the
    // base shows.
    for (int x : {20, 70}) {
        SCOPED_TRACE(x);
        Point(x, 20);
        DrawMap();
        EXPECT_EQ(At(x, 20), kGreen);
        EXPECT_EQ(At(x, 5), kRed);
        Point(300, 300);
        std::vector<int> green;
        for (int f = 0; f < 20; ++f) {
            DrawMap();
            // Only the highlight's green channel is followed, frame by frame after the pointer
            // leaves.
            green.push_back((At(x, 20) >> 8) & 0xFF);
        }
        // The starred entry fades over 16 frames at opacity level × 16; the other is gone
        // after the frame it was left in.
        const int frames = x == 20 ? 16 : 1;
        for (int f = 0; f < 20; ++f) {
            EXPECT_EQ(green[static_cast<size_t>(f)] > 0, f < frames) << f;
        }
        if (x == 20) {
            EXPECT_LT(green[15], green[1]);
        }
    }
}

TEST_F(ClickMapTest, ObjectLinesBlendOntoTheBaseOnlyWhenTheirConditionHolds) {
    pictures = {{"BASE", {kW, kH, kRed}}, {"OBJ1", {20, 20, kBlue}}};
    // OBJ lines give a condition, a picture and a position. The FALSE line, the missing picture
    // NOTHING and the entry line far from the checked pixels leave the base red. The object at
    // −10, −10 is clipped yet still covers (5, 5).
    OpenMap({":ROOM", "GRA:BASE,HL", "OBJ:FALSE,OBJ1,100,100", "OBJ:TRUE,OBJ1,200,100",
             "OBJ:TRUE,NOTHING,300,100", "OBJ:TRUE,OBJ1,-10,-10", "0,600,400,610,410"});
    DrawMap();
    EXPECT_EQ(At(105, 105), kRed);
    EXPECT_EQ(At(205, 105) & 0xFF, 0xFEu);  // blended, one step below full as every blend
    EXPECT_EQ(At(305, 105), kRed);
    EXPECT_EQ(At(5, 5) & 0xFF, 0xFEu);
}

TEST_F(ClickMapTest, EntriesOfDisabledChoicesAreSkippedExceptInTypeThree) {
    pictures = {{"N", {30, 20, kRed}}, {"H", {30, 20, kGreen}}, {"D", {30, 20, kGrey}}};
    // The second choice is disabled, so its entry at x 20 is dropped and the third becomes
    // entries[1].
    OpenMap({":ROOM", "1,0,0,10,10", "1,20,0,30,10", "1,40,0,50,10"}, {true, false, true});
    ASSERT_EQ(Map().entries().size(), 2u);
    EXPECT_EQ(Map().entries()[1].rect.left, 40);
    EXPECT_EQ(Map().ListedChoice(2), 1);
    Presenter().Close();

    // Type 3 entries are positions plus pictures: N normal, H hovered, D disabled. Disabled
    // entries stay in the list, drawn with D, and each rect takes the normal picture's 30 × 20
    // size.
    OpenMap({":ROOM", "TYPE,3", "GRA:IGNORED,4", "0,0,N,H,P,D", "40,0,N,H,P,D", "80,0,N,H,P,D"},
            {true, false, true});
    ASSERT_EQ(Map().entries().size(), 3u);
    EXPECT_TRUE(Presenter().ClickMapOverScene());
    EXPECT_EQ(Map().entries()[2].rect.right, 110);  // the normal picture's size
    Point(45, 5);
    EXPECT_EQ(Map().pick().hover, 0);  // a disabled entry takes no hover
    Point(85, 5);
    EXPECT_EQ(Map().pick().hover, 3);
    DrawMap();
    EXPECT_EQ(At(5, 5), kRed);
    EXPECT_EQ(At(45, 5), kGrey);
    EXPECT_EQ(At(85, 5), kGreen);
    EXPECT_TRUE(Presenter().Press(kMouseLeft));
    EXPECT_EQ(taken, std::vector<int>{1});  // the second listed choice
    EXPECT_EQ(state.gameMode, mode::kScript);
    EXPECT_FALSE(Map().active());
}

TEST_F(ClickMapTest, EveryTypeRunsItsPickingAnimationToTheEnd) {
    pictures = {{"BASE", {kW, kH, kRed}},
                {"HL", {kW, kH, kGreen}},
                {"P1", {40, 40, kBlue}},
                {"N", {40, 40, kBlue}}};
    const std::vector<std::string> maps[] = {
        {":ROOM", "GRA:BASE,HL", "*,0,0,40,40"},
        {":ROOM", "TYPE:1", "GPARTS,BASE,P1", "0,0,1,0,0,1"},
        {":ROOM", "TYPE:2", "GRA:BASE,HL,BASE,F,3", "0,0,40,40"},
        {":ROOM", "TYPE:3", "0,0,N,N,N,N"},
    };
    // Effect 1 lasts 20 frames, as it does for choice lists.
    vars.SetS(22, 1);
    for (const auto& lines : maps) {
        SCOPED_TRACE(lines[1]);
        taken.clear();
        OpenMap(lines);
        Point(10, 10);
        // In every map, (10, 10) hovers the first entry.
        ASSERT_EQ(Map().pick().hover, 1);
        ASSERT_TRUE(Presenter().Press(kMouseLeft));
        EXPECT_EQ(taken, std::vector<int>{0});
        int frames = 0;
        while (state.gameMode == mode::kClickMap && frames < 100) {
            DrawMap();
            ++frames;
        }
        EXPECT_EQ(frames, 20);
        EXPECT_FALSE(Map().active());
    }
}

TEST_F(ClickMapTest, TypeFourShowsNothingAndOnlyCancelLeavesIt) {
    hasCancel = true;
    // A type 4 map makes no entries, but its GRA line still yields transition 9.
    OpenMap({":ROOM", "TYPE:4", "GRA:PIC,9", "0,0,10,10"});
    EXPECT_TRUE(Map().entries().empty());
    EXPECT_EQ(transitions, std::vector<int>{9});
    Point(5, 5);
    EXPECT_FALSE(Presenter().Press(kMouseLeft));
    EXPECT_EQ(state.gameMode, mode::kClickMap);
    EXPECT_TRUE(Presenter().Press(kMouseRight));
    EXPECT_EQ(state.gameMode, mode::kScript);
}

// A list or map that nothing could leave, or a missing map, goes on after the block.
TEST_F(ClickMapTest, NothingToPickWithoutCancelSkipsTheBlock) {
    block.blockEnd = 77;
    struct Case {
        const char* what;
        std::vector<std::string> map;  // empty: a choice list
        bool cancel;
        bool skipped;
    };
    // A list is kept only with a cancel choice, and a missing map is skipped even when cancel is
    // available.
    const Case cases[] = {
        {"empty list", {}, false, true},
        {"empty list with a cancel choice", {}, true, false},
        {"type 4 map", {":ROOM", "TYPE:4"}, false, true},
        {"type 3 map whose entries are all disabled", {":ROOM", "TYPE:3", "0,0,N"}, false, true},
        {"type 0 map with an entry", {":ROOM", "0,0,0,9,9"}, false, false},
        {"missing map", {":ELSEWHERE", "0,0,0,9,9"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        continuedAt.clear();
        // Each case starts from script mode, so staying in it marks a skip.
        state.gameMode = mode::kScript;
        hasCancel = c.cancel;
        if (c.map.empty()) {
            Presenter().Open(block);
        } else {
            table = c.map;
            enabled = {true};
            // The type 3 case disables its only choice, leaving nothing that can be picked.
            if (c.map[1] == "TYPE:3") enabled = {false};
            Presenter().OpenClickMap("room", block);
        }
        EXPECT_EQ(continuedAt, c.skipped ? std::vector<int>{77} : std::vector<int>{});
        EXPECT_EQ(state.gameMode == mode::kScript, c.skipped);
        Presenter().Close();
    }
}

TEST_F(ClickMapTest, OddLinesStayWithinBounds) {
    // Extreme and negative numbers, surplus fields, 41 parts, part numbers outside 1–29 and 40
    // oversized rect lines must all load, draw and close.
    pictures = {{"BASE", {64, 64, kRed}}, {"HL", {8, 8, kGreen}}, {"P", {4, 4, kBlue}}};
    std::vector<std::string> lines = {":ROOM", "GRA:BASE,HL,THIRD,X", "TYPE:9",
                                      "*,2147483647,-2147483648,2147483647,2147483647,-5,99999"};
    std::string parts = "GPARTS,BASE";
    for (int i = 0; i < 40; ++i) parts += ",P";
    lines.push_back(parts);
    lines.push_back("TYPE:1");
    lines.push_back("0,0,30,0,0,-1");  // part numbers outside 1..29
    lines.push_back("TYPE:2");
    lines.push_back("GRA:BASE,HL,BASE,,0");
    for (int i = 0; i < 40; ++i) lines.push_back("-100,-100,1000,1000");
    OpenMap(lines, std::vector<bool>(60, true));
    // More than 30 entry lines give 30 entries.
    EXPECT_EQ(Map().entries().size(), 30u);
    EXPECT_EQ(Map().transition(), 4);
    Point(0, 0);
    for (int f = 0; f < 3; ++f) DrawMap();
    Presenter().RestoreChoiceImages();
    Presenter().Close();
    EXPECT_EQ(state.gameMode, mode::kScript);
}

}  // namespace
}  // namespace velt
