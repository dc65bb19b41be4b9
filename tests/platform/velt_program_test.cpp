// The velt program run headless on its built-in test scene.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image_file.h"
#include "support/temp_dir.h"

extern char** environ;

namespace velt {
namespace {

namespace fs = std::filesystem;

// Runs velt with `args` (no shell) and returns its exit code, -1 if it did not exit normally.
int RunVelt(std::vector<std::string> args) {
    args.insert(args.begin(), VELT_PATH);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, VELT_PATH, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class VeltProgram : public ::testing::Test {
  protected:
    std::string Path(const char* name) const { return tmp_ / name; }
    TempDir tmp_;
};

TEST_F(VeltProgram, HeadlessRunWritesTheRequestedFrames) {
    ASSERT_EQ(RunVelt({"--test-scene", "--headless", "--frames", "3", "--screenshot",
                       "0:" + Path("a.png"), "--screenshot", "2:" + Path("c.png"), "--screenshot",
                       "9:" + Path("late.png")}),
              0);
    EXPECT_FALSE(fs::exists(Path("late.png")));  // the run ended first
    auto first = DecodeImageFile(Path("a.png"));
    auto third = DecodeImageFile(Path("c.png"));
    ASSERT_TRUE(first && third);
    EXPECT_EQ(first->width, 1280);
    EXPECT_EQ(first->height, 720);
    struct Probe {
        int x, y;
        uint32_t colour;
    } probes[] = {
        {250, 190, 0xFFE63C3Cu},  // the turning square's red quarter
        {350, 290, 0xFF466EF0u},  // its blue quarter
        {100, 200, 0xFFFFFFFFu},  // the white outline
        {710, 110, 0xFFF0963Cu},  // the striped picture, fully shown through the rule at first
    };
    for (const auto& p : probes) {
        EXPECT_EQ(first->At(p.x, p.y), p.colour) << p.x << "," << p.y;
    }
    // Every pixel is opaque, and the scene moves between frames.
    for (uint32_t px : first->pixels) ASSERT_EQ(px >> 24, 255u);
    EXPECT_NE(first->pixels, third->pixels);
}

TEST_F(VeltProgram, BadArgumentsAndInputScriptsAreRefused) {
    { std::ofstream(Path("bad.txt")) << "0 click 1 2\n1 fly away\n"; }
    std::ofstream(Path("good.txt")) << "0 click 1 2\n1 close\n";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"--no-such-option"}, 2},
        {{"--headless", "--frames"}, 2},
        {{"--headless", "--frames", "x"}, 2},
        {{"--headless", "--screenshot", "5"}, 2},
        {{"--screenshot", "0:" + Path("x.png")}, 2},  // needs --headless
        {{"--headless", "--input", Path("bad.txt")}, 2},
        {{"--headless", "--input", Path("missing.txt")}, 2},
        {{"--test-scene", "--headless", "--frames", "1", "--screenshot",
          "0:" + Path("no/such/dir.png")},
         1},
        {{"--test-scene", "--headless", "--input", Path("good.txt")}, 0},  // closes at frame 1
        {{"--help"}, 0},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(RunVelt(c.args), c.exitCode) << joined;
    }
}

}  // namespace
}  // namespace velt
