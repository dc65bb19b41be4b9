// The player aids in the running demo: the game played from its title to its ending with the
// keyboard alone and with a pad alone (no mouse event in the input), the focus highlight on the
// title's choices and the popup menu, the text hook's lines and self-voicing through a stand-in
// speech program, and the silence while the window is in the background.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "base/file_io.h"
#include "engine/engine.h"
#include "engine/player_aids.h"
#include "engine/system_commands.h"
#include "game/config_text.h"
#include "minigames/battle_screen.h"
#include "platform/audio_wav.h"
#include "platform/headless_media.h"
#include "platform/image_file.h"
#include "platform/speech.h"
#include "support/engine_frames.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace velt {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadText;

// The highlight's bright frame lies 2-4 pixels outside the focused target.
constexpr uint32_t kHighlight = 0xFFFFD000u;

// One demo game folder for the suite (building it takes a while); each test has its own
// settings, saves and outputs.
class DemoWithoutMouse : public ::testing::Test {
  protected:
    static fs::path Root() {
        return fs::temp_directory_path() / ("velt_aids_demo_" + std::to_string(getpid()));
    }
    static void SetUpTestSuite() {
        fs::remove_all(Root());
        fs::create_directories(Root());
        const std::string cmd = std::string(VELT_TOOL_PATH) + " build " + VELT_SOURCE_DIR +
                                "/games/demo " + (Root() / "game").string() + " >/dev/null";
        built_ = std::system(cmd.c_str()) == 0;
    }
    static void TearDownTestSuite() { fs::remove_all(Root()); }

    void SetUp() override {
        ASSERT_TRUE(built_);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        tmp = Root() / info->name();
        fs::remove_all(tmp);
        fs::create_directories(tmp / "cfg");
    }

    // The per-user settings of the engine's key ("VELT" section).
    void Settings(const std::string& lines) {
        std::ofstream(tmp / "cfg" / "Software%5CTallowmere.ini") << "[VELT]\n" << lines;
    }

    // A stand-in "spd-say" first on the search path, writing each call as one line.
    std::string FakeSpeechPath() {
        fs::create_directories(tmp / "bin");
        const fs::path program = tmp / "bin" / "spd-say";
        std::ofstream(program)
            << "#!/bin/sh\nline=$(printf '%s|' \"$@\")\nprintf '%s\\n' \"$line\" >> '"
            << (tmp / "speech.txt").string() << "'\n";
        chmod(program.c_str(), 0755);
        return (tmp / "bin").string() + ":/usr/bin:/bin";
    }

    // Runs the demo headless for `frames` frames with `lines` of input; `extra` options and an
    // environment prefix. Returns the exit code.
    int Run(const std::vector<std::string>& lines, int frames, const std::string& extra = "",
            const std::string& environment = "") {
        std::ofstream input(tmp / "input.txt");
        for (const std::string& line : lines) input << line << "\n";
        input.close();
        const std::string cmd = environment + " " + VELT_PATH + " " + (Root() / "game").string() +
                                " --headless --frames " + std::to_string(frames) + " --input " +
                                (tmp / "input.txt").string() + " --config-dir " +
                                (tmp / "cfg").string() + " --save-dir " + (tmp / "save").string() +
                                " --trace " + (tmp / "trace.txt").string() + " --dump-vars " +
                                (tmp / "vars.txt").string() + " " + extra + " 2>" +
                                (tmp / "stderr.txt").string();
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Shot(int frame, const std::string& name) {
        return " --screenshot " + std::to_string(frame) + ":" + (tmp / name).string();
    }

    // The scripts in the order they were entered.
    std::vector<std::string> ScriptsEntered() const {
        std::vector<std::string> order;
        std::istringstream in(ReadText(tmp / "trace.txt"));
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            int frame = 0, slot = 0;
            std::string script;
            if (!(fields >> frame >> slot >> script)) continue;
            if (order.empty() || order.back() != script) order.push_back(script);
        }
        return order;
    }

