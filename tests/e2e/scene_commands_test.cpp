// Scenes from compiled scripts: a game folder with scripts and pictures is written to a temp
// folder, the engine starts on the headless media with its scene installed, and the composed
// frames are checked by pixel probes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "archive/archive_writer.h"
#include "archive/image_codec.h"
#include "base/file_io.h"
#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "game/config_text.h"
#include "platform/headless_media.h"
#include "scene/scene.h"
#include "script/compiler.h"
#include "script/container.h"
#include "support/engine_frames.h"
#include "support/picture_archive.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 320, kH = 240;
constexpr uint32_t kBlack = 0x000000, kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000F0, kGreen = 0x00F000, kYellow = 0xF0F000;

// A picture: its size and the colour (0xAARRGGBB) of each pixel.
struct Picture {
    int width = 0, height = 0;
    std::function<uint32_t(int x, int y)> colour;
};

Picture Solid(int w, int h, uint32_t rgb) {
    return {w, h, [rgb](int, int) { return 0xFF000000u | rgb; }};
}

class SceneRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.path();
        fs::create_directories(dir);
        std::string error;
        auto config = BuildConfigFromText(
            "screen.preset = 255\nscreen.width = 320\nscreen.height = 240\n", &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "_CONFIG.VLT", *config));
        pictures["CA"] = Solid(100, 200, kBlue);
        pictures["CB"] = Solid(100, 200, kGreen);
        pictures["CC"] = Solid(100, 200, kRed);
    }
    void TearDown() override {
        engine.reset();
        fs::remove_all(dir);
    }

    // Compiles the scripts and packs them and the pictures into the game folder.
    void Write(const std::map<std::string, std::vector<std::string>>& scripts) {
        auto archive = testing_support::CompileScriptArchive(scripts);
        ASSERT_TRUE(archive);
        ASSERT_TRUE(WriteFileAtomically(dir / "vt_scr.vlt", *archive));

        std::vector<ArchiveEntryInput> images;
        for (const auto& [name, p] : pictures) {
            auto entry = testing_support::EncodePicture(name, p.width, p.height, p.colour);
            ASSERT_TRUE(entry);
            images.push_back(std::move(*entry));
        }
        auto graphics = BuildArchive(ArchiveKind::kGraphics, images);
        ASSERT_TRUE(graphics);
        ASSERT_TRUE(WriteFileAtomically(dir / "vt_gra.vlt", *graphics));
    }

    // The start script alone, then the engine with its scene (no message window drawn over it).
    void Start(const std::vector<std::string>& start,
               std::map<std::string, std::vector<std::string>> others = {}) {
        others["_START"] = start;
        Write(others);
        auto settings = ReadInstallationSettings(dir);
        ASSERT_TRUE(settings);
        engine = std::make_unique<Engine>(media, std::move(*settings));
        engine->SetSaveFolder(dir / "save");
        InstallScenePart(*engine);
        engine->SetUpWindow();
        ASSERT_EQ(engine->RunStartup(), StartupResult::kStarted);
        ASSERT_FALSE(engine->fatalError());
        scene = dynamic_cast<Scene*>(&engine->scene());
        ASSERT_NE(scene, nullptr);
    }

    void Frame() { testing_support::RunOneFrame(*engine, media); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    uint32_t At(int x, int y) const { return media.BackBuffer().At(x, y) & 0xFFFFFF; }
    int V(int n) { return engine->vars().ReadVariable(static_cast<uint16_t>(n)); }

    TempDir temp_;
    fs::path dir;
    std::map<std::string, Picture> pictures;
    HeadlessMedia media;
    std::unique_ptr<Engine> engine;
    Scene* scene = nullptr;
};

