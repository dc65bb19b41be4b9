// Interpreter speed: steps of simple records (Expression, Label, Blank) inside an endless loop,
// with every step the frame loop would take (holds, the S802 mirror, record framing); and the
// start-up of a game with a 2 MB script archive up to the first step of "_start".
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "base/file_io.h"
#include "engine/engine.h"
#include "game/config_text.h"
#include "platform/headless_media.h"
#include "script/compiler.h"
#include "script/interpreter.h"
#include "script/variables.h"

namespace {

// Hands back a copy of the same compiled script whatever name or number is asked for.
class BenchHost : public velt::ScriptHost {
  public:
    velt::CompiledScript script;
    bool LoadScript(std::string_view, int, velt::CompiledScript& out) override {
        out = script;
        return true;
    }
};

std::vector<std::string> LoopOfSimpleRecords() {
    // 303 lines in all: the loop opener and its brace, 100 groups of three records, and the
    // closing brace.
    std::vector<std::string> lines = {"@LOOP", "{"};
    for (int i = 0; i < 100; ++i) {
        lines.push_back("!V1=V1+1");
        // Numbered labels keep every label in the block distinct.
        lines.push_back(":L" + std::to_string(i));
        lines.push_back("");
    }
    lines.push_back("}");
    return lines;
}

void BM_StepSimpleRecords(benchmark::State& state) {
    BenchHost host;
    velt::ScriptCatalogue catalogue;
    velt::ScriptCompiler compiler(catalogue);
    host.script = compiler.CompileLines("BENCH", LoopOfSimpleRecords());
    auto vars = std::make_unique<velt::VariableStore>(1);
    int32_t mode = 1, wait = 0, presentation = 0, credit = 0, brk = 0, pause = 0, skip = 0;
    velt::ScriptInterpreter interp(host, *vars,
                                   {mode, wait, presentation, credit, brk, pause, skip});
    // Loading goes through BenchHost::LoadScript, so it gets the script compiled just above.
    if (!interp.StartScript("BENCH", false)) {
        state.SkipWithError("script did not load");
        return;
    }
    // Each Step counts as one item, so items_per_second is steps per second.
    for (auto _ : state) benchmark::DoNotOptimize(interp.Step());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepSimpleRecords);

// A game folder with a settings file and a script archive of about 2 MB: "_start" and 99 more
// scripts of 2000 lines each.
class BenchGame {
  public:
    BenchGame()
        : dir_(std::filesystem::temp_directory_path() /
               ("velt_bench_game_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
        auto config = velt::BuildConfigFromText("", nullptr);
        velt::ScriptCatalogue catalogue;
        velt::ScriptCompiler compiler(catalogue);
        // All 100 scripts share these 2000 identical lines.
        std::vector<std::string> lines(2000, "!V1=V1+12345");
        std::vector<velt::ArchiveEntryInput> entries;
        for (int i = 0; i < 100; ++i) {
            velt::ArchiveEntryInput e;
            // The first entry is "_START" and the others are S1 to S99.
            e.name = i == 0 ? "_START" : "S" + std::to_string(i);
            e.data = velt::WriteContainer(compiler.CompileLines(e.name, lines));
            e.readFlagBase = i * 2001;
            // Sums the container bytes of the scripts, not the size of the archive file; it is
            // reported as script_bytes.
            size_ += e.data.size();
            entries.push_back(std::move(e));
        }
        auto archive = velt::BuildArchive(velt::ArchiveKind::kScripts, entries);
        // ok_ is true only if both builds succeeded and both files were written; && stops at the
        // first failure, so nothing is written after a failed build.
        ok_ = config && archive && velt::WriteFileAtomically(dir_ / "_CONFIG.VLT", *config) &&
              velt::WriteFileAtomically(dir_ / "vt_scr.vlt", *archive);
    }
    // Removes the whole folder, including the save folder that the engines create inside it.
    ~BenchGame() { std::filesystem::remove_all(dir_); }
    bool ok() const { return ok_; }
    size_t size() const { return size_; }
    const std::filesystem::path& dir() const { return dir_; }

  private:
    std::filesystem::path dir_;
    size_t size_ = 0;
    bool ok_ = false;
};

void BM_StartupToFirstStep(benchmark::State& state) {
    BenchGame game;
    if (!game.ok()) {
        state.SkipWithError("fixture game not written");
        return;
    }
    // Media, settings and engine are all built fresh in each iteration, so every timing covers
    // reading the settings and the whole start-up.
    for (auto _ : state) {
        velt::HeadlessMedia media;
        auto settings = velt::ReadInstallationSettings(game.dir());
        if (!settings) {
            state.SkipWithError("settings not read");
            return;
        }
        velt::Engine engine(media, std::move(*settings));
        engine.SetSaveFolder(game.dir() / "save");
        engine.RunStartup();
        // The first step of "_start" is inside the timing, and fatalError is checked only after
        // it.
        benchmark::DoNotOptimize(engine.interpreter().Step());
        if (engine.fatalError()) {
            state.SkipWithError("start-up failed");
            return;
        }
    }
    state.counters["script_bytes"] = static_cast<double>(game.size());
}
BENCHMARK(BM_StartupToFirstStep)->Unit(benchmark::kMillisecond);

}  // namespace