    // The first frame at which the trace shows a record of `kind` in `script`.
    int FirstFrame(const std::string& script, const std::string& kind) const {
        std::istringstream in(ReadText(tmp / "trace.txt"));
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            int frame = 0, slot = 0, source = 0;
            std::string s, k;
            if ((fields >> frame >> slot >> s >> source >> k) && s == script && k == kind)
                return frame;
        }
        return -1;
    }

    std::set<std::string> Flags() const {
        std::set<std::string> flags;
        std::istringstream in(ReadText(tmp / "vars.txt"));
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("E")) flags.insert(line);
        return flags;
    }

    uint32_t Pixel(const std::string& shot, int x, int y) const {
        auto image = DecodeImageFile(tmp / shot);
        if (!image || x >= image->width || y >= image->height) return 0;
        return image->To32().At(x, y);
    }

    std::vector<std::string> Lines(const std::string& file) const {
        std::vector<std::string> lines;
        std::istringstream in(ReadText(tmp / file));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    static bool Contains(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    static inline bool built_ = false;
    fs::path tmp;
};

// Presses of `what` every ten frames from `from` up to `to`, with `special` lines in between.
std::vector<std::string> Every10(int from, int to, const std::string& what,
                                 const std::vector<std::string>& special = {}) {
    std::vector<std::string> lines = special;
    for (int f = from; f < to; f += 10) lines.push_back(std::to_string(f) + " " + what);
    return lines;
}

// Enter skips the opening movie, Down shows the focus on the title's first choice, and Enter
// clicks whatever has the focus from then on: "New game", each page, the first answer of the
// morning choice and the town map's first place, through the staff roll. On the way, Escape
// opens the popup menu at the focus, Tab moves along its entries and Escape closes it. The text
// hook and a stand-in speech program follow the pages.
TEST_F(DemoWithoutMouse, TheKeyboardAlonePlaysFromTheTitleToTheEnding) {
    Settings("VT_SELF_VOICING=1\n");
    const std::string path = FakeSpeechPath();
    const std::vector<std::string> input =
        Every10(70, 1340, "key enter",
                {"1 key enter", "60 key down", "152 key esc", "155 tap-key tab", "158 key esc"});
    ASSERT_EQ(Run(input, 1500,
                  "--text-hook " + (tmp / "hook.txt").string() + Shot(62, "title.png") +
                      Shot(153, "popup1.png") + Shot(156, "popup2.png"),
                  "PATH=" + path),
              0)
        << ReadText(tmp / "stderr.txt");
    const std::vector<std::string> expected = {"_START", "STITLE", "SCENE1", "SCENE2A",
                                               "SCENE3", "ENDING", "STITLE"};
    EXPECT_EQ(ScriptsEntered(), expected);
    EXPECT_EQ(Flags(), (std::set<std::string>{"E10=1", "E11=1", "E13=1", "E998=1", "E999=1"}));

    // The highlight around "New game" (400 x 44 at 200, 210), and around the popup's first
    // entry, then its third (the second, skip, is not offered on unread text); the popup opened
    // where the pointer stands for the focus, at (400, 150).
    EXPECT_EQ(Pixel("title.png", 197, 232), kHighlight);
    EXPECT_NE(Pixel("title.png", 197, 292), kHighlight);
    EXPECT_EQ(Pixel("popup1.png", 397, 161), kHighlight);
    EXPECT_NE(Pixel("popup1.png", 397, 201), kHighlight);
    EXPECT_EQ(Pixel("popup2.png", 397, 201), kHighlight);

    // The hook: speaker, tab, the page with ruby after its base and the tags gone.
    const std::vector<std::string> hook = Lines("hook.txt");
    for (const char* line :
         {"ユイ\tGood morning! It is a beautiful day.",
          "ユイ\t「今日はとても天気(てんき)がいいね。窓の外を見て！」",
          "\tコンコン、とドアを叩(たた)く音(おと)がした。",
          "ユイ\t「ケンくん、おはよう！　ゆっくり話そう……」", "\tおしまい　The End"})
        EXPECT_TRUE(Contains(hook, line)) << line;

    // Read aloud in Japanese: the focused choices and the pages the game does not voice itself,
    // with the ruby left to the voice; the voiced pages are left to their voices.
    const std::vector<std::string> speech = Lines("speech.txt");
    for (const char* call :
         {"-l|ja|--|はじめから　New game|", "-l|ja|--|散歩に行く　Go for a walk|",
          "-l|ja|--|ユイ 「今日はとても天気がいいね。窓の外を見て！」|",
          "-l|ja|--|コンコン、とドアを叩く音がした。|"})
        EXPECT_TRUE(Contains(speech, call)) << call;
    for (const std::string& call : speech) {
        EXPECT_EQ(call.find("Good morning!"), std::string::npos) << call;
        EXPECT_EQ(call.find("Morning, Yui."), std::string::npos) << call;
    }
}

// A pad alone: A skips the movie and picks "New game", Down moves to "Stay home" in the morning
// choice, Right twice goes past the arcade to the station on the town map, and A does the rest.
TEST_F(DemoWithoutMouse, APadAlonePlaysFromTheTitleToTheEnding) {
    const std::vector<std::string> input =
        Every10(70, 1370, "pad a", {"1 pad a", "295 pad down", "415 pad right", "417 pad right"});
    ASSERT_EQ(Run(input, 1600, Shot(296, "choice.png")), 0) << ReadText(tmp / "stderr.txt");
    const std::vector<std::string> expected = {"_START", "STITLE", "SCENE1", "SCENE2B",
                                               "SCENE3", "ENDING", "STITLE"};
    EXPECT_EQ(ScriptsEntered(), expected);
    EXPECT_EQ(Flags(), (std::set<std::string>{"E10=1", "E12=1", "E14=1", "E998=1", "E999=1"}));
    // The highlight around the second choice (400 x 44 at 200, 300), none around the first.
    EXPECT_EQ(Pixel("choice.png", 197, 322), kHighlight);
    EXPECT_NE(Pixel("choice.png", 197, 262), kHighlight);
}

// The arcade battle with the keyboard alone, in the demo run in-process on the headless media
// layer: the keys are pressed as the game reaches each place (the pages before the town map take
// a varying number of frames while sound and pictures load), never a mouse event. Enter goes
// through the title and the pages; on the town map Right moves the focus from the cafe to the
// arcade; in the battle Up climbs to attack 4, Enter strikes until the robot is weak enough for
// attack 5, Up moves to it, and Enter strikes until the battle is won; the story then goes on to
// its ending. (The pad's buttons in the battle: keyboard_focus_test.cpp.)
TEST_F(DemoWithoutMouse, TheArcadeBattleIsWonWithTheKeysAlone) {
    HeadlessMedia media;
    media.SetClockStepPerPresent(16);
    fs::create_directories(tmp / "save");
    auto engine = testing_support::StartStandardEngine(media, Root() / "game", tmp / "save");
    ASSERT_TRUE(engine);
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) testing_support::RunOneFrame(*engine, media);
    };
    // A key pressed for one frame, then four frames for the game.
    auto press = [&](int keyCode) {
        media.InjectKey(keyCode, true);
        frames(1);
        media.InjectKey(keyCode, false);
        frames(4);
    };
    auto click = [&] { press(key::kEnter); };
    const GameState& s = engine->state();
    press(key::kEnter);  // the opening movie ends
    frames(50);
    press(key::kDown);  // the focus shows on the title's first choice
    for (int i = 0; i < 200 && s.gameMode != mode::kClickMap; ++i) click();
    ASSERT_EQ(s.gameMode, mode::kClickMap);
    press(key::kRight);
    // The first press may only finish the line typed under the map.
    for (int i = 0; i < 10 && s.gameMode == mode::kClickMap; ++i) click();
    for (int i = 0; i < 120 && s.gameMode != mode::kBattle; ++i) frames(1);
    ASSERT_EQ(s.gameMode, mode::kBattle);
    EXPECT_EQ(engine->vars().banks().v[11], 3);  // the arcade was chosen
    BattleScreen* battle = engine->parts().battle;
    ASSERT_TRUE(battle && battle->game());
    for (int i = 0; i < 6 && battle->hovered() != 4; ++i) press(key::kUp);
    ASSERT_EQ(battle->hovered(), 4);
    const int weak = battle->game()->definition().common.attackPower[4];
    for (int i = 0; i < 200 && battle->game() && battle->game()->opponentHp() > weak; ++i) click();
    ASSERT_TRUE(battle->game());
    press(key::kUp);
    EXPECT_EQ(battle->hovered(), 5);
    for (int i = 0; i < 200 && s.gameMode == mode::kBattle; ++i) click();
    EXPECT_EQ(engine->vars().banks().v[100], 1);  // won
    // On through the winner's page to the ending (which sets V4).
    for (int i = 0; i < 60 && engine->vars().banks().v[4] != 1; ++i) click();
    EXPECT_EQ(engine->vars().banks().v[4], 1);
    EXPECT_FALSE(engine->vars().TestE(13));  // neither the cafe
    EXPECT_FALSE(engine->vars().TestE(14));  // nor the station
    EXPECT_EQ(s.mouseButtons, 0);
}

