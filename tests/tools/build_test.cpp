// velt-tool build on small source trees: what lands in the game folder, what a second build
// remakes, and errors that name the file and line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_index.h"
#include "archive/image_codec.h"
#include "base/bytes.h"
#include "base/file_io.h"
#include "platform/audio_wady.h"
#include "platform/audio_wav.h"
#include "platform/image_file.h"
#include "script/container.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

using testing_support::ReadText;

// Creates any missing parent folders first. Binary mode keeps "\r\n" byte for byte, which the
// note.txt check in the first test depends on.
void WriteText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Writes a 3x2 picture filled with colour, except pixel 4 (row 1, column 1). Pixel 4 starts at
// byte 16 of a decoded image, so checks at bytes 0 and 16 see both values. A failed ASSERT here
// only leaves this helper, not the calling test.
void WritePicture(const fs::path& p, uint32_t colour) {
    fs::create_directories(p.parent_path());
    Surface s(3, 2, colour);
    s.pixels[4] = 0x80112233u;  // one translucent pixel
    ASSERT_TRUE(SaveSurfacePng(s, p.string()));
}

// Writes mono 16-bit audio at 22050 Hz as a sawtooth from -7500 up to 7200 that repeats every 50
// frames. For example, 1000 frames hold 2000 sample data bytes.
void WriteMusic(const fs::path& p, int frames) {
    PcmAudio pcm;
    pcm.channels = 1;
    pcm.sampleRate = 22050;
    for (int i = 0; i < frames; ++i)
        pcm.samples.push_back(static_cast<int16_t>((i % 50) * 300 - 7500));
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(WriteFileAtomically(p, WavBytes(pcm)));
}

// Pairs one index record with its own copy of that entry's bytes.
struct Entry {
    ArchiveRecord record;
    std::vector<uint8_t> data;
};

// Returns an empty list if the file is missing or the index does not parse, so callers fail a size
// assertion rather than reading garbage. Entries come back in index order, each sliced out of the
// whole file by its record's offset and size.
std::vector<Entry> ReadArchive(const fs::path& p, const HeaderCheck& check) {
    auto bytes = ReadWholeFile(p);
    std::vector<Entry> out;
    if (!bytes) return out;
    auto index = ArchiveIndex::Parse(*bytes, bytes->size(), check);
    if (!index) return out;
    for (size_t i = 0; i < index->size(); ++i) {
        const ArchiveRecord& r = index->record(i);
        out.push_back({r, std::vector<uint8_t>(bytes->begin() + r.offset,
                                               bytes->begin() + r.offset + r.size)});
    }
    return out;
}

// Gives each test a fresh temporary tree. SetUp writes a config and three scripts: _start.S jumps
// to NEXT, and _bgset.S is the only one with # lines.
class Build : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteText(src / "config.txt", "game.title = \"Fixture\"\nscreen.preset = 0\n");
        WriteText(src / "scripts" / "_start.S", "!V1=1\nHello\n@JMP NEXT\n");
        WriteText(src / "scripts" / "next.S", "!V2=2\n");
        WriteText(src / "scripts" / "_bgset.S", "#RULE_BG\n#PARK\nBASE\n");
    }

    // Runs velt-tool build SRC OUT with the extra arguments; the exit code.
    int Run(const std::string& extra = "") {
        // The tool's output goes to files in tmp, so Stdout() and Stderr() can read it after the
        // run. A run ended by a signal reports -1 instead of an exit code.
        const std::string cmd = std::string(VELT_TOOL_PATH) + " build " + src.string() + " " +
                                out.string() + " " + extra + " >" + (tmp / "stdout.txt") + " 2>" +
                                (tmp / "stderr.txt");
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Stdout() const { return ReadText(tmp / "stdout.txt"); }
    std::string Stderr() const { return ReadText(tmp / "stderr.txt"); }

    // Declared before src and out, which are built from tmp.path(). Members initialise in
    // declaration order, so moving this below them would read an unmade TempDir.
    TempDir tmp;
    fs::path src = tmp.path() / "src";
    fs::path out = tmp.path() / "game";
};

