/*
 * Checks how installation settings are built from their text form, decoded, completed from
 * registry values and found on disk. Most tests write settings as text, turn it into bytes with
 * BuildConfigFromText through Build, and decode those bytes with DecodeInstallationSettings.
 * Registry tests then call ApplyRegistry with either the in-memory MapRegistry or a
 * SettingsRegistry reading files in a temporary folder. The ConfigText tests check three things:
 * DumpConfigText and BuildConfigFromText give back the same bytes, bad lines are reported with
 * their line number, and the command-line tool behaves the same way.
 */
#include "game/installation_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "base/file_io.h"
#include "game/config_text.h"
#include "game/settings_registry.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

// Returns the built bytes, or an empty vector after recording a test failure that carries the
// builder's error text, so a bad fixture shows up as a failed expectation instead of a crash.
std::vector<uint8_t> Build(const std::string& text) {
    std::string error;
    auto bytes = BuildConfigFromText(text, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes ? *bytes : std::vector<uint8_t>();
}

// Every decode in these tests goes through the text form, so a field is set only if its text line
// says so.
InstallationSettings Decode(const std::string& text) {
    return DecodeInstallationSettings(Build(text));
}

// RegistryReader over a map: a lookup joins key, section and name with '|' and gives the fallback
// unless that exact triple was stored, so entries stored under another key or section are
// invisible. Integers go through atoi, so a non-numeric string reads as 0.
class MapRegistry : public RegistryReader {
  public:
    std::map<std::string, std::string> values;  // "key|section|name" -> value
    int ReadInt(const std::string& k, const std::string& s, const std::string& n,
                int fallback) override {
        auto it = values.find(k + "|" + s + "|" + n);
        return it == values.end() ? fallback : std::atoi(it->second.c_str());
    }
    std::string ReadString(const std::string& k, const std::string& s, const std::string& n,
                           const std::string& fallback) override {
        auto it = values.find(k + "|" + s + "|" + n);
        return it == values.end() ? fallback : it->second;
    }
};

// Presets 0 to 3 choose a fixed size whatever is stored: for example, preset 3 with 800 x 600
// stored gives 1280 x 720. Preset 4 keeps the stored 1000 x 500.
TEST(InstallationSettings, ScreenPresetReplacesStoredSize) {
    struct Case {
        int preset, width, height, wantWidth, wantHeight;
    } cases[] = {
        {3, 800, 600, 1280, 720},
        {0, 800, 600, 640, 480},
        {1, 0, 0, 800, 600},
        {2, 1, 1, 1024, 768},
        {4, 1000, 500, 1000, 500},
        // Unusable stored sizes fall back to 640 x 480 instead of failing later.
        {9, 0, 480, 640, 480},
        {9, 800, -5, 640, 480},
        {9, 30000, 600, 640, 480},
    };
    for (const auto& c : cases) {
        // The three settings are joined with newlines into one text. The preset goes into the
        // failure message to tell the cases apart.
        auto s = Decode("screen.preset = " + std::to_string(c.preset) + "\nscreen.width = " +
                        std::to_string(c.width) + "\nscreen.height = " + std::to_string(c.height));
        EXPECT_EQ(s.screenWidth, c.wantWidth) << "preset " << c.preset;
        EXPECT_EQ(s.screenHeight, c.wantHeight) << "preset " << c.preset;
    }
}

// Mode 0 derives the fifteen positions from the screen width, mode 1 treats the stored numbers as
// percentages of the width, and mode 2 as pixels. ResetCharacterPositions then copies them into a
// bank.
TEST(InstallationSettings, CharacterPositionModes) {
    auto mode0At800 = Decode("screen.preset = 1");
    EXPECT_EQ(mode0At800.characterPositions,
              (std::array<int, 15>{400, 250, 550, 150, 400, 650, 150, 300, 500, 650, 100, 250, 400,
                                   550, 700}));
    // At preset 2's 1024 width, positions 2 and 3 are 512 minus and plus 200, and position 15 is
    // 512 plus 500.
    auto mode0At1024 = Decode("screen.preset = 2");
    EXPECT_EQ(mode0At1024.characterPositions[1], 312);
    EXPECT_EQ(mode0At1024.characterPositions[2], 712);
    EXPECT_EQ(mode0At1024.characterPositions[14], 512 + 500);

    // With mode 1 at 800 wide, 50 percent gives 400 and 25 percent gives 200.
    auto percent = Decode(
        "screen.preset = 1\ncharacters.position_mode = 1\n"
        "characters.position.1 = 50\ncharacters.position.2 = 25");
    EXPECT_EQ(percent.characterPositions[0], 400);
    EXPECT_EQ(percent.characterPositions[1], 200);

    // Mode 2 takes the numbers as they stand, negative ones included. Position 15 lands in the
    // last slot, index 14.
    auto pixels = Decode(
        "screen.preset = 1\ncharacters.position_mode = 2\n"
        "characters.position.1 = 50\ncharacters.position.15 = -7");
    EXPECT_EQ(pixels.characterPositions[0], 50);
    EXPECT_EQ(pixels.characterPositions[14], -7);

    // The bank starts at -1 so untouched slots stand out. Position 1 goes to slot 70 and position
    // 15 to slot 84. Slots 55-69, 95-109 and 170-174 are reset to the values checked, and slot 110
    // must stay -1.
    std::vector<int32_t> bankS(1000, -1);
    ResetCharacterPositions(pixels, bankS);
    EXPECT_EQ(bankS[70], 50);
    EXPECT_EQ(bankS[84], -7);
    for (int i = 55; i <= 69; ++i) EXPECT_EQ(bankS[i], 0);
    for (int i = 170; i <= 174; ++i) EXPECT_EQ(bankS[i], 255);
    for (int i = 95; i <= 99; ++i) EXPECT_EQ(bankS[i], 65280);
    for (int i = 100; i <= 109; ++i) EXPECT_EQ(bankS[i], 0);
    EXPECT_EQ(bankS[110], -1);
    // Eighty entries end inside the position range, so this checks that the copy stops at the
    // vector's end while earlier slots are still written.
    std::vector<int32_t> tooSmall(80, -1);
    ResetCharacterPositions(pixels, tooSmall);  // writes what fits, nothing beyond
    EXPECT_EQ(tooSmall[70], 50);
}

// The text sets only the fields that the existence rules below read: rectangles, one voice prefix
// and one option group's variable.
TEST(InstallationSettings, ControlRectangleExistence) {
    auto s = Decode(R"(
control.0 = 1, 2, 3, 4
control.1 = 0, 2, 3, 4
control.32 = 10, 10, 20, 20
control.33 = 10, 10, 20, 20
voice.1.prefix = "ab"
control.48 = 5, 5, 6, 6
control.52 = 5, 5, 6, 6
option_group.1.variable = 1234
control.228 = -3, 0, 0, 0
control.231 = 9, 0, 0, 0
control.233 = 0, 5, 5, 5
control.275 = 1, 0, 0, 0
)");
    struct Case {
        int control;
        bool exists;
    } cases[] = {
        {0, true},    {1, false},   {2, false},  // all four coordinates must be positive
        {32, false},  {33, true},                // needs its voice prefix
        {48, false},  {52, true},                // needs its option group's variable
        {71, true},   {72, true},                // always there
        {228, true},  {229, false},              // x1 nonzero is enough
        {231, true},  {232, true},               // 232 follows 231
        {233, false}, {275, true},
    };
    // The control number goes into the failure message.
    for (const auto& c : cases) EXPECT_EQ(s.controls[c.control].exists, c.exists) << c.control;
    // The prefix is stored upper-cased: "ab" reads back as "AB".
    EXPECT_EQ(s.voicePrefixes[1], "AB");
    EXPECT_EQ(s.controls[0].rect, (Rect16{1, 2, 3, 4}));
    EXPECT_TRUE(s.loopEffectsShareVolume);  // the first byte of control 275
}

// Without registry.key and registry.section, the key is "Software\" plus the maker name and the
// section is the title. Registry fields start from the file's defaults, and ApplyRegistry later
// replaces any that are stored.
TEST(InstallationSettings, RegistryDefaultsFollowTheFile) {
    const std::string text = R"(
game.maker = "Maker"
game.title = "Title"
player_name.1 = "Alice"
font.size = 24
defaults.screen_mode = 2
defaults.sound_global = 1
defaults.auto_speed = 0
defaults.message_speed = 0
defaults.window_opacity = 200
defaults.right_click = 3
)";
    auto s = Decode(text);
    EXPECT_EQ(s.gameRegistryKey, "Software\\Maker");
    EXPECT_EQ(s.gameRegistrySection, "Title");
    const auto& g = s.gameRegistry;
    EXPECT_EQ(g.cfgScr, 2);
    EXPECT_EQ(g.soundGlobal, 1);
    EXPECT_EQ(g.animSafe, 3);
    EXPECT_EQ(g.animType, 1);
    EXPECT_EQ(g.playerNames[0], "Alice");
    // The names come from the file alone here, so they count as unchanged.
    EXPECT_FALSE(g.namesChanged);
    EXPECT_EQ(s.messageFontSize, 24);
    // configDefaults holds index-value pairs; a map lets the test look each index up.
    std::map<int, int> defaults(s.configDefaults.begin(), s.configDefaults.end());
    EXPECT_EQ(defaults[69], 127);  // 0 means 127
    EXPECT_EQ(defaults[58], 100);  // 0 means 100
    EXPECT_EQ(defaults[67], 200);
    EXPECT_EQ(defaults[66], 3);
    EXPECT_EQ(defaults[57], 1);

    // Explicit key and section names win over maker and title; stored values win over defaults.
    auto named = Decode(text + "registry.key = \"Key\"\nregistry.section = \"Sec\"\n");
    // Values are stored under the explicit key and section, plus one under the engine's own key
    // and section.
    MapRegistry reg;
    reg.values["Software\\Key|Sec|CFG_SCR"] = "0";
    // A font adjustment of -2 turns the file's size of 24 into the 22 checked below.
    reg.values["Software\\Key|Sec|FONT_ADJ"] = "-2";
    // A stored first name that differs from the file's marks the names as changed.
    reg.values["Software\\Key|Sec|NAME1"] = "Bob";
    // A stored SOUND_GLOBAL of 0 replaces the file's 1, both in gameRegistry and in the config
    // default at index 57.
    reg.values["Software\\Key|Sec|SOUND_GLOBAL"] = "0";
    reg.values["Software\\Tallowmere|VELT|VT_LOG_ERR"] = "1";
    reg.values["Software\\Maker|Title|ANIM_SAFE"] = "0";  // not this game's key
    ApplyRegistry(named, &reg);
    EXPECT_EQ(named.gameRegistryKey, "Software\\Key");
    EXPECT_EQ(named.gameRegistrySection, "Sec");
    EXPECT_EQ(named.gameRegistry.cfgScr, 0);
    EXPECT_EQ(named.messageFontSize, 22);
    EXPECT_TRUE(named.gameRegistry.namesChanged);
    // This stays 3 because the 0 was stored under the maker/title key, which the explicit names
    // replaced.
    EXPECT_EQ(named.gameRegistry.animSafe, 3);
    EXPECT_EQ(named.engineRegistry.logErr, 1);
    std::map<int, int> d2(named.configDefaults.begin(), named.configDefaults.end());
    EXPECT_EQ(d2[57], 0);
}