// Within `tolerance` on every channel.
::testing::AssertionResult Near(uint32_t got, uint32_t want, int tolerance = 3) {
    for (int shift : {0, 8, 16}) {
        const int g = (got >> shift) & 0xFF, w = (want >> shift) & 0xFF;
        if (std::abs(g - w) > tolerance)
            return ::testing::AssertionFailure()
                   << std::hex << "got 0x" << got << ", want 0x" << want;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(SceneRun, SolidColourBackgroundsAndOverlay) {
    Start({"@BG S000,0", "@STOP", "@BG SG00,0", "@STOP", "@BG S000,0", "@OVR SFFF8,0", "@STOP",
           "@OVR OFF,0", "@STOP"});
    Frame();
    EXPECT_EQ(At(10, 10), kBlack);
    Frame();
    EXPECT_EQ(At(10, 10), kRed);  // "G" is no hex digit: 255
    Frame();
    // (240, 240, 240) at alpha 128 over black.
    EXPECT_TRUE(Near(At(10, 10), 0x787878, 1));
    EXPECT_TRUE(Near(At(kW - 1, kH - 1), 0x787878, 1));
    Frame();
    EXPECT_EQ(At(10, 10), kBlack);
    EXPECT_EQ(scene->transitionKind(), 0);
}

TEST_F(SceneRun, SpriteLayoutsDrawOrderAndKeptSlots) {
    Start({"@BG S000,0", "@SET_SPR X,100,160", "@SPR CA,CB,0", "@STOP", "!S50=1", "@STOP",
           "@SPR -,CC,0", "@STOP"});
    Frame();
    // Two sprites centred on the layout's x of S71 and S72, bottom-aligned.
    EXPECT_EQ(engine->vars().S(71), 100);
    EXPECT_EQ(engine->vars().S(72), 160);
    EXPECT_EQ(At(50, 100), kBlue);
    EXPECT_EQ(At(49, 100), kBlack);
    EXPECT_EQ(At(60, 40), kBlue);
    EXPECT_EQ(At(60, 39), kBlack);
    EXPECT_EQ(At(209, 100), kGreen);
    EXPECT_EQ(At(210, 100), kBlack);
    EXPECT_EQ(At(130, 100), kGreen);  // slot order: slot 1 lies on top
    Frame();
    EXPECT_EQ(At(130, 100), kBlue);  // pattern 1: slot 1 first, slot 0 on top
    Frame();
    // "-" kept slot 0; slot 1 took the new picture.
    EXPECT_EQ(scene->spriteName(0), "CA");
    EXPECT_EQ(scene->spriteName(1), "CC");
    EXPECT_EQ(At(130, 100), kBlue);
    EXPECT_EQ(At(200, 100), kRed);
}

TEST_F(SceneRun, CrossFadeMidwayHoldsTheScript) {
    Start({"@BG S000,0", "@STOP", "@BG SFF0,2", "!V1=1", "@STOP"});
    Frame();
    Frame();  // the fade starts: 255 - 16 per frame
    EXPECT_EQ(scene->transitionKind(), 2);
    Frames(7);
    EXPECT_EQ(scene->transitionProgress(), 127);
    EXPECT_TRUE(Near(At(10, 10), 0x787800));  // half of the old black over the new yellow
    EXPECT_EQ(V(1), 0);
    Frames(8);
    EXPECT_EQ(scene->transitionKind(), 0);
    EXPECT_EQ(At(10, 10), kYellow);
    Frame();
    EXPECT_EQ(V(1), 1);
}

TEST_F(SceneRun, BlindsIrisAndCutShortByAClick) {
    // A background with an effect stops the script until its transition has ended.
    Start({"@BG S000,0", "@STOP", "@BG SFF0,11", "@BG S000,17", "@BG SFF0,2", "@STOP"});
    Frame();
    Frame();  // vertical blinds, left to right: after k frames column c keeps 32 - k + c pixels
    Frames(7);
    EXPECT_EQ(At(23, 100), kBlack);
    EXPECT_EQ(At(24, 100), kYellow);
    EXPECT_EQ(At(32 + 24, 100), kBlack);  // column 1 keeps 25 pixels
    EXPECT_EQ(At(32 + 25, 100), kYellow);
    EXPECT_EQ(At(300, 100), kBlack);  // the last column is still whole
    while (scene->transitionKind() != 0) Frame();
    EXPECT_EQ(At(300, 100), kYellow);

    Frame();  // iris open: the new black scene inside a circle of 20 pixels per frame
    Frames(2);
    EXPECT_EQ(At(kW / 2, kH / 2), kBlack);
    EXPECT_EQ(At(kW / 2, kH / 2 + 55), kBlack);
    EXPECT_EQ(At(kW / 2, kH / 2 + 65), kYellow);
    EXPECT_EQ(At(kW / 2 + 40, kH / 2 + 40), kBlack);   // inside: 57 from the centre
    EXPECT_EQ(At(kW / 2 + 45, kH / 2 + 45), kYellow);  // outside: 64 from the centre
    EXPECT_EQ(At(2, 2), kYellow);
    while (scene->transitionKind() != 0) Frame();
    EXPECT_EQ(At(2, 2), kBlack);

    Frame();  // a cancellable fade: a click ends it and reports S19
    Frames(2);
    ASSERT_EQ(engine->state().blockingPresentation, 2);
    media.InjectMouseButton(1, true);
    Frame();
    media.InjectMouseButton(1, false);
    EXPECT_EQ(scene->transitionKind(), 0);
    EXPECT_EQ(engine->vars().S(19), 1);
    EXPECT_EQ(At(10, 10), kYellow);
}

TEST_F(SceneRun, ZoomOfOneThousandAtThePictureCentre) {
    pictures["PIC"] = {160, 120, [](int x, int) { return x < 80 ? 0xFF0000F0u : 0xFF00F000u; }};
    Start({"@BGZOOM 1000,0,80,60", "@BG PIC,0", "@STOP"});
    Frame();
    EXPECT_EQ(engine->vars().S(150), 2);  // zoomed
    // Natural size, centred on the screen: 80..239 by 60..179, left half blue.
    EXPECT_EQ(At(80, 60), kBlue);
    EXPECT_EQ(At(159, 179), kBlue);
    EXPECT_EQ(At(160, 100), kGreen);
    EXPECT_EQ(At(239, 179), kGreen);
    EXPECT_EQ(At(79, 100), kBlack);
    EXPECT_EQ(At(240, 100), kBlack);
    EXPECT_EQ(At(100, 59), kBlack);
    EXPECT_EQ(At(100, 180), kBlack);
}

TEST_F(SceneRun, WhenTheScriptGoesOnAfterABackground) {
    struct Case {
        const char* name;
        std::vector<std::string> script;
        int v1AfterOneFrame;
        int transition;  // kind running after the first frame
    } cases[] = {
        {"no effect: the next record runs in the same frame",
         {"@BG S000,0", "!V1=1", "@STOP"},
         1,
         0},
        {"an effect ends the frame's stepping even after a credit",
         {"@TRANS_SPR 0,255", "@BG S000,1", "!V1=1", "@STOP"},
         0,
         1},
        {"shortened effects: no transition, still the end of the frame",
         {"!G62=1", "@BG SG00,2", "!V1=1", "@STOP"},
         0,
         0},
        {"VSYNC ends the frame", {"@VSYNC", "!V1=1", "@STOP"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.reset();
        Start(c.script);
        Frame();
        EXPECT_EQ(V(1), c.v1AfterOneFrame);
        EXPECT_EQ(scene->transitionKind(), c.transition);
        for (int i = 0; i < 20 && V(1) == 0; ++i) Frame();
        EXPECT_EQ(V(1), 1);
    }
}

// With single-step mode (S10) every record ends the frame's stepping; a command that gives a
// credit still lets the next record run in the same frame.
TEST_F(SceneRun, CommandsThatLetTheNextRecordRunAfterAStop) {
    pictures["OB"] = Solid(20, 20, kRed);
    struct Case {
        const char* command;
        bool credit;
    } cases[] = {
        {"@POS_SPR 0,10,10,0", true},
        {"@CHAR 0,CA,100,0", true},
        {"@DEL_CHAR 0", true},
        {"@TRANS_SPR 0,128", true},
        {"@ZOOM_SPR 0,150,0", true},
        {"@OBJ_SET 0,OB,0,0,0", true},
        {"@OBJ_DEL 0", true},
        {"@BGZOOM 1000,0,0,0", true},
        {"@FACE CA,0", true},
        {"@BGZOOM 1000,100,0,0", false},
        {"@XFADE", false},
        {"@MAKE_MASK 3", false},
        {"@OVR S000,0", false},
        {"@MASK -1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        engine.reset();
        Start({"!S10=1", c.command, "!V1=1", "@STOP"});
        Frames(2);
        EXPECT_EQ(V(1), c.credit ? 1 : 0);
    }
}

// In roll mode a background command shows its picture in the roll and stops the step.
TEST_F(SceneRun, BackgroundInRollModeGoesToTheRoll) {
    struct RollRecorder : RollMode {
        std::vector<std::string> pictures;
        bool RollWantsStep() override { return true; }
        void RollPicture(const std::string& name) override { pictures.push_back(name); }
    };
    Start({"@BG SG00,0", "!V1=1", "@STOP"});
    auto roll = std::make_unique<RollRecorder>();
    RollRecorder* recorder = roll.get();
    engine->Install(std::move(roll));
    engine->state().gameMode = mode::kRoll;
    Frame();
    EXPECT_EQ(recorder->pictures, std::vector<std::string>{"SG00"});
    EXPECT_EQ(scene->backgroundName(), "");
    Frame();
    EXPECT_EQ(V(1), 1);
}

// The open overlay's screen and a game mode's own screen draw during composition, in place of
// the scene for the mode and over it for the overlay.
TEST_F(SceneRun, ScreensDrawDuringComposition) {
    struct Drawing : Screen {
        explicit Drawing(int& n) : draws(n) {}
        int& draws;
        void Draw() override { ++draws; }
    };
    Start({"@BG SG00,0", "@STOP"});
    int configDraws = 0, viewerDraws = 0;
    engine->RegisterOverlayScreen(overlay::kConfig, std::make_unique<Drawing>(configDraws));
    engine->RegisterGameModeScreen(mode::kViewer, std::make_unique<Drawing>(viewerDraws));
    Frames(2);
    EXPECT_EQ(configDraws + viewerDraws, 0);
    EXPECT_EQ(At(10, 10), kRed);
    engine->OpenOverlay(overlay::kConfig);
    Frame();
    EXPECT_EQ(configDraws, 1);
    EXPECT_EQ(At(10, 10), kRed);
    engine->CloseOverlay();
    engine->state().gameMode = mode::kViewer;
    Frame();
    EXPECT_EQ(viewerDraws, 1);
    EXPECT_EQ(configDraws, 1);
    EXPECT_NE(At(10, 10), kRed);  // the viewer's screen, not the scene
}

TEST_F(SceneRun, ShortenedEffectShowsTheNewPictureAtOnce) {
    Start({"@BG S000,0", "@STOP", "!G62=1", "@BG SG00,2", "@STOP"});
    Frames(2);
    EXPECT_EQ(scene->transitionKind(), 0);
    EXPECT_EQ(At(10, 10), kRed);
}

TEST_F(SceneRun, SetsFromTheDefinitionTablesAndAMemoryClearKeepsTheScene) {
    pictures["ROOM"] = Solid(kW, kH, kBlue);
    pictures["LAMP"] = Solid(20, 10, kYellow);
    pictures["BODY"] = Solid(60, 100, kGreen);
    Start({"@BG #NIGHT,0", "@SET_SPR X,160", "@SPR #GIRL,0", "@STOP", "@MEMCLR", "@STOP"},
          {{"_BGSET", {"#NIGHT", "ROOM", "LAMP,30,40", "#END"}},
           {"_SPRSET", {"#GIRL", "BODY,0,0", "LAMP,5,5", "#END"}}});
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "as set" : "after MEMCLR");
        Frame();
        EXPECT_EQ(At(10, 10), kBlue);
        EXPECT_EQ(At(30, 40), kYellow);  // the set's part at its offset
        EXPECT_EQ(At(49, 49), kYellow);
        EXPECT_EQ(At(50, 50), kBlue);
        EXPECT_EQ(At(130, 239), kGreen);  // the body: 60 wide, centred on 160, on the bottom
        EXPECT_EQ(At(129, 239), kBlue);
        EXPECT_EQ(At(135, 145), kYellow);  // its part at (5, 5) from the body's corner
    }
}

TEST_F(SceneRun, ObjectsFaceAndShakeFromScripts) {
    pictures["OB"] = Solid(20, 20, kRed);
    Start({"@BG S000,0", "@OBJ_SET 0,OB,100,50,0", "@STOP", "@OBJ 0,120,60", "@STOP", "@OBJ_DEL 0",
           "@SHAKE 0,0,0", "!V1=1", "@STOP"});
    Frame();
    EXPECT_EQ(scene->objectName(0), "OB");
    EXPECT_EQ(At(100, 50), kRed);
    EXPECT_EQ(At(99, 50), kBlack);
    Frame();  // fields 1 and 2 are x and y
    EXPECT_EQ(At(119, 60), kBlack);
    EXPECT_EQ(At(120, 60), kRed);
    Frame();
    EXPECT_EQ(At(120, 60), kBlack);
    EXPECT_EQ(scene->shakeKind(), 1);
    // Horizontal, 10 pixels, 8 steps of three frames: the screen moves and the script waits.
    EXPECT_EQ(scene->shakeOffsets()[0], 10);
    Frames(20);
    EXPECT_EQ(scene->shakeKind(), 1);
    EXPECT_EQ(V(1), 0);
    Frames(4);
    EXPECT_EQ(scene->shakeKind(), 0);
    Frame();
    EXPECT_EQ(V(1), 1);
}

// The program itself: `velt --headless --screenshot` of a small scene, read back from the PNG.
TEST_F(SceneRun, HeadlessScreenshotOfAScene) {
    Write({{"_START", {"@BG SG00,0", "@SET_SPR X,100,160", "@SPR CA,CB,0", "@STOP"}}});
    const fs::path shot = dir / "shot.png";
    const std::string cmd = std::string(VELT_PATH) + " " + dir.string() +
                            " --headless --frames 3 --config-dir " + (dir / "cfg").string() +
                            " --save-dir " + (dir / "save").string() +
                            " --screenshot 2:" + shot.string() + " 2>" + (dir / "err.txt").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    HeadlessMedia reader;
    const PixelBufferHandle png = reader.LoadPixelBufferFile(shot.string());
    ASSERT_GE(png, 0);
    int w = 0, h = 0;
    reader.GetPixelBufferSize(png, &w, &h);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    const uint8_t* d = reader.GetPixelBufferData(png);
    auto at = [&](int x, int y) {
        const uint8_t* p = d + (static_cast<size_t>(y) * w + x) * 4;
        return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    };
    EXPECT_EQ(at(10, 10), kRed);
    EXPECT_EQ(at(60, 60), kBlue);
    EXPECT_EQ(at(130, 60), kGreen);
    EXPECT_EQ(at(49, 60), kRed);
}

}  // namespace
}  // namespace velt
