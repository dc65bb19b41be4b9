// Saves survive a process killed at any moment. A writer using the engine's own save code, and
// the demo game itself with a quick save every few frames, are killed (SIGKILL) at random
// moments, again and again on the same save folder. After every kill each quick-save slot holds a
// complete save (an older one or a new one), no save is lost except the oldest when a new save
// took its place, the saves keep their newest-first order, and the global file is whole; the
// clean-up a start does leaves no temporary file behind.
//
// The default run kills a few dozen times; VELT_LONG=1 many more (`ctest -C long -L long`).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "game/installation_settings.h"
#include "save/save_files.h"
#include "script/variables.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::RunChild;

bool LongRun() {
    const char* v = std::getenv("VELT_LONG");
    return v && *v && std::string(v) != "0";
}

// The rotation page's saves, newest first, as their bytes; empty slots are skipped.
using Saves = std::vector<std::string>;

struct Page {
    int base = 1;
    int width = 0, height = 0;
};

// Checks the save folder after a kill, as the next start finds it once it has cleared what the
// write in progress left behind, against the saves before it; returns the saves now.
// `distinct`: every save differs from every other (the writer numbers them), so their order can
// be checked too. `leftovers` counts the files a write in progress left behind.
Saves CheckAfterKill(const fs::path& folder, const Page& page, const Saves& before, bool distinct,
                     int& leftovers) {
    leftovers += CleanUpInterruptedWrites(folder);
    Saves now;
    for (int slot = page.base; slot < page.base + 10; ++slot) {
        const fs::path path = SlotPath(folder, slot);
        if (!fs::exists(path)) continue;
        const std::vector<uint8_t> bytes = ReadWholeFile(path).value_or(std::vector<uint8_t>{});
        std::string error;
        EXPECT_TRUE(DecodeSaveFile(bytes, page.width, page.height, &error).has_value())
            << path.filename() << ": " << error;
        now.emplace_back(bytes.begin(), bytes.end());
    }
    // Which old saves are still there, and how many saves are new.
    std::multiset<std::string> old(before.begin(), before.end());
    size_t kept = 0;
    for (const std::string& save : now) {
        if (auto it = old.find(save); it != old.end()) {
            old.erase(it);
            ++kept;
        }
    }
    const size_t fresh = now.size() - kept;
    if (distinct) {
        // The new saves come first, then the newest of the old ones in their order.
        for (size_t i = 0; i < kept; ++i)
            EXPECT_TRUE(now[fresh + i] == before[i]) << "save " << i << " of the old ones";
    }
    // A save is dropped only when a new one needs its slot (the one being written may have
    // moved the oldest aside before it was killed).
    const size_t dropped = before.size() - kept;
    const size_t room = before.size() + fresh + 1 > 10 ? before.size() + fresh + 1 - 10 : 0;
    EXPECT_LE(dropped, room) << fresh << " new saves, " << before.size() << " before";

    // The global file is whole: its length and checksum hold.
    const fs::path global = folder / kGlobalFileName;
    if (fs::exists(global)) {
        VariableStore store{1};
        const auto bytes = ReadWholeFile(global);
        EXPECT_EQ(ApplyGlobalFile(store, bytes, {}), GlobalLoad::kLoaded);
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.find(".tmp") == std::string::npos && !name.ends_with(".new") &&
                    !name.ends_with(".copy"))
            << name << " is left after the clean-up";
    }
    return now;
}

// How long `argv` takes to run to its end, in microseconds.
int RunTime(const std::vector<std::string>& argv) {
    const auto start = std::chrono::steady_clock::now();
    const ChildResult r = RunChild(argv, {}, std::chrono::minutes(3));
    EXPECT_TRUE(r.exited && r.code == 0);
    return static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
}

class KillMidWrite : public ::testing::Test {
  protected:
    TempDir tmp;
    std::mt19937 dice{20261216};
    int Between(int low, int high) {
        return low + static_cast<int>(dice() % static_cast<unsigned>(high - low + 1));
    }
};

