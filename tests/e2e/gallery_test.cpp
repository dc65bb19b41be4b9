// The gallery with the engine's own parts: pictures shown in play are recorded as seen and still
// seen after a restart, the viewer counts them, and a scene recollection started in the viewer
// comes back to the viewer with the script where it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/image_codec.h"
#include "base/file_io.h"
#include "engine/engine.h"
#include "engine/script_runner.h"
#include "engine/standard_subsystems.h"
#include "engine/system_commands.h"
#include "game/config_text.h"
#include "platform/headless_media.h"
#include "screens/viewer_screen.h"
#include "support/engine_frames.h"
#include "support/picture_archive.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"
#include "text/message_window.h"

namespace velt {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

void WritePictures(const fs::path& file, const std::map<std::string, uint8_t>& pictures) {
    std::vector<testing_support::SolidPicture> solid;
    for (const auto& [name, grey] : pictures) {
        const bool full = name.rfind("BG", 0) == 0 || name.rfind("V_", 0) == 0;
        solid.push_back({name, full ? 320 : 40, full ? 240 : 30, grey * 0x010101u});
    }
    ASSERT_TRUE(testing_support::WritePictureArchive(file, solid));
}

// Page 3: the music room, track 2 locked until E301. Page 4: a character-viewer page.
// Page 1: a gallery page, set 1 = BG1 and BG2, set 2 = BG3 (flags 0, 1, 2). Page 2: scenes.
const Lines kView = {"#RULE_VIEWER",
                     ":VIEW_0",
                     "{",
                     "TR_LIMITED:2,301",
                     "TR_NEXT:0,200,40,240",
                     "}",
                     ":VIEW_3",
                     "{",
                     "TYPE:3",
                     "GRA:V_BASE,V_HOVER",
                     "1:20,20",
                     "2:80,20",
                     "3:140,20",
                     "THM_SIZE:40,30",
                     "NEXT:280,0,320,40",
                     "}",
                     ":VIEW_4",
                     "{",
                     "TYPE:4",
                     "}",
                     ":VIEW_1",
                     "{",
                     "TYPE:0",
                     "GRA:V_BASE,V_HOVER",
                     "SET:1",
                     "1:20,20",
                     "2:120,20",
                     "THM_SIZE:40,30",
                     "PLATE:PLATE",
                     "PLATE2:PLATE2",
                     "SABUN_TYPE:1",
                     "PER_NUM:100",
                     "PER_POS:0,0",
                     "EXIT:280,200,320,240",
                     "}",
                     "{",
                     "1:T1,BG1,BG2",
                     "2:T2,BG3",
                     "}",
                     ":VIEW_2",
                     "{",
                     "TYPE:1",
                     "GRA:V_BASE,V_HOVER",
                     "SET:1",
                     "1:20,20",
                     "THM_SIZE:40,30",
                     "}",
                     "{",
                     "1:300,SCENE.MORNING,Morning,T1",
                     "}"};

class GalleryGame : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.path();
        std::string error;
        auto config = BuildConfigFromText(
            "screen.preset = 255\nscreen.width = 320\nscreen.height = 240\n", &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "_CONFIG.VLT", *config));
        WritePictures(dir / "vt_gra.vlt", {{"BG1", 40},
                                           {"BG2", 80},
                                           {"BG3", 120},
                                           {"V_BASE", 10},
                                           {"V_HOVER", 200},
                                           {"T1", 150},
                                           {"T2", 160},
                                           {"PLATE", 20},
                                           {"PLATE2", 30}});
    }
    void TearDown() override { Stop(); }

    void Start(const Lines& start, const Lines& scene = {"@RETURN"}) {
        Stop();
        std::map<std::string, Lines> scripts{{"_START", start}, {"_VIEW", kView}, {"SCENE", scene}};
        auto archive = testing_support::CompileScriptArchive(scripts);
        ASSERT_TRUE(archive);
        ASSERT_TRUE(WriteFileAtomically(dir / "vt_scr.vlt", *archive));
        media = std::make_unique<HeadlessMedia>();
        media->SetClockStepPerPresent(16);
        engine = testing_support::StartStandardEngine(*media, dir, dir / "save");
        ASSERT_TRUE(engine);
        viewer = engine->parts().viewer;
        ASSERT_TRUE(viewer);
    }
    // Ends the run as the program does: the global file is written at exit.
    void Stop() {
        if (engine) engine->Shutdown();
        engine.reset();
        media.reset();
    }
    void Frame() { testing_support::RunOneFrame(*engine, *media); }
    ::testing::AssertionResult RunUntilV1(int value) {
        return testing_support::RunUntilV1(*engine, *media, value, 400);
    }
    // A click during a transition only ends it: clicks wait until none runs.
    void ClickAt(int x, int y, int bits = 1) {
        for (int i = 0; i < 200 && engine->state().blockingPresentation != 0; ++i) Frame();
        engine->state().mouseX = x;
        engine->state().mouseY = y;
        viewer->Hover();
        engine->HandleMousePress(bits);
        engine->HandleMouseRelease(bits);
    }
    ScriptInterpreter& core() { return engine->parts().runner->core(); }

    TempDir temp_;
    fs::path dir;
    std::unique_ptr<HeadlessMedia> media;
    std::unique_ptr<Engine> engine;
    ViewerScreen* viewer = nullptr;
};