TEST_F(Build, MakesEveryPartOfAGameFolder) {
    WritePicture(src / "pictures" / "bg01.png", 0xFF336699u);
    WritePicture(src / "system" / "sys_tw.png", 0xC0000000u);
    WriteMusic(src / "music" / "M01.wav", 1000);
    WriteMusic(src / "music" / "m02.wav", 500);
    WriteText(src / "music" / "loops.txt", "# track = start [end]\nM01 = 200 900\n");
    WriteText(src / "voices" / "yui01.ogg", "OggS voice");
    WriteText(src / "effects" / "RAIN.ogg", "OggS effect");
    WriteText(src / "files" / "note.txt", "first line\r\nsecond\r\n");
    ASSERT_EQ(Run(), 0) << Stderr();

    // The config file has a fixed size of 4096 bytes. The title is expected as a NUL-terminated
    // string at byte 64.
    auto config = ReadWholeFile(out / "_CONFIG.VLT");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->size(), 4096u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(config->data()) + 64), "Fixture");

    // Scripts: code scripts get consecutive read-flag ranges (source lines plus the implicit
    // END line), tables none; entries are stored scrambled and read back whole.
    auto scripts = ReadArchive(out / "vt_scr.vlt", ScriptArchiveCheck());
    // Entries are sorted by upper-cased name. _start.S has three lines plus the implicit END, so
    // it takes flags 0 to 3 and NEXT begins at 4. _BGSET gets -1 and no range.
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(scripts[0].record.name, "_BGSET");
    EXPECT_EQ(scripts[0].record.readFlagBase, -1);
    EXPECT_EQ(scripts[1].record.name, "_START");
    EXPECT_EQ(scripts[1].record.readFlagBase, 0);
    EXPECT_EQ(scripts[2].record.name, "NEXT");
    EXPECT_EQ(scripts[2].record.readFlagBase, 4);
    // Entries are stored scrambled, so they must be descrambled in place before the container can
    // be read. "NEXT" is among the strings because it is the jump target.
    DescrambleScript(scripts[1].data);
    CompiledScript start;
    ASSERT_TRUE(ReadContainer(scripts[1].data, start).ok);
    EXPECT_EQ(start.strings, (std::vector<std::string>{"Hello", "NEXT"}));

    // Pictures from both folders decode back to the same pixels.
    auto pictures = ReadArchive(out / "vt_gra.vlt", GraphicsArchiveCheck());
    // Entry names drop the .png extension and are upper-cased, whichever source folder the picture
    // came from.
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].record.name, "BG01");
    EXPECT_EQ(pictures[1].record.name, "SYS_TW");
    auto bg = DecodeEngineImage(pictures[0].data);
    ASSERT_TRUE(bg);
    EXPECT_EQ(bg->width, 3);
    // Byte 0 is pixel 0, the fill colour. Byte 16 is the translucent pixel 4, so alpha survives
    // the round trip.
    EXPECT_EQ(LoadU32(&bg->pixels[0]), 0xFF336699u);
    EXPECT_EQ(LoadU32(&bg->pixels[16]), 0x80112233u);

    // Music: tracks by number, the loop points of loops.txt (in data bytes: 16-bit mono).
    auto music = ReadArchive(out / "vt_bgm.vlt", PlainArchiveCheck());
    // Lower-case m02.wav still becomes entry M02.
    ASSERT_EQ(music.size(), 2u);
    EXPECT_EQ(music[0].record.name, "M01");
    EXPECT_EQ(music[1].record.name, "M02");
    WadyHeader header;
    ASSERT_TRUE(ParseWadyHeader(music[0].data, &header, nullptr));
    EXPECT_EQ(header.sampleRate, 22050u);
    EXPECT_GT(header.loopEnd, header.loopStart);
    // Nonzero because loops.txt starts M01's loop at frame 200 rather than leaving it at the
    // start.
    EXPECT_NE(header.loopStart, 0u);

    // Voices and effects as loose files beside the marker files that switch their folders on.
    EXPECT_EQ(ReadText(out / "vt_cv" / "yui01.ogg"), "OggS voice");
    EXPECT_EQ(ReadText(out / "vt_se" / "RAIN.ogg"), "OggS effect");
    for (const char* marker : {"vt_cv.vlt", "vt_se.vlt"})
        EXPECT_TRUE(fs::exists(out / marker)) << marker;
    // Pictures went into vt_gra.vlt here, so the marker that switches on the loose picture folder
    // must be absent.
    EXPECT_FALSE(fs::exists(out / "vt_pg.vlt"));
    // Loose text files go into the game folder unchanged.
    EXPECT_EQ(ReadText(out / "note.txt"), "first line\r\nsecond\r\n");
}

