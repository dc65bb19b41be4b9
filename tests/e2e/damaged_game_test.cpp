// The demo game with damaged files, as copied from old discs and downloads: for each archive,
// "_CONFIG.VLT" and the loose voices, effects and pictures, seeded mutations (cut short, bytes
// flipped in the index and in entries, entries swapped, emptied, sizes beyond the file) are each
// played headless for a few hundred frames with scripted clicks, a quick save and load, the
// backlog and the side menu. No run may crash or hang (or trip a sanitizer); a game that cannot
// start ends with a non-zero status and a message; a damaged picture, sound or movie archive
// never keeps the game from running.
//
// The default run plays a small sample; VELT_LONG=1 plays every mutation with more seeds
// (`ctest -C long -L long`, see tests/CMakeLists.txt; VELT_DAMAGED_SEEDS sets how many).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_index.h"
#include "base/file_io.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace velt {
namespace {

namespace fs = std::filesystem;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::ReadText;
using testing_support::RunChild;

enum class Damage {
    kCut,          // the file ends early (inside the header, the index or an entry)
    kEmpty,        // zero length
    kFlipIndex,    // bytes flipped in the header and index
    kFlipEntry,    // bytes flipped inside one entry
    kSwapEntries,  // two records point at each other's data
    kBeyondEnd,    // a record's size or offset reaches past the end of the file
    kHugeNumbers,  // fixed-layout file: numbers at their largest and most negative
    kLonger,       // fixed-layout file: garbage appended
};

const char* DamageName(Damage d) {
    switch (d) {
        case Damage::kCut:
            return "cut";
        case Damage::kEmpty:
            return "empty";
        case Damage::kFlipIndex:
            return "flip-index";
        case Damage::kFlipEntry:
            return "flip-entry";
        case Damage::kSwapEntries:
            return "swap-entries";
        case Damage::kBeyondEnd:
            return "beyond-end";
        case Damage::kHugeNumbers:
            return "huge-numbers";
        case Damage::kLonger:
            return "longer";
    }
    return "?";
}

struct Case {
    std::string file;  // relative to the game folder
    Damage damage;
    uint32_t seed;
};

// A seeded source whose numbers are the same with every standard library.
class Dice {
  public:
    explicit Dice(uint32_t seed) : gen_(seed) {}
    // 0 .. n-1 (n > 0).
    size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(gen_() % n); }

  private:
    std::mt19937 gen_;
};

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The damaged bytes of an archive (with `index`) or of another file (without).
std::vector<uint8_t> Mutate(std::vector<uint8_t> bytes, const std::optional<ArchiveIndex>& index,
                            Damage damage, uint32_t seed) {
    Dice dice(seed);
    const size_t size = bytes.size();
    const size_t indexEnd =
        index ? std::min(size, size_t{16} + size_t{index->recordSize()} * index->size()) : size;
    const size_t records = index ? index->size() : 0;
    auto recordAt = [&](size_t i) { return size_t{16} + i * index->recordSize(); };
    auto entryRecord = [&]() -> std::optional<size_t> {
        for (int tries = 0; tries < 16 && records > 0; ++tries) {
            const size_t r = dice.Below(records);
            if (index->record(r).size > 0) return r;
        }
        return std::nullopt;
    };
    switch (damage) {
        case Damage::kCut: {
            // Inside the header, the index, the data, or the last byte missing.
            const size_t points[] = {
                dice.Below(16), 16 + dice.Below(indexEnd > 16 ? indexEnd - 16 : 1),
                indexEnd + dice.Below(size > indexEnd ? size - indexEnd : 1), size - 1};
            bytes.resize(std::min(size, points[dice.Below(std::size(points))]));
            break;
        }
        case Damage::kEmpty:
            bytes.clear();
            break;
        case Damage::kFlipIndex:
        case Damage::kHugeNumbers:
            if (damage == Damage::kHugeNumbers) {
                for (int n = 0; n < 6; ++n)
                    Put32(bytes, dice.Below(size / 4) * 4, n % 2 ? 0x7FFFFFFFu : 0x80000000u);
                break;
            }
            for (int n = 1 + static_cast<int>(dice.Below(4)); n > 0; --n)
                bytes[dice.Below(indexEnd)] ^= static_cast<uint8_t>(1 + dice.Below(255));
            break;
        case Damage::kFlipEntry: {
            size_t from = indexEnd, length = size - indexEnd;
            if (auto r = entryRecord()) {
                from = static_cast<size_t>(index->record(*r).offset);
                length = static_cast<size_t>(index->record(*r).size);
            }
            if (from >= size || length == 0) break;
            length = std::min(length, size - from);
            for (int n = 1 + static_cast<int>(dice.Below(8)); n > 0; --n)
                bytes[from + dice.Below(length)] ^= static_cast<uint8_t>(1 + dice.Below(255));
            break;
        }
        case Damage::kSwapEntries: {
            if (records < 2) break;
            const size_t a = dice.Below(records), b = (a + 1 + dice.Below(records - 1)) % records;
            const size_t at = index->recordSize() - 8, pa = recordAt(a) + at, pb = recordAt(b) + at;
            for (size_t i = 0; i < 8; ++i) std::swap(bytes[pa + i], bytes[pb + i]);
            break;
        }
        case Damage::kBeyondEnd: {
            const auto r = entryRecord();
            if (!r) break;
            const size_t at = recordAt(*r) + index->recordSize() - 8;
            const uint32_t offset = static_cast<uint32_t>(index->record(*r).offset);
            switch (dice.Below(3)) {
                case 0:
                    Put32(bytes, at, static_cast<uint32_t>(size - offset + 1));
                    break;
                case 1:
                    Put32(bytes, at, 0x7FFFFFF0u);
                    break;
                default:
                    Put32(bytes, at + 4, static_cast<uint32_t>(size + 100));
                    break;
            }
            break;
        }
        case Damage::kLonger:
            for (size_t n = 0; n < 5000; ++n)
                bytes.push_back(static_cast<uint8_t>(dice.Below(256)));
            break;
    }
    return bytes;
}

