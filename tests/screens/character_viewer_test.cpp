// The character viewer on its own, with a scene of plain records: stepping through characters,
// bodies and faces over missing pictures, fixed rows, the three places of axis mode with their
// drawing order and the positions the hide fade moves them through, and the message file read
// again when it changes.
#include "screens/character_viewer.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/view_table.h"
#include "platform/headless_media.h"

namespace velt {
namespace {

struct Drawn {
    int slot, x, y;
    bool operator==(const Drawn&) const = default;
};

class CharacterViewerTest : public ::testing::Test {
  protected:
    static constexpr int kW = 800, kH = 600;

    CharacterViewerTest() {
        media.SetScreenMode(kW, kH, 32, 60);
        media.MediaInit();
        state.screenWidth = kW;
        state.screenHeight = kH;
    }

    // Opens the page of `header` key lines and `blocks` (one list of lines a character).
    void Open(const std::vector<std::string>& header,
              const std::vector<std::vector<std::string>>& blocks) {
        std::vector<std::string> lines = {":VIEW_1", "{", "TYPE:4"};
        lines.insert(lines.end(), header.begin(), header.end());
        lines.push_back("}");
        for (const auto& block : blocks) {
            lines.push_back("{");
            lines.insert(lines.end(), block.begin(), block.end());
            lines.push_back("}");
        }
        file = ReadViewFile(lines);
        ASSERT_TRUE(file.problems.empty()) << file.problems.front();
        CharacterViewerLinks l;
        l.graphicExists = [this](const std::string& n) { return pictures.count(n) > 0; };
        l.inSpriteSets = [this](const std::string& n) { return sets.count(n) > 0; };
        l.showCharacters = [this](const std::vector<std::string>& names) { shown = names; };
        l.showBackground = [this](const std::string& name) { background = name; };
        l.currentBackground = [] { return std::string("BEFORE"); };
        // Slot k stands at x = 200 + 200 k, y = 100, 240 x 460.
        l.characterBox = [this](int slot) -> std::optional<std::array<int, 4>> {
            if (slot < 0 || slot >= static_cast<int>(shown.size()) ||
                shown[static_cast<size_t>(slot)].empty())
                return std::nullopt;
            return std::array<int, 4>{200 + 200 * slot, 100, 240, height};
        };
        l.drawCharacter = [this](int slot, int x, int y, int) { drawn.push_back({slot, x, y}); };
        l.readMessageFile = [this] { return message; };
        viewer = std::make_unique<CharacterViewer>(media, state, vars, PictureLoader{}, nullptr,
                                                   std::move(l));
        viewer->Open(*file.Page(1), {});
    }

    void Click(int code) { viewer->Click(code); }
    std::vector<Drawn> Draw() {
        drawn.clear();
        viewer->Draw(0);
        return drawn;
    }