// SettingsStore writes values into files under the temporary folder, and SettingsRegistry reads
// that folder when passed to ApplyRegistry in place of MapRegistry.
TEST(InstallationSettings, RegistryValuesComeFromTheSettingsFiles) {
    TempDir temp;
    fs::path dir = temp.path();
    {
        SettingsStore game(dir, "Software\\Maker");
        ASSERT_TRUE(game.WriteInteger("Title", "CFG_SCR", 2));
        ASSERT_TRUE(game.WriteString("Title", "FONT_NAME", "Serif"));
        ASSERT_TRUE(game.WriteInteger("Other", "FS_X", 99));  // another game's section
        SettingsStore engine(dir, kEngineRegistryKey);
        ASSERT_TRUE(engine.WriteInteger(kEngineRegistrySection, "dbg_output", 1 << 18));
    }
    auto s = Decode("game.maker = \"Maker\"\ngame.title = \"Title\"\n");
    SettingsRegistry registry(dir);
    ApplyRegistry(s, &registry);
    EXPECT_EQ(s.gameRegistry.cfgScr, 2);
    EXPECT_EQ(s.gameRegistry.fontName, "Serif");
    // FS_X was written only under the section "Other", so this game's section does not see it and
    // the field stays 0.
    EXPECT_EQ(s.gameRegistry.fsX, 0);
    EXPECT_EQ(s.engineRegistry.dbgOutput, 1 << 18);
    fs::remove_all(dir);
}

