// One hour of game time: the demo played headless on the virtual clock, round and round from the
// title through every scene and back, keeps its resident memory flat. Only with VELT_LONG=1
// (`ctest -C long -L long`); the frames can be set with VELT_SOAK_FRAMES.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

bool LongRun() {
    const char* v = std::getenv("VELT_LONG");
    return v && *v && std::string(v) != "0";
}

// The resident memory of a process in KiB (0 when it is gone).
long ResidentKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
    }
    return 0;
}

TEST(Soak, AnHourOfTheDemoKeepsItsMemoryFlat) {
    if (!LongRun()) GTEST_SKIP() << "set VELT_LONG=1";
    const char* asked = std::getenv("VELT_SOAK_FRAMES");
    const int frames = asked ? std::atoi(asked) : 60 * 60 * 1000 / 16;  // one hour of 16 ms frames
    TempDir tmp;
    const fs::path game = tmp.path() / "game";
    const std::string cmd = std::string(VELT_TOOL_PATH) + " build " + VELT_SOURCE_DIR +
                            "/games/demo " + game.string() + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // "New game" on the first title (y 232) and on the title after an ending (y 172); in play,
    // clicks that advance the text, and one that takes the first choice and the cafe on the town
    // map and lies between the title's buttons; a quick save now and then.
    {
        std::ofstream in(tmp.path() / "input.txt");
        in << "1 click 10 10\n";
        for (int f = 60; f <= 120; f += 10) in << f << " click 400 232\n";
        for (int f = 130; f < frames; f += 10) {
            in << f << ((f / 10) % 2 ? " click 400 172\n" : " click 250 262\n");
            if (f % 5000 == 0) in << f + 5 << " key s\n";
        }
    }
    const std::vector<std::string> argv = {VELT_PATH,
                                           game.string(),
                                           "--headless",
                                           "--frames",
                                           std::to_string(frames),
                                           "--input",
                                           (tmp.path() / "input.txt").string(),
                                           "--save-dir",
                                           (tmp.path() / "save").string(),
                                           "--config-dir",
                                           (tmp.path() / "cfg").string(),
                                           "--trace",
                                           (tmp.path() / "trace.txt").string()};
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 1);
        execv(args[0], args.data());
        _exit(127);
    }
    // Resident memory every 100 ms while it runs.
    std::vector<long> samples;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (const long kib = ResidentKiB(pid); kib > 0) samples.push_back(kib);
        const timespec pause{0, 100'000'000};
        nanosleep(&pause, nullptr);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GE(samples.size(), 20u);
    // Start: once the first tenth of the run is over (fonts, the first pictures and sounds are
    // loaded by then); end: the last sample.
    const long start = samples[samples.size() / 10], end = samples.back();
    long peak = 0;
    for (long s : samples) peak = std::max(peak, s);
    std::printf(
        "%d frames: resident memory %ld KiB at the start, %ld KiB at the end, %ld KiB at "
        "the peak (%zu samples)\n",
        frames, start, end, peak, samples.size());
    EXPECT_LE(end, start + start / 10 + 8 * 1024);
    // The game went round more than once.
    std::ifstream trace(tmp.path() / "trace.txt");
    int endings = 0;
    std::string previous;
    for (std::string line; std::getline(trace, line);) {
        std::istringstream fields(line);
        int frame = 0, slot = 0;
        std::string script;
        fields >> frame >> slot >> script;
        if (script == "ENDING" && previous != "ENDING") ++endings;
        previous = script;
    }
    EXPECT_GE(endings, asked ? 1 : 10);
}

}  // namespace
}  // namespace velt