bool Fixed(const std::string& file) {
    return file == "_CONFIG.VLT";
}
bool Archive(const std::string& file) {
    return file.ends_with(".vlt") && !Fixed(file);
}

std::vector<Damage> DamagesFor(const std::string& file) {
    if (Archive(file))
        return {Damage::kCut,       Damage::kEmpty,       Damage::kFlipIndex,
                Damage::kFlipEntry, Damage::kSwapEntries, Damage::kBeyondEnd};
    if (Fixed(file))
        return {Damage::kCut, Damage::kEmpty, Damage::kFlipIndex, Damage::kHugeNumbers,
                Damage::kLonger};
    return {Damage::kCut, Damage::kEmpty, Damage::kFlipEntry};  // loose voices, effects, pictures
}

bool LongRun() {
    const char* v = std::getenv("VELT_LONG");
    return v && *v && std::string(v) != "0";
}

// Seeds per damage in the long run: 12, or VELT_DAMAGED_SEEDS.
uint32_t LongSeeds() {
    const char* v = std::getenv("VELT_DAMAGED_SEEDS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? static_cast<uint32_t>(n) : 12;
}

// Clicks through the title into the first scene, then a quick save, the backlog, the side menu
// (right click) and a quick load, clicking on all along.
std::string InputScript(int frames) {
    std::string s = "1 click 10 10\n";
    for (int f = 60; f <= 120; f += 10) s += std::to_string(f) + " click 400 232\n";
    for (int f = 130; f < frames; f += 10) {
        s += std::to_string(f) + " click 250 262\n";
        if (f == 150) s += "155 key s\n";
        if (f == 170) s += "175 wheel 1\n176 wheel -1\n";
        if (f == 190) s += "195 rclick 400 300\n";
        if (f == 220) s += "225 rclick 400 300\n";
        if (f == 240) s += "245 key l\n";
    }
    return s;
}

struct Outcome {
    ChildResult run;
    std::string log;
};

class DamagedGame : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string cmd = std::string(VELT_TOOL_PATH) + " build " + VELT_SOURCE_DIR +
                                "/games/demo " + Game(0).string() + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    // Each worker plays its own copy of the game, with its own saves and settings.
    fs::path Game(int worker) const { return tmp.path() / ("game" + std::to_string(worker)); }

    // Plays worker `w`'s game as it is now for `frames` frames, with fresh saves and settings.
    Outcome Play(int w, int frames) const {
        const fs::path dir = tmp.path() / ("run" + std::to_string(w));
        fs::remove_all(dir);
        fs::create_directories(dir);
        {
            std::ofstream in(dir / "input.txt");
            in << InputScript(frames);
        }
        ChildOptions options;
        options.stderrFile = (dir / "stderr.txt").string();
        // A hang is a run that never ends; a healthy one takes a second or two, even under the
        // sanitizers.
        Outcome out;
        out.run =
            RunChild({VELT_PATH, Game(w).string(), "--headless", "--frames", std::to_string(frames),
                      "--input", (dir / "input.txt").string(), "--save-dir",
                      (dir / "save").string(), "--config-dir", (dir / "cfg").string()},
                     options, std::chrono::minutes(3));
        out.log = ReadText(dir / "stderr.txt");
        return out;
    }

    // Plays the game with `c`'s damage in worker `w`'s copy, which is then repaired.
    Outcome PlayDamaged(int w, const Case& c, int frames) const {
        const fs::path path = Game(w) / c.file;
        const std::vector<uint8_t> original = ReadWholeFile(path).value_or(std::vector<uint8_t>{});
        std::optional<ArchiveIndex> index;
        if (Archive(c.file))
            index = ArchiveIndex::Parse(original, original.size(), PlainArchiveCheck());
        WriteFileAtomically(path, Mutate(original, index, c.damage, c.seed));
        Outcome out = Play(w, frames);
        WriteFileAtomically(path, original);
        return out;
    }

    TempDir tmp;
};