// The title's music while the window loses the focus for 100 frames: silent meanwhile, unless
// the player keeps the sound on in the background.
TEST_F(DemoWithoutMouse, TheSoundPausesWhileTheWindowIsInTheBackground) {
    auto peaks = [&] {
        PcmAudio pcm;
        std::string error;
        auto bytes = ReadWholeFile(tmp / "sound.wav");
        EXPECT_TRUE(bytes && ParseWav(*bytes, &pcm, &error)) << error;
        // The loudest sample of the frames before, during and after the time in the background.
        auto peak = [&](int from, int to) {
            int loudest = 0;
            const size_t a = static_cast<size_t>(from) * 16 * 441 / 10 * 2,
                         b = std::min(pcm.samples.size(),
                                      static_cast<size_t>(to) * 16 * 441 / 10 * 2);
            for (size_t i = a; i < b; ++i)
                loudest = std::max(loudest, std::abs(int{pcm.samples[i]}));
            return loudest;
        };
        return std::vector<int>{peak(100, 150), peak(170, 250), peak(270, 320)};
    };
    const std::vector<std::string> input = {"1 key enter", "150 focus out", "250 focus in"};
    const std::string wav = "--audio-out " + (tmp / "sound.wav").string();
    ASSERT_EQ(Run(input, 320, wav), 0) << ReadText(tmp / "stderr.txt");
    std::vector<int> p = peaks();
    EXPECT_GT(p[0], 800);
    EXPECT_EQ(p[1], 0);
    EXPECT_GT(p[2], 800);

    Settings("VT_MUTE_UNFOCUSED=0\n");
    ASSERT_EQ(Run(input, 320, wav), 0) << ReadText(tmp / "stderr.txt");
    p = peaks();
    EXPECT_GT(p[1], 800);
}