    HeadlessMedia media;
    GameState state;
    VariableStore vars;
    ViewFile file;
    std::set<std::string> pictures, sets;
    std::vector<std::string> shown;
    std::string background;
    int height = 460;
    std::vector<Drawn> drawn;
    std::optional<MessageFile> message;
    std::unique_ptr<CharacterViewer> viewer;
};

// Character A has bodies X, Y, Z and faces 1, 2; B has one body and one face; C is locked until
// E5.
const std::vector<std::string> kHeader = {"CHARA:a,A,b,B,c,C", "GRA:one,BG1,two,BG2",
                                          "SEL_X:500,540,740,32", "SEL_Y:100,150,200,250,36"};
const std::vector<std::vector<std::string>> kBlocks = {
    {"BODY:x,X,y,Y,z,Z", "FACE:1,1,2,2"}, {"BODY:only,X", "FACE:1,1"}, {"CONDITION:5", "BODY:x,X"}};

TEST_F(CharacterViewerTest, SteppingSkipsMissingPicturesAndWraps) {
    pictures = {"AX1", "AX2", "AZ1"};  // none of B
    Open(kHeader, kBlocks);
    EXPECT_EQ(shown, (std::vector<std::string>{"AX1"}));
    EXPECT_EQ(background, "BG1");
    struct Case {
        int code;
        int character, body, face;
        std::string shown;
    } cases[] = {
        {chara_code::kArrows + 5, 0, 0, 1, "AX2"},  // face forward
        {chara_code::kArrows + 3, 0, 0, 1, "AX2"},  // body forward: AY2, AZ2 missing, back to X
        {chara_code::kArrows + 5, 0, 0, 0, "AX1"},  // face forward wraps
        {chara_code::kArrows + 2, 0, 2, 0, "AZ1"},  // body back wraps to Z
        {chara_code::kArrows + 5, 0, 2, 0, "AZ1"},  // face forward: AZ2 missing
        {chara_code::kArrows + 1, 1, 0, 0, ""},     // B: its name is missing, body and face 0
        {chara_code::kArrows + 3, 1, 0, 0, ""},     // every body tried
        {chara_code::kArrows + 1, 2, 0, 0, ""},     // C is locked: nothing shown
        {chara_code::kArrows + 1, 0, 0, 0, "AX1"},  // wraps to A
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Click(c.code);
        const CharacterViewer::Position& p = viewer->position(0);
        EXPECT_EQ(p.character, c.character);
        EXPECT_EQ(p.body, c.body);
        EXPECT_EQ(p.face, c.face);
        EXPECT_EQ(shown, (std::vector<std::string>{c.shown}));
    }
    // The background row wraps too, and leaving restores the background and clears the scene.
    Click(chara_code::kArrows + 6);
    EXPECT_EQ(background, "BG2");
    viewer->Close();
    EXPECT_EQ(background, "BEFORE");
    EXPECT_TRUE(shown.empty());
}

TEST_F(CharacterViewerTest, FixedRowsKeepTheirChoiceAndHaveNoArrows) {
    pictures = {"AX1", "AY1", "AY2"};
    std::vector<std::string> header = kHeader;
    header.push_back("CHR_FIX:0,2,0,2");
    Open(header, kBlocks);
    EXPECT_EQ(shown, (std::vector<std::string>{"AY1"}));
    EXPECT_EQ(background, "BG2");
    Click(chara_code::kArrows + 7);  // the background row is fixed
    EXPECT_EQ(background, "BG2");
    Click(chara_code::kArrows + 3);  // the body row is fixed
    Click(chara_code::kArrows + 5);
    EXPECT_EQ(shown, (std::vector<std::string>{"AY2"}));
    EXPECT_EQ(viewer->CodeAt(510, 110), chara_code::kArrows);  // the character row's back arrow
    EXPECT_EQ(viewer->CodeAt(510, 160), 0);                    // none on the fixed row
    EXPECT_EQ(viewer->CodeAt(750, 210), chara_code::kArrows + 5);
}

TEST_F(CharacterViewerTest, AxisModeDrawsTheSelectedPlaceLastAndHidingMovesThePlaces) {
    sets = {"AX1", "BX1"};
    std::vector<std::string> header = {"AXIS_BTN:500,580,660,40,60,36"};
    header.insert(header.end(), kHeader.begin(), kHeader.end());
    header.push_back("CHR_DARK:0,0,0,128");
    Open(header, kBlocks);
    // Left and right start on "no character" (added after the three), the centre on A.
    ASSERT_EQ(viewer->page().characters.size(), 4u);
    EXPECT_EQ(viewer->selected(), 2);
    EXPECT_EQ(shown, (std::vector<std::string>{"", "AX1", ""}));
    Click(chara_code::kPositions);  // the left place
    Click(chara_code::kArrows + 1);
    Click(chara_code::kArrows + 1);  // a, b: B
    Click(chara_code::kPositions + 2);
    Click(chara_code::kArrows);  // back from "no character" to C, which is locked
    Click(chara_code::kArrows);  // B
    EXPECT_EQ(shown, (std::vector<std::string>{"BX1", "AX1", "BX1"}));
    EXPECT_EQ(viewer->CodeAt(665, 45), 0);  // the selected place's button is not hit
    EXPECT_EQ(viewer->CodeAt(505, 45), chara_code::kPositions);

    // With the controls shown the places stand at half their x; the selected one comes last.
    // Slots stand at 200, 400, 600: x' = 100, 200, 300.
    EXPECT_EQ(Draw(), (std::vector<Drawn>{{0, 100, 100}, {1, 200, 100}, {2, 300, 100}}));
    Click(chara_code::kPositions + 1);
    EXPECT_EQ(Draw(), (std::vector<Drawn>{{0, 100, 100}, {2, 300, 100}, {1, 200, 100}}));
    Click(chara_code::kPositions);
    EXPECT_EQ(Draw(), (std::vector<Drawn>{{2, 300, 100}, {1, 200, 100}, {0, 100, 100}}));

    // Hiding moves the one at x = 200 from 100 to 200 over five frames, and back.
    viewer->SetHidden(true);
    std::vector<int> xs;
    for (int i = 0; i < 6; ++i) {
        viewer->Frame();
        xs.push_back(Draw().back().x);
    }
    EXPECT_EQ(xs, (std::vector<int>{120, 140, 160, 180, 200, 200}));
    EXPECT_EQ(CharacterViewer::AxisX(600, 100, kW), 600);
    EXPECT_EQ(CharacterViewer::AxisX(600, 0, kW), 300);
    EXPECT_EQ(viewer->CodeAt(510, 110), 0);  // hidden rows are not hit
    viewer->SetHidden(false);
    viewer->Frame();
    EXPECT_EQ(viewer->hideProgress(), 80);
}

TEST_F(CharacterViewerTest, TheMessageFileIsReadAgainWhenItChanges) {
    pictures = {"AX1"};
    std::vector<std::string> header = kHeader;
    header.push_back("TEXTWIN:500,300,700,340");
    Open(header, kBlocks);
    // No file at the opening: the window explains the feature.
    EXPECT_EQ(viewer->speaker(),
              "\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57\x8B\x40\x94\x5C\x82\xCC"
              "\x90\xE0\x96\xBE");
    Click(viewer->CodeAt(600, 320));
    ASSERT_TRUE(viewer->textWindowOn());

    message = MessageFile{100, "Yui\r\nfirst line\r\nsecond line\r\nnot shown\r\n"};
    viewer->Frame();
    EXPECT_EQ(viewer->speaker(), "Yui");
    EXPECT_EQ(viewer->messageLines(), (std::array<std::string, 2>{"first line", "second line"}));
    // The same time stamp is not read again; a later one is, with an empty first line shown as a
    // full-width space and a line longer than 256 bytes cut.
    message->bytes = "Ken\nchanged";
    viewer->Frame();
    EXPECT_EQ(viewer->speaker(), "Yui");
    message = MessageFile{200, "\n" + std::string(300, 'x')};
    viewer->Frame();
    EXPECT_EQ(viewer->speaker(), "\x81\x40");
    EXPECT_EQ(viewer->messageLines()[0], std::string(256, 'x'));
    EXPECT_EQ(viewer->messageLines()[1], "");
    // The file removed: the explanation again.
    message.reset();
    viewer->Frame();
    EXPECT_EQ(viewer->messageLines()[0].substr(0, 4), "\x83\x43\x83\x93");
}

TEST_F(CharacterViewerTest, ATallCharacterScrollsByEdgesWheelAndDrag) {
    pictures = {"AX1"};
    height = 1600;  // 1000 pixels taller than the screen
    std::vector<std::string> header = kHeader;
    header.push_back("SCROLL:1");
    Open(header, kBlocks);
    EXPECT_EQ(viewer->CodeAt(300, 50), chara_code::kScrollTop);
    EXPECT_EQ(viewer->CodeAt(300, 550), chara_code::kScrollBottom);
    EXPECT_EQ(viewer->CodeAt(300, 300), chara_code::kDrag);
    Click(chara_code::kScrollBottom);
    EXPECT_EQ(viewer->scrollOffset(), -1000);
    viewer->Wheel(1);
    EXPECT_EQ(viewer->scrollOffset(), -900);
    Click(chara_code::kScrollTop);
    viewer->Wheel(1);
    EXPECT_EQ(viewer->scrollOffset(), 0);
    EXPECT_EQ(Draw(), (std::vector<Drawn>{{0, 200, 0}}));
    // A drag starts after more than 5 pixels; the pointer at a quarter of the height from the
    // top shows three quarters of the way down.
    state.mouseY = 300;
    Click(chara_code::kDrag);
    state.mouseY = 305;
    viewer->Frame();
    EXPECT_EQ(viewer->scrollOffset(), 0);
    state.mouseY = 150;
    viewer->Frame();
    EXPECT_EQ(viewer->scrollOffset(), -750);
    viewer->Release();
    state.mouseY = 0;
    viewer->Frame();
    EXPECT_EQ(viewer->scrollOffset(), -750);
}

}  // namespace
}  // namespace velt