TEST_F(Build, RemakesOnlyWhatChangedAndRemovesWhatIsNoLongerMade) {
    WritePicture(src / "pictures" / "a.png", 0xFF0000FFu);
    WriteText(src / "voices" / "v1.ogg", "OggS 1");
    ASSERT_EQ(Run(), 0) << Stderr();
    EXPECT_EQ(Stdout(), "velt-tool build: 5 made, 0 up to date\n");
    // Kept to show that a later rebuild leaves the untouched scripts archive unwritten.
    const auto scriptTime = fs::last_write_time(out / "vt_scr.vlt");

    ASSERT_EQ(Run(), 0) << Stderr();
    EXPECT_EQ(Stdout(), "velt-tool build: 0 made, 5 up to date\n");

    // Only the picture's colour changes, so only the graphics archive is remade and the other four
    // stay up to date.
    WritePicture(src / "pictures" / "a.png", 0xFF00FF00u);
    ASSERT_EQ(Run(), 0) << Stderr();
    EXPECT_EQ(Stdout(), "velt-tool build: 1 made, 4 up to date\n");
    EXPECT_EQ(fs::last_write_time(out / "vt_scr.vlt"), scriptTime);

    // Loose pictures replace the archive; the archive goes, or the engine would find it first.
    ASSERT_EQ(Run("--pictures folder"), 0) << Stderr();
    EXPECT_TRUE(fs::exists(out / "vt_pg" / "a.png"));
    EXPECT_TRUE(fs::exists(out / "vt_pg.vlt"));
    EXPECT_FALSE(fs::exists(out / "vt_gra.vlt"));
    // And back; a deleted voice disappears from the game folder too.
    fs::remove(src / "voices" / "v1.ogg");
    // Runs without --pictures, so pictures go back into the archive and the loose folder and its
    // marker are removed.
    ASSERT_EQ(Run(), 0) << Stderr();
    EXPECT_TRUE(fs::exists(out / "vt_gra.vlt"));
    EXPECT_FALSE(fs::exists(out / "vt_pg" / "a.png"));
    EXPECT_FALSE(fs::exists(out / "vt_pg.vlt"));
    EXPECT_FALSE(fs::exists(out / "vt_cv" / "v1.ogg"));

    // --all remakes everything.
    ASSERT_EQ(Run("--all"), 0) << Stderr();
    // Only three outputs remain, because removing v1.ogg dropped the voice outputs that were
    // counted among the five.
    EXPECT_EQ(Stdout(), "velt-tool build: 3 made, 0 up to date\n");
}

TEST_F(Build, ErrorsNameTheFileAndLine) {
    struct Case {
        const char* file;
        std::string text;
        std::string expected;  // in stderr, after the source folder
    } cases[] = {
        {"scripts/next.S", "!V2=2\n@NO_SUCH_COMMAND\n", "scripts/next.S:2: Syntax: "},
        {"config.txt", "screen.preset = 0\nfont.size = 999\n", "config.txt:2: "},
        {"build.txt", "# settings\npictures = nowhere\n",
         "build.txt:2: unknown value nowhere for pictures"},
        {"music/loops.txt", "\nM01 = 10 20 30\n", "music/loops.txt:2: expected TRACK = START"},
        {"music/loops.txt", "M01 = 5000\n", "music/loops.txt:1: the loop of M01 must lie inside"},
        {"music/loops.txt", "M07 = 1\n", "music/loops.txt:1: no music file M07.wav"},
        {"build.txt", "script_encoding = utf-8\n",
         "scripts/next.S:3: not UTF-8, or a character Shift_JIS"},
        {"music/theme.wav", "RIFF", "music/theme.wav: "},
        {"effects/bell.ogg", "RIFF....WAVE", "effects/bell.ogg: not an Ogg file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + std::string(" ") + c.text);
        fs::remove_all(tmp.path());
        SetUp();
        WriteMusic(src / "music" / "M01.wav", 100);
        WriteText(src / "scripts" / "next.S",
                  "!V2=2\n\n\xF0\x9F\x98\x80 \xE3\x81\x82\n");  // an emoji, then あ
        WriteText(src / c.file, c.text);
        EXPECT_EQ(Run(), 1);
        // The expected text is joined onto the source folder, so each message must carry the full
        // source path before the file name and line.
        EXPECT_NE(Stderr().find((src / c.expected).string()), std::string::npos) << Stderr();
        // A failed output is not recorded, so the next build tries it again.
        EXPECT_EQ(Run(), 1);
    }
}

// All three naming errors come out in one run rather than stopping at the first. Because the build
// fails, no scripts archive is written.
TEST_F(Build, RefusesNamesTheEngineCouldNotFindAgain) {
    WritePicture(src / "pictures" / "a\\b.png", 0xFF000000u);
    WriteMusic(src / "music" / "theme.wav", 10);
    fs::remove(src / "scripts" / "_start.S");
    EXPECT_EQ(Run(), 1);
    const std::string err = Stderr();
    EXPECT_NE(err.find("a\\b.png: the file name cannot be an entry name"), std::string::npos)
        << err;
    EXPECT_NE(err.find("theme.wav: music files are named M01.wav to M99.wav"), std::string::npos)
        << err;
    EXPECT_NE(err.find("no _start.S"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(out / "vt_scr.vlt"));
}

}  // namespace
}  // namespace velt
