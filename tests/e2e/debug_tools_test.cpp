// WATCH and DBG_MODE run by compiled scripts on the headless engine: the watch box and its value
// on screen at a chosen frame, and the debug highlight that blinks one sprite slot on the frames
// whose counter has bit 3 or 4 set.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "base/file_io.h"
#include "engine/debug_tools.h"
#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "game/config_text.h"
#include "platform/headless_media.h"
#include "support/engine_frames.h"
#include "support/picture_archive.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"
#include "text/debug_font.h"
#include "text/glyph_system.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 320;
constexpr uint32_t kBlue = 0x0000F0, kGreen = 0x00F000;

class DebugToolsRun : public ::testing::Test {
  protected:
    void SetUp() override { dir = temp_.path(); }
    void TearDown() override { engine.reset(); }

    void Start(const std::vector<std::string>& start) {
        std::string error;
        auto config = BuildConfigFromText(
            "screen.preset = 255\nscreen.width = 320\nscreen.height = 240\n", &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "_CONFIG.VLT", *config));
        const std::map<std::string, std::vector<std::string>> scripts{{"_START", start}};
        auto archive = testing_support::CompileScriptArchive(scripts);
        ASSERT_TRUE(archive);
        ASSERT_TRUE(WriteFileAtomically(dir / "vt_scr.vlt", *archive));
        ASSERT_TRUE(testing_support::WritePictureArchive(
            dir / "vt_gra.vlt", {{"CA", 100, 200, kBlue}, {"CB", 100, 200, kGreen}}));

        auto settings = ReadInstallationSettings(dir);
        ASSERT_TRUE(settings);
        engine = std::make_unique<Engine>(media, std::move(*settings));
        engine->SetSaveFolder(dir / "save");
        InstallScenePart(*engine);
        InstallDebugToolsPart(*engine);
        engine->SetUpWindow();
        ASSERT_EQ(engine->RunStartup(), StartupResult::kStarted);
        tools = DebugToolsOf(*engine);
        ASSERT_NE(tools, nullptr);
    }

    // A plain font whose only glyph is a "5" that fills the left half of its cell, so that the
    // digit is found on screen pixel for pixel.
    void FontWithOnlyAFive() {
        std::vector<uint8_t> cells(static_cast<size_t>(DebugFont::kSlots) * DebugFont::kCellBytes);
        const int slot = DebugFont::SlotOf('5');
        for (int y = 0; y < DebugFont::kCell; ++y)
            for (int x = 0; x < 8; ++x)
                cells[static_cast<size_t>(slot) * DebugFont::kCellBytes + y * DebugFont::kCell +
                      x] = 255;
        engine->glyphs().debugFont().SetAtlas(std::move(cells));
    }

    void Frame() { testing_support::RunOneFrame(*engine, media); }
    uint32_t At(int x, int y) const { return media.BackBuffer().At(x, y) & 0xFFFFFF; }

    TempDir temp_;
    fs::path dir;
    HeadlessMedia media;
    std::unique_ptr<Engine> engine;
    DebugTools* tools = nullptr;
};

TEST_F(DebugToolsRun, WatchBoxShowsTheVariableAtItsCorner) {
    Start({"@BG S0F0,0", "!V10=5", "@WATCH 0,V10", "@STOP",  // watched, not shown yet
           "@WATCH ON", "@STOP",                             // shown
           "!V10=7", "@STOP",                                // the value follows
           "@WATCH OFF", "@STOP"});
    FontWithOnlyAFive();
    // The box of "V10=5": 5 characters of 8 pixels and 4 pixels around them, 8 pixels from the
    // top right corner; the "5" is its fifth character.
    const int boxLeft = kW - (5 * 8 + 8) - 8, boxTop = 8;
    const int digitX = boxLeft + 4 + 4 * 8, digitY = boxTop + 4;
    const uint32_t green = 0x00F000, boxOverGreen = 0x003B00;  // black at alpha 192 over green

    Frame();
    EXPECT_EQ(tools->watched(0), 10);
    EXPECT_EQ(At(digitX + 2, digitY + 3), green) << "hidden until WATCH ON";

    Frame();
    EXPECT_EQ(tools->WatchLines(), std::vector<std::string>{"V10=5"});
    EXPECT_EQ(At(digitX + 2, digitY + 3), 0xFFFFFFu) << "the digit in white";
    EXPECT_EQ(At(digitX + 7, digitY + 15), 0xFFFFFFu);
    EXPECT_EQ(At(digitX + 8, digitY + 3), boxOverGreen) << "the box past the digit";
    EXPECT_EQ(At(boxLeft, boxTop), boxOverGreen);
    EXPECT_EQ(At(boxLeft - 1, boxTop), green) << "outside the box";
    EXPECT_EQ(At(boxLeft, boxTop - 1), green);
    EXPECT_EQ(At(kW - 9, boxTop + 23), boxOverGreen) << "the box's bottom right corner";
    EXPECT_EQ(At(kW - 8, boxTop + 23), green);
    EXPECT_EQ(At(kW - 9, boxTop + 24), green);

    Frame();
    EXPECT_EQ(tools->WatchLines(), std::vector<std::string>{"V10=7"});
    EXPECT_EQ(At(digitX + 2, digitY + 3), boxOverGreen) << "a 7 has no glyph in this font";

    Frame();
    EXPECT_EQ(At(boxLeft, boxTop), green) << "WATCH OFF hides the box";
}

TEST_F(DebugToolsRun, WatchSlotsListInSlotOrderAndNumbersNeverDrawRandomValues) {
    Start({"!V3=-2", "!S20=9", "@WATCH 5,V3", "@WATCH 1,S20", "@WATCH 2,Q6", "@WATCH 40,V1",
           "@WATCH 1", "@WATCH 0,G90", "@STOP"});
    Frame();
    // Slot 1 emptied again, slot 40 ignored; Q6 shows its number.
    EXPECT_EQ(tools->WatchLines(), (std::vector<std::string>{"G90=0", "6=6", "V3=-2"}));
}

TEST_F(DebugToolsRun, DebugHighlightBlinksItsSlotOnFramesWithBit3Or4) {
    Start({"@BG S000,0", "@SET_SPR X,100,160", "@SPR CA,CB,0", "@DBG_MODE 3", "@STOP"});
    auto slot0Shown = [&] { return At(60, 100) == kBlue; };
    auto slot1Shown = [&] { return At(180, 100) == kGreen; };
    int shown = 0;
    for (int i = 0; i < 64; ++i) {
        const int counter = engine->state().frameCounter;
        Frame();
        EXPECT_EQ(slot0Shown(), (counter & 0x18) != 0) << "frame " << counter;
        EXPECT_TRUE(slot1Shown()) << "frame " << counter;
        shown += slot0Shown();
    }
    EXPECT_EQ(shown, 48) << "three frames in four of every 32";

    tools->SetBlink(false);
    for (int i = 0; i < 16; ++i) {
        Frame();
        EXPECT_TRUE(slot0Shown()) << "blinking switched off";
    }
    tools->SetBlink(true);
    tools->SetDebugMode(4);  // slot 1
    for (int i = 0; i < 32; ++i) {
        const int counter = engine->state().frameCounter;
        Frame();
        EXPECT_TRUE(slot0Shown());
        EXPECT_EQ(slot1Shown(), (counter & 0x18) != 0) << "frame " << counter;
    }
}

}  // namespace
}  // namespace velt