TEST_F(DamagedGame, NeverCrashesOrHangsAndSaysWhyWhenItCannotStart) {
    constexpr int kWorkers = 2;
    const int frames = 300;
    // The undamaged game first: it runs, and leaves its glyph cache in the game folder, so the
    // damaged runs do not each build it again.
    {
        const Outcome clean = Play(0, frames);
        ASSERT_TRUE(clean.run.exited && clean.run.code == 0) << clean.log;
    }
    for (int w = 1; w < kWorkers; ++w) fs::copy(Game(0), Game(w), fs::copy_options::recursive);

    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(Game(0))) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && (name.ends_with(".vlt") || name == "_CONFIG.VLT") &&
            entry.file_size() > 0 && name != "_FONTSET.VLT")
            files.push_back(name);
    }
    for (const char* folder : {"vt_cv", "vt_se", "vt_jpg"}) {
        std::vector<std::string> loose;
        for (const auto& entry : fs::directory_iterator(Game(0) / folder))
            loose.push_back(std::string(folder) + "/" + entry.path().filename().string());
        std::sort(loose.begin(), loose.end());
        if (!loose.empty()) files.push_back(loose[loose.size() / 2]);
    }
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 6u);

    // Every file with every damage and a dozen seeds in the long run; in the default run one
    // seed and every third damage, shifted from file to file.
    const bool full = LongRun();
    std::vector<Case> cases;
    for (size_t f = 0; f < files.size(); ++f) {
        const std::vector<Damage> damages = DamagesFor(files[f]);
        for (size_t d = 0; d < damages.size(); ++d) {
            if (!full && (d + f) % 3 != 0) continue;
            const uint32_t seeds = full ? LongSeeds() : 1;
            for (uint32_t s = 0; s < seeds; ++s)
                cases.push_back(
                    {files[f], damages[d], static_cast<uint32_t>(1000 * f + 10 * d + s)});
        }
    }

    std::vector<Outcome> outcomes(cases.size());
    {
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w) {
            workers.emplace_back([&, w] {
                for (size_t i = static_cast<size_t>(w); i < cases.size(); i += kWorkers)
                    outcomes[i] = PlayDamaged(w, cases[i], frames);
            });
        }
        for (auto& t : workers) t.join();
    }

    std::map<std::string, int> counts;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const ChildResult& r = outcomes[i].run;
        const std::string& log = outcomes[i].log;
        SCOPED_TRACE(c.file + " " + DamageName(c.damage) + " seed " + std::to_string(c.seed));
        const bool sanitizer = log.find("Sanitizer") != std::string::npos ||
                               log.find("runtime error:") != std::string::npos;
        EXPECT_TRUE(r.started);
        EXPECT_FALSE(r.timedOut) << "hang";
        EXPECT_TRUE(r.exited) << "ended by signal " << r.signal << "\n" << log;
        EXPECT_FALSE(sanitizer) << log;
        if (!r.exited || r.timedOut || sanitizer) {
            ++counts["crashed or hung"];
            continue;
        }
        if (r.code != 0) {
            // Only the scripts and the settings are needed to start.
            EXPECT_TRUE(c.file == "vt_scr.vlt" || Fixed(c.file)) << "exit " << r.code << "\n"
                                                                 << log;
            EXPECT_NE(log.find("velt: "), std::string::npos) << "no message; exit " << r.code;
            ++counts["refused to start with a message"];
        } else {
            ++counts[log.empty() ? "ran, nothing reported" : "ran, errors reported"];
        }
    }
    std::string summary = std::to_string(cases.size()) + " damaged games:";
    for (const auto& [what, count] : counts)
        summary += " " + what + " " + std::to_string(count) + ";";
    std::printf("%s\n", summary.c_str());
    RecordProperty("summary", summary);
}

}  // namespace
}  // namespace velt