TEST_F(GalleryGame, PicturesShownInOneRunAreSeenInTheNext) {
    Start({"@BG BG1,0", "@SCROLL BG2,0,5", "!V1=1", "@SLEEP 30000"});
    ASSERT_TRUE(RunUntilV1(1));
    EXPECT_TRUE(engine->vars().IsSeen(0));
    EXPECT_TRUE(engine->vars().IsSeen(1));
    EXPECT_FALSE(engine->vars().IsSeen(2));
    EXPECT_TRUE(engine->vars().TestE(998));
    Stop();

    // A second run that only records BG3 by GRA_ENTRY; a third that shows nothing.
    Start({"@GRA_ENTRY BG3", "!V1=1", "@SLEEP 30000"});
    ASSERT_TRUE(RunUntilV1(1));
    Stop();
    Start({"!V1=1", "@SLEEP 30000"});
    ASSERT_TRUE(RunUntilV1(1));
    for (uint32_t flag : {0u, 1u, 2u}) EXPECT_TRUE(engine->vars().IsSeen(flag)) << flag;
    EXPECT_TRUE(engine->vars().TestE(998));
    EXPECT_FALSE(engine->vars().IsSeen(3));
}

TEST_F(GalleryGame, ThePageCountsWhatWasSeen) {
    Start({"@BG BG1,0", "!V1=1", "@VIEWER 1", "!V1=2", "@SLEEP 30000"});
    ASSERT_TRUE(RunUntilV1(1));
    Frame();
    Frame();
    ASSERT_EQ(engine->state().gameMode, 5);
    ASSERT_TRUE(viewer->open());
    EXPECT_EQ(viewer->Percent(), 33);  // one of three
    EXPECT_EQ(viewer->SetState(1), view_state::kPartial);
    EXPECT_EQ(viewer->SeenCount(1), 1);
    EXPECT_EQ(viewer->TotalCount(1), 2);
    EXPECT_EQ(viewer->SetState(2), view_state::kLocked);
    EXPECT_EQ(viewer->CodeAt(25, 25), 1);
    EXPECT_EQ(viewer->CodeAt(125, 25), 0);  // nothing seen: not hovered

    // The picture view shows only the seen variation, and the next click goes back.
    ClickAt(25, 25);
    ASSERT_TRUE(viewer->pictureViewActive());
    EXPECT_EQ(viewer->shownPicture(), "BG1");
    ClickAt(25, 25);
    EXPECT_FALSE(viewer->pictureViewActive());

    // The exit button: the script goes on after VIEWER.
    ClickAt(300, 220);
    EXPECT_FALSE(viewer->open());
    ASSERT_TRUE(RunUntilV1(2));

    // FULLOPEN completes the page.
    viewer->OpenAll();
    viewer->Open(1);
    EXPECT_EQ(viewer->Percent(), 100);
    EXPECT_EQ(viewer->SetState(2), view_state::kFull);
}