// F12 writes the picture on screen, focus highlight and all, to the pictures folder that
// user-dirs.dirs names.
TEST_F(DemoWithoutMouse, F12SavesThePictureInThePicturesFolder) {
    fs::create_directories(tmp / "xdg");
    std::ofstream(tmp / "xdg" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Shots\"\n";
    ASSERT_EQ(Run({"1 key enter", "60 key down", "80 key f12"}, 90, "",
                  "HOME=" + tmp.string() + " XDG_CONFIG_HOME=" + (tmp / "xdg").string()),
              0)
        << ReadText(tmp / "stderr.txt");
    // The headless clock's date is fixed.
    EXPECT_TRUE(fs::exists(tmp / "Shots" / "velt-20000101-000000.png"));
    auto image = DecodeImageFile(tmp / "Shots" / "velt-20000101-000000.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 800);
    EXPECT_EQ(image->height, 600);
    EXPECT_EQ(image->To32().At(197, 232), kHighlight);
}

// A speech output that keeps what it was asked to say.
class RecordingSpeech : public SpeechOutput {
  public:
    explicit RecordingSpeech(std::vector<std::string>* said) : said_(said) {}
    void Say(const std::string& utf8, bool japanese) override {
        said_->push_back((japanese ? "ja: " : "other: ") + utf8);
    }
    void Stop() override {}
    std::string name() const override { return "recording"; }

  private:
    std::vector<std::string>* said_;
};

// A small game run in-process, with the player names ユイ and ケン.
class AidsGame : public ::testing::Test {
  protected:
    void Start(const std::vector<const char*>& utf8Lines) {
        const fs::path dir = tmp.path();
        std::string error;
        auto config = BuildConfigFromText(
            "screen.preset = 255\nscreen.width = 320\nscreen.height = 240\n"
            "player_name.1 = \"ユイ\"\nplayer_name.2 = \"ケン\"\n",
            &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "_CONFIG.VLT", *config));
        std::vector<std::string> lines;
        for (const char* line : utf8Lines) lines.push_back(FromUtf8(line).value_or("?"));
        std::map<std::string, std::vector<std::string>> scripts{{"_START", lines}};
        auto archive = testing_support::CompileScriptArchive(scripts);
        ASSERT_TRUE(archive);
        ASSERT_TRUE(WriteFileAtomically(dir / "vt_scr.vlt", *archive));
        media.SetClockStepPerPresent(16);
        engine = testing_support::StartStandardEngine(media, dir, dir / "save");
        ASSERT_TRUE(engine);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) testing_support::RunOneFrame(*engine, media);
    }
    // A key pressed for one frame.
    void Key(int code) {
        media.InjectKey(code, true);
        Frames(1);
        media.InjectKey(code, false);
        Frames(2);
    }

    TempDir tmp;
    HeadlessMedia media;
    std::unique_ptr<Engine> engine;
};