// An empty text decodes to the defaults checked here: 2 columns, 5 rows and 10 pages.
TEST(InstallationSettings, SaveLayoutDefaultsAndLimits) {
    auto zero = Decode("");
    EXPECT_EQ(zero.saveLoad.columns, 2);
    EXPECT_EQ(zero.saveLoad.rows, 5);
    EXPECT_EQ(zero.saveLoad.pages, 10);
    EXPECT_EQ(zero.backlog.lineHeight, 40);
    EXPECT_EQ(zero.rubySize, 10);
    EXPECT_EQ(zero.voiceBaseVolumes[0], 256);

    // 4 x 5 x 10 is 200 slots, which is accepted as written.
    auto fits = Decode("save_load.columns = 4\nsave_load.rows = 5\nsave_load.pages = 10");
    EXPECT_EQ(fits.saveLoad.columns * fits.saveLoad.rows * fits.saveLoad.pages, 200);
    // 4 x 5 x 11 is 220 slots. That is over the limit, so all three values fall back to 2, 5 and
    // 10, not only the pages.
    auto tooMany = Decode("save_load.columns = 4\nsave_load.rows = 5\nsave_load.pages = 11");
    EXPECT_EQ(tooMany.saveLoad.columns, 2);
    EXPECT_EQ(tooMany.saveLoad.rows, 5);
    EXPECT_EQ(tooMany.saveLoad.pages, 10);
}