// Each way a recollection ends (the window menu's item asks the confirmation first) brings back the
// viewer at its page with the script where it was.
TEST_F(GalleryGame, ARecollectionReturnsToTheViewerAsBefore) {
    const struct {
        const char* how;
        Lines scene;
    } endings[] = {
        {"last RETURN", {"!V2=1", ":MORNING", "!V1=3", "@SLEEP 300", "@RETURN"}},
        {"EXIT_KAISO", {":MORNING", "!V1=3", "@SLEEP 300", "@EXIT_KAISO", "!V4=1"}},
        {"JMP", {":MORNING", "!V1=3", "@SLEEP 300", "@JMP SCENE", "!V4=1"}},
        {"confirmation", {":MORNING", "!V1=3", "@SLEEP 30000"}},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.how);
        Start({"@SAVECTRL 0", "!E300=1", "@IF V9=0", "{", "!V1=1", "@VIEWER 2", "}", "!V1=5",
               "@SLEEP 30000"},
              ending.scene);
        ASSERT_TRUE(RunUntilV1(1));
        Frame();
        ASSERT_TRUE(viewer->open());
        const std::string script = core().slot(0).name;
        const uint32_t position = core().slot(0).position;
        const int blocks = core().blockDepth();
        ASSERT_EQ(blocks, 1);

        ClickAt(25, 25);
        EXPECT_FALSE(viewer->open());
        EXPECT_EQ(engine->PlayKind(), play_kind::kRecollection);
        ASSERT_TRUE(RunUntilV1(3));
        EXPECT_EQ(core().slot(0).name, "SCENE");
        EXPECT_EQ(engine->vars().banks().v[2], 0);  // started at the label
        EXPECT_EQ(core().callDepth(), 1);

        if (std::string(ending.how) == "confirmation") {
            // The window menu's end-recollection item asks first.
            media->ChooseMenuItem(menu_caption::kEndRecollection);
            Frame();
            SystemScreens* screens = SystemScreensOf(*engine);
            ASSERT_TRUE(screens);
            ASSERT_EQ(screens->confirmations().kind(), confirm::kEndRecollection);
            EXPECT_EQ(engine->PlayKind(), play_kind::kRecollection);
            const Confirmations& panel = screens->confirmations();
            for (int i = 0; i < Confirmations::kOpeningFrames + 1; ++i) Frame();
            engine->state().mouseX = panel.yesX() + 2;
            engine->state().mouseY = panel.yesY() + 2;
            engine->HandleMousePress(1);
            engine->HandleMouseRelease(1);
            // The yes button blinks before the panel goes.
            for (int i = 0; i < 100 && panel.open(); ++i) Frame();
            EXPECT_FALSE(panel.open());
        }
        for (int i = 0; i < 100 && engine->PlayKind() == play_kind::kRecollection; ++i) Frame();
        EXPECT_EQ(engine->PlayKind(), play_kind::kNone);
        EXPECT_EQ(engine->state().gameMode, 5);
        EXPECT_TRUE(viewer->open());
        EXPECT_EQ(viewer->page(), 2);
        EXPECT_EQ(core().slot(0).name, script);
        EXPECT_EQ(core().slot(0).position, position);
        EXPECT_EQ(core().blockDepth(), blocks);
        EXPECT_EQ(core().callDepth(), 0);
        EXPECT_EQ(engine->recollectionReturn(), nullptr);
        EXPECT_EQ(engine->vars().banks().v[4], 0);  // nothing after the ending ran

        // Leaving the viewer: the script goes on after VIEWER and closes its block.
        ClickAt(25, 25, 2);
        ASSERT_TRUE(RunUntilV1(5));
        EXPECT_EQ(core().blockDepth(), 0);
    }
}

TEST_F(GalleryGame, TheMusicRoomStepsOverLockedTracksAndTheCharacterPageOpens) {
    Start({"!V1=1", "@VIEWER 3", "!V1=2", "@SLEEP 30000"});
    ASSERT_TRUE(RunUntilV1(1));
    Frame();
    ASSERT_TRUE(viewer->open());
    ClickAt(25, 25);
    EXPECT_EQ(viewer->track(), 1);
    ClickAt(20, 220);  // next track: 2 is locked
    EXPECT_EQ(viewer->track(), 3);
    ClickAt(300, 20);  // the page's next button wraps over the positioned sets
    EXPECT_EQ(viewer->track(), 1);
    engine->vars().SetE(301, true);
    ClickAt(20, 220);
    EXPECT_EQ(viewer->track(), 2);

    // The character-viewer page is the character viewer's; a right click goes back to the script.
    ClickAt(100, 100, 2);
    ASSERT_TRUE(RunUntilV1(2));
    viewer->Open(4);
    EXPECT_TRUE(viewer->open());
    EXPECT_TRUE(viewer->characterPage());
    ClickAt(100, 100, 2);
    EXPECT_FALSE(viewer->open());
    EXPECT_FALSE(viewer->characterPage());
}

}  // namespace
}  // namespace velt