// A page with the player names, ruby and tags: the hook's line, the clipboard and what
// self-voicing hands to the speech output.
TEST_F(AidsGame, APageReachesTheHookAndTheVoiceAsThePlayerReadsIt) {
    Start({"@TITLEMODE 0", ">$0", "「$1くん、[~てんき]天気だね。[W 100][C F00]行こう！[C FFF]」",
           "!V1=1", "@SLEEP 30000"});
    PlayerAids& aids = engine->aids();
    std::string error;
    ASSERT_TRUE(aids.Start(tmp.path() / "hook.txt", &error)) << error;
    std::vector<std::string> said;
    aids.SetSpeech(std::make_unique<RecordingSpeech>(&said));
    aids.settings().selfVoicing = true;
    aids.settings().hookToClipboard = true;
    for (int i = 0; i < 200 && engine->state().waitKind != wait::kPageClick; ++i) Frames(1);
    ASSERT_EQ(engine->state().waitKind, wait::kPageClick)
        << "mode " << engine->state().gameMode << " V1 " << engine->vars().banks().v[1] << " "
        << engine->state().textTyping;

    EXPECT_EQ(ReadText(tmp.path() / "hook.txt"),
              "ユイ\t「ケンくん、天気(てんき)だね。行こう！」\n");
    EXPECT_EQ(media.ClipboardText(), "「ケンくん、天気(てんき)だね。行こう！」");
    EXPECT_EQ(said, std::vector<std::string>{"ja: ユイ 「ケンくん、天気だね。行こう！」"});
}

// The end-game question with the keyboard: the first arrow shows the focus on "no", Enter
// answers no; asked again, Left moves to "yes" and Enter ends the game.
TEST_F(AidsGame, AQuestionIsAnsweredWithTheKeyboard) {
    Start({"@TITLEMODE 0", "!V1=1", "@SLEEP 30000"});
    Frames(5);
    engine->systemMenu().AskConfirmation(confirm::kEndGame);
    Frames(10);
    ASSERT_TRUE(engine->systemMenu().ConfirmationOpen());
    Key(key::kEnter);  // no focus shown yet: the question takes the key without effect
    EXPECT_TRUE(engine->systemMenu().ConfirmationOpen());
    Key(key::kLeft);
    EXPECT_TRUE(engine->aids().FocusInUse());
    Key(key::kEnter);
    Frames(30);
    EXPECT_FALSE(engine->systemMenu().ConfirmationOpen());
    EXPECT_EQ(engine->state().quitRequested, 0);

    engine->systemMenu().AskConfirmation(confirm::kEndGame);
    Frames(10);
    Key(key::kLeft);
    Key(key::kEnter);
    Frames(60);
    EXPECT_NE(engine->state().quitRequested, 0);
}

// The player-name entry keeps the keyboard: V and the arrows are typing there, not aids.
TEST_F(AidsGame, TheNameEntryKeepsTheKeys) {
    Start({"@TITLEMODE 0", "!V1=1", "@SLEEP 30000"});
    Frames(5);
    SystemScreens* screens = engine->parts().screens;
    ASSERT_TRUE(screens);
    screens->confirmations().AskName(0, "");
    Frames(10);
    ASSERT_TRUE(engine->systemMenu().ConfirmationOpen());
    Key(aid_key::kSelfVoicing);
    Key(key::kLeft);
    EXPECT_FALSE(engine->aids().settings().selfVoicing);
    EXPECT_FALSE(engine->aids().FocusInUse());
    engine->systemMenu().Close();
}

}  // namespace
}  // namespace velt
