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
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "platform/audio_wav.h"
#include "platform/image_file.h"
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

}  // namespace
}  // namespace velt