// A three-byte file reads as if padded with zeros: the maker name ends at its zero byte, and the
// zero preset gives a width of 640. A 5000-byte file keeps only kConfigFileSize bytes.
TEST(InstallationSettings, ShortFileReadsAsZeroPadded) {
    std::vector<uint8_t> shortFile = {'M', 'k', 0};
    auto s = DecodeInstallationSettings(shortFile);
    EXPECT_EQ(s.makerName, "Mk");
    EXPECT_EQ(s.screenWidth, 640);  // preset 0
    std::vector<uint8_t> longFile(5000, 0);
    longFile[4500] = 7;
    EXPECT_EQ(DecodeInstallationSettings(longFile).bytes.size(), kConfigFileSize);
}

// ReadInstallationSettings returns nothing when the folder has no settings file. It reads the file
// at the top level, and prefers the one in kGameSubFolder once that exists, reporting the folder
// it used as gameFolder.
TEST(InstallationSettings, WorkingFolderAndMissingFile) {
    TempDir temp;
    fs::path root = temp.path();
    fs::create_directories(root);
    EXPECT_FALSE(ReadInstallationSettings(root));

    auto bytes = Build("game.maker = \"Top\"");
    ASSERT_TRUE(WriteFileAtomically(root / kConfigFileName, bytes));
    auto top = ReadInstallationSettings(root);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->gameFolder, root);

    // kGameSubFolder holds UTF-8 bytes. Building the path from a u8string makes std::filesystem
    // decode them as UTF-8.
    fs::path sub = root / fs::path(std::u8string(reinterpret_cast<const char8_t*>(kGameSubFolder)));
    fs::create_directories(sub);
    ASSERT_TRUE(WriteFileAtomically(sub / kConfigFileName, Build("game.maker = \"Sub\"")));
    auto inSub = ReadInstallationSettings(root);
    ASSERT_TRUE(inSub);
    EXPECT_EQ(inSub->gameFolder, sub);
    EXPECT_EQ(inSub->makerName, "Sub");
    fs::remove_all(root);
}

// The file and the sub-folder are found even when their names differ from the expected ones only
// in letter case.
TEST(InstallationSettings, SettingsFileAndSubFolderAreFoundInAnyLetterCase) {
    TempDir temp;
    fs::path root = temp.path();
    fs::create_directories(root);
    ASSERT_TRUE(WriteFileAtomically(root / "_config.vlt", Build("game.maker = \"Top\"")));
    auto top = ReadInstallationSettings(root);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->makerName, "Top");

    // The sub-folder's name ends in letters; a copy made on Windows may spell them in lower case.
    fs::path sub = root / fs::path(u8"オルヴァネse7");
    fs::create_directories(sub);
    ASSERT_TRUE(WriteFileAtomically(sub / "_Config.Vlt", Build("game.maker = \"Sub\"")));
    auto inSub = ReadInstallationSettings(root);
    ASSERT_TRUE(inSub);
    EXPECT_EQ(inSub->gameFolder, sub);
    EXPECT_EQ(inSub->makerName, "Sub");
    fs::remove_all(root);
}

// ---- the readable text form ----