TEST_F(KillMidWrite, QuickSavesOfTheSaveCodeKeepEverySlotWhole) {
    const int kills = LongRun() ? 400 : 30;
    const fs::path folder = tmp.path() / "save";
    fs::create_directories(folder);
    const Page page{1, 160, 120};
    auto writer = [&](int first, int count) {
        return std::vector<std::string>{VELT_SAVE_WRITER_PATH, folder.string(),
                                        std::to_string(first), std::to_string(count)};
    };
    // The kills fall between the writer's start and the end of its forty saves.
    const int started = RunTime(writer(1, 0));
    const int finished = std::max(started, RunTime(writer(1, 40)));
    fs::remove_all(folder);
    fs::create_directories(folder);
    Saves saves;
    int leftovers = 0, completed = 0;
    for (int i = 0; i < kills && !HasFailure(); ++i) {
        SCOPED_TRACE("kill " + std::to_string(i));
        // Each run starts at its own number, so that every save differs from all before it.
        const ChildResult r = RunChild(writer(100 + 40 * i, 40), {}, std::chrono::seconds(60),
                                       std::chrono::microseconds(Between(started, finished)));
        ASSERT_TRUE(r.started);
        ASSERT_TRUE(r.killedByUs || (r.exited && r.code == 0)) << r.code << " " << r.signal;
        if (!r.killedByUs) ++completed;
        saves = CheckAfterKill(folder, page, saves, true, leftovers);
    }
    // The last kill may have fallen while the oldest save was moved aside: one run to its end
    // fills the page again.
    const ChildResult last = RunChild(writer(100 + 40 * kills, 40), {}, std::chrono::seconds(60));
    ASSERT_TRUE(last.exited && last.code == 0);
    saves = CheckAfterKill(folder, page, saves, true, leftovers);
    EXPECT_EQ(saves.size(), 10u);
    std::printf(
        "%d kills of the save writer (%d runs ended first), %d caught inside a write; no "
        "save lost or torn\n",
        kills - completed, completed, leftovers);
}

TEST_F(KillMidWrite, TheDemoKilledWhileQuickSavingKeepsEverySlotWhole) {
    const int kills = LongRun() ? 100 : 3;
    const fs::path game = tmp.path() / "game", folder = tmp.path() / "save";
    const std::string cmd = std::string(VELT_TOOL_PATH) + " build " + VELT_SOURCE_DIR +
                            "/games/demo " + game.string() + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const auto settings = ReadInstallationSettings(game);
    ASSERT_TRUE(settings.has_value());
    const Page page{RotationBase(settings->saveLoad.quickSavePage,
                                 SlotsPerPage(settings->saveLoad.columns, settings->saveLoad.rows)),
                    settings->saveLoad.thumbnailWidth, settings->saveLoad.thumbnailHeight};
    ASSERT_GT(page.base, 0);

    // Into the first scene, then a quick save whenever the game takes one (the notice of the
    // last one must fade first), with clicks to move the story on. The runs are alike, so saves
    // of different runs can be equal: only their completeness and number are checked.
    {
        std::ofstream in(tmp.path() / "input.txt");
        in << "1 click 10 10\n";
        for (int f = 60; f <= 120; f += 10) in << f << " click 400 232\n";
        for (int f = 130; f < 600; f += 2)
            in << f << (f % 20 == 0 ? " click 250 262\n" : " key s\n");
    }
    const std::vector<std::string> argv = {
        VELT_PATH,         game.string(), "--headless",    "--frames",     "600",      "--input",
        tmp / "input.txt", "--save-dir",  folder.string(), "--config-dir", tmp / "cfg"};
    // The kills fall anywhere in a whole run.
    const int micros = RunTime(argv);
    int leftovers = 0;
    Saves saves = CheckAfterKill(folder, page, {}, false, leftovers);
    ASSERT_GE(saves.size(), 3u);
    for (int i = 0; i < kills && !HasFailure(); ++i) {
        SCOPED_TRACE("kill " + std::to_string(i));
        const ChildResult r = RunChild(argv, {}, std::chrono::minutes(3),
                                       std::chrono::microseconds(Between(micros / 5, micros)));
        ASSERT_TRUE(r.killedByUs || (r.exited && r.code == 0));
        saves = CheckAfterKill(folder, page, saves, false, leftovers);
    }
    std::printf(
        "%d kills of the demo while it quick-saved, %d caught inside a write; no save "
        "lost or torn\n",
        kills, leftovers);
}

}  // namespace
}  // namespace velt