TEST(ConfigText, DumpThenBuildGivesTheSameBytes) {
    // A fixed seed makes the random file the same on every run. The inputs are random bytes, a
    // built file, files shorter and longer than usual, and a text field holding awkward bytes.
    // Each must be rebuilt byte for byte, including its length.
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> files;
    std::vector<uint8_t> random(kConfigFileSize);
    for (auto& b : random) b = static_cast<uint8_t>(rng());
    files.push_back(random);
    files.push_back(Build("game.maker = \"メーカー\"\nscreen.preset = 3\ncontrol.5 = 1, 2, 3, 4"));
    files.push_back({1, 2, 3});                         // shorter than the usual size
    files.push_back(std::vector<uint8_t>(4200, 0xAB));  // longer
    std::vector<uint8_t> oddText(kConfigFileSize, 0);
    const char bad[] = {'A', '\x81', '"', '\\', 0, 'Z'};  // broken double-byte, quote, garbage
    std::copy(std::begin(bad), std::end(bad), oddText.begin());
    files.push_back(oddText);

    for (size_t i = 0; i < files.size(); ++i) {
        std::string text = DumpConfigText(files[i]);
        std::string error;
        auto rebuilt = BuildConfigFromText(text, &error);
        ASSERT_TRUE(rebuilt) << "file " << i << ": " << error;
        EXPECT_EQ(*rebuilt, files[i]) << "file " << i;
    }
}

// Values are dumped in readable forms: quoted text, signed numbers, eight-digit hexadecimal
// colours, four-number rectangles and raw bytes as upper-case hex pairs. "raw.3000 = 01 ff" puts 1
// at byte 3000, and the comment line is ignored.
TEST(ConfigText, ReadableValuesAndErrors) {
    auto bytes = Build(
        "game.maker = \"メーカー\"\nscreen.width = -2\ntext.colour.1 = 0x00FF8000\n"
        "control.5 = 1, -2, 3, 4\nraw.3000 = 01 ff\n# comment\n");
    std::string text = DumpConfigText(bytes);
    EXPECT_NE(text.find("game.maker = \"メーカー\"\n"), std::string::npos);
    EXPECT_NE(text.find("screen.width = -2\n"), std::string::npos);
    EXPECT_NE(text.find("text.colour.1 = 0x00FF8000\n"), std::string::npos);
    EXPECT_NE(text.find("control.5 = 1, -2, 3, 4\n"), std::string::npos);
    EXPECT_NE(text.find("raw.3000 = 01 FF\n"), std::string::npos);
    EXPECT_EQ(bytes[3000], 1);

    struct Bad {
        const char* text;
        const char* error;
    } cases[] = {
        {"no.such.field = 1", "line 1: unknown field 'no.such.field'"},
        {"\nfont.size = 256", "line 2: font.size: value 256 is outside 0..255"},
        {"screen.width = 12abc", "line 1: screen.width: expected a number"},
        {"registry.key = \"0123456789012345678901234567890123\"",
         "line 1: registry.key: text of 34 bytes does not fit in 32"},
        {"game.maker = Maker", "line 1: game.maker: a text value must be in double quotes"},
        {"control.1 = 1, 2, 3",
         "line 1: control.1: a rectangle needs four numbers: x1, y1, x2, y2"},
        {"raw.10 = 0", "line 1: raw bytes need an even number of hexadecimal digits"},
        {"raw.99999999 = 00", "line 1: raw bytes lie beyond the largest file size"},
        {"just words", "line 1: expected 'name = value'"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(BuildConfigFromText(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

// Runs the tool through the shell three times (build, dump, build the dump) and expects both built
// files to be identical and kConfigFileSize bytes long, with the title decoding back.
TEST(ConfigText, ToolRoundTrip) {
    TempDir temp;
    fs::path dir = temp.path();
    fs::create_directories(dir);
    {
        std::ofstream(dir / "in.txt")
            << "game.title = \"Demo\"\nscreen.preset = 3\nraw.4000 = 55\n";
    }
    // The subcommand and file arguments follow "config". The shell's exit status is returned, and
    // 0 means success.
    auto run = [&](const std::string& args) {
        return std::system((std::string(VELT_TOOL_PATH) + " config " + args).c_str());
    };
    const std::string d = dir.string() + "/";
    ASSERT_EQ(run("build " + d + "in.txt " + d + "a.vlt"), 0);
    ASSERT_EQ(run("dump " + d + "a.vlt " + d + "dump.txt"), 0);
    ASSERT_EQ(run("build " + d + "dump.txt " + d + "b.vlt"), 0);
    auto a = ReadWholeFile(dir / "a.vlt");
    auto b = ReadWholeFile(dir / "b.vlt");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), kConfigFileSize);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(DecodeInstallationSettings(*a).gameName, "Demo");
    // A missing input must give a nonzero status. The error output goes to /dev/null to keep the
    // test log quiet.
    EXPECT_NE(run("build " + d + "missing.txt " + d + "c.vlt 2>/dev/null"), 0);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace velt
