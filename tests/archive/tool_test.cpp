// velt-tool pack / list / extract / image, run as a program.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <random>

#include <cstring>

#include "archive/archive_set.h"
#include "archive/archive_writer.h"
#include "archive/image_codec.h"
#include "archive/resource_loader.h"
#include "archive/temp_folder.h"
#include "base/bytes.h"
#include "base/file_io.h"
#include "platform/headless_media.h"
#include "platform/image_file.h"

namespace velt {
namespace {
namespace fs = std::filesystem;

// The result of one tool run: status is the exit code, or -1 when the pipe could not be opened or
// the tool did not exit normally.
struct ToolRun {
    int status;
    std::string output;  // stdout and stderr
};

// Runs velt-tool with arguments that the test itself chose (no shell-special characters).
ToolRun Tool(const std::string& args) {
    // The " 2>&1" suffix sends the tool's error stream into the same pipe, so tests can search its
    // diagnostics in output.
    std::string command = std::string(VELT_TOOL_PATH) + " " + args + " 2>&1";
    // Starts at -1, so a popen failure returns a status that no test expects.
    ToolRun run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, n);
    int status = pclose(pipe);
    // WEXITSTATUS is only meaningful after a normal exit; a tool killed by a signal gives -1 and
    // fails every status check.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Builds a picture that depends only on its arguments. Pixels in diagonal bands of 8x8 blocks are
// 0 wherever (x/8 + y/8) % 3 is 0, so (0,0) is 0 and (8,0) is coloured. Coloured pixels take 255
// as the first PackColour argument and position-based channels, with 0..3 added from the seeded
// generator, so equal seeds give equal pixels.
Surface TestPicture(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    Surface s(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool opaque = (x / 8 + y / 8) % 3 != 0;
            s.Row(y)[x] = opaque ? PackColour(255, x * 3 + int(rng() % 4), y * 5, 90) : 0;
        }
    }
    return s;
}

class ToolTest : public ::testing::Test {
  protected:
    // Every path helper below writes into the temp folder, so a test stops here when the folder
    // could not be made.
    void SetUp() override { ASSERT_TRUE(temp_.ok()); }
    std::string P(const std::string& name) const { return (temp_.path() / name).string(); }
    // Parent folders are created first, so nested names such as "src/bg01.png" work.
    void Png(const std::string& name, const Surface& s) {
        fs::create_directories(fs::path(P(name)).parent_path());
        ASSERT_TRUE(SaveSurfacePng(s, P(name)));
    }
    void File(const std::string& name, std::string_view content) {
        fs::create_directories(fs::path(P(name)).parent_path());
        ASSERT_TRUE(WriteFileAtomically(
            P(name), std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(content.data()),
                                              content.size())));
    }
    TempFolder temp_;
};

// The image subcommand is checked both ways: encode through the tool and decode in-process, then
// decode through the tool and read the PNG back. Junk input must fail with status 1 and a message
// that names the file.
TEST_F(ToolTest, ImageEncodeDecodeRoundTrip) {
    Surface picture = TestPicture(97, 61, 1);
    Png("in.png", picture);
    ASSERT_EQ(Tool("image encode " + P("in.png") + " " + P("pic.img")).status, 0);
    auto encoded = ReadWholeFile(P("pic.img")).value();
    auto decoded = DecodeEngineImage(encoded);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->width, 97);
    // Each decoded pixel is read as a 32-bit value from its 4-byte group and must equal the packed
    // source pixel exactly; the index is streamed on a mismatch.
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        ASSERT_EQ(LoadU32(&decoded->pixels[i * 4]), picture.pixels[i]) << i;

    ASSERT_EQ(Tool("image decode " + P("pic.img") + " " + P("out.png")).status, 0);
    auto back = DecodeImageFile(P("out.png"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, picture.pixels);

    File("junk.img", "not an image at all");
    ToolRun bad = Tool("image decode " + P("junk.img") + " " + P("x.png"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("junk.img"), std::string::npos) << bad.output;
}

// Packs graphics, scripts and an append archive numbered 3 into one game folder, then reads them
// through ArchiveSet and ResourceLoader. Entries in the append archive must win over same-named
// base entries.
TEST_F(ToolTest, PackedGameFolderIsReadByTheEngine) {
    Png("src/bg01.png", TestPicture(32, 16, 2));
    // The upper-case file name is still loaded below as "bg02".
    Png("src/BG02.png", TestPicture(16, 16, 3));
    // The patch copy of bg01 uses seed 4, so the check at the end proves the patch picture was
    // loaded, not the seed-2 original.
    Png("patch/bg01.png", TestPicture(32, 16, 4));
    std::string header(16, '\0');
    header[12] = 10;  // ten source lines
    File("scripts/_start.cmp", header + "start code");
    File("scripts/ep1.cmp", header + "ep1 code");
    std::string table(17, '\0');
    table[4] = 1;  // code: the end byte alone
    File("scripts/_system.cmp", table + "data line");
    File("patch/ep1.cmp", header + "patched ep1");
    // This content is exactly 10 bytes, the size checked after ExtractAppendMedia.
    File("patch/voice.ogg", "OggS voice");
    fs::path game = temp_.path() / "game";
    fs::create_directories(game);
    ASSERT_EQ(
        Tool("pack --kind graphics " + (game / "vt_gra.vlt").string() + " " + P("src")).status, 0);
    ASSERT_EQ(Tool("pack --kind scripts --read-flag-base 100 " + (game / "vt_scr.vlt").string() +
                   " " + P("scripts"))
                  .status,
              0);
    ASSERT_EQ(
        Tool("pack --kind append " + (game / "vt_apnd3.vlt").string() + " " + P("patch")).status,
        0);

    ArchiveSet archives;
    // A return of 0 means success. The append archive is detected as number 3 from the "3" in its
    // file name.
    ASSERT_EQ(archives.OpenArchives(game), 0);
    EXPECT_TRUE(archives.AppendPresent(3));
    HeadlessMedia media;
    ASSERT_EQ(media.MediaInit(), 0);
    ResourceLoader loader(archives, media, temp_.path());

    CompiledScriptEntry script;
    // EP1 resolves to the patch entry, so the bytes after the 16-byte header are the patched text.
    ASSERT_EQ(loader.LoadCompiledScript("EP1", 0, &script), 0);
    EXPECT_EQ(std::string(script.container.begin() + 16, script.container.end()), "patched ep1");
    ASSERT_EQ(loader.LoadCompiledScript("_START", 0, &script), 0);
    EXPECT_EQ(std::string(script.container.begin() + 16, script.container.end()), "start code");
    // Scripts get consecutive read-flag ranges, one number per source line and one spare;
    // definition tables get none.
    EXPECT_EQ(loader.currentReadFlagBase(), 100);
    // The append archive was packed without --read-flag-base, so its ep1 entry reports 0.
    EXPECT_EQ(archives.EntryReadFlagBase(archives.FindEntry(LookupKind::kScript, "ep1")), 0);
    EXPECT_EQ(archives.EntryReadFlagBase(EntryRef{ArchiveSet::ScriptArchive(1), 0}), 100);
    EXPECT_EQ(archives.EntryName(EntryRef{ArchiveSet::ScriptArchive(1), 1}), "_SYSTEM");
    EXPECT_EQ(archives.EntryReadFlagBase(EntryRef{ArchiveSet::ScriptArchive(1), 1}),
              -1);  // a table
    // 111 = 100 + 10 source lines + 1 spare for the script at index 0. The table at index 1 takes
    // no numbers.
    EXPECT_EQ(archives.EntryReadFlagBase(EntryRef{ArchiveSet::ScriptArchive(1), 2}), 111);

    // bg01 must match seed 4 because the patch wins. bg02 comes from the base archive with seed 3.
    // Widths are 32 and 16 respectively.
    for (auto [name, seed] : {std::pair{"bg01", 4u}, {"bg02", 3u}}) {
        PixelBufferHandle b = loader.LoadImage(name);
        ASSERT_GE(b, 0) << name;
        Surface expected = TestPicture(name == std::string("bg01") ? 32 : 16, 16, seed);
        // The buffer is compared byte for byte, 4 bytes per pixel.
        EXPECT_EQ(std::memcmp(media.GetPixelBufferData(b), expected.pixels.data(),
                              expected.pixels.size() * 4),
                  0)
            << name;
    }
    EXPECT_EQ(ReadWholeFile(loader.ExtractAppendMedia("voice", 0)).value().size(), 10u);

    ToolRun list = Tool("list " + (game / "vt_apnd3.vlt").string());
    EXPECT_EQ(list.status, 0);
    // Names are upper-cased and padded to a fixed column before the kind, and that exact spacing
    // is part of the match.
    for (const char* line : {"BG01                     image", "EP1                      script",
                             "VOICE                    ogg"}) {
        EXPECT_NE(list.output.find(line), std::string::npos) << list.output;
    }
}

// Extraction must give back the packed bytes, and a name that climbs out with ".." must be refused
// without writing anything outside the output folder.
TEST_F(ToolTest, ExtractRoundTripsAndKeepsNamesInsideTheOutputFolder) {
    Png("src/a.png", TestPicture(8, 8, 5));
    File("scripts/s.cmp", std::string(16, '\0') + "script body");
    ASSERT_EQ(Tool("pack --kind scripts " + P("scr.vlt") + " " + P("scripts")).status, 0);
    ASSERT_EQ(Tool("pack --kind graphics " + P("gra.vlt") + " " + P("src")).status, 0);

    ASSERT_EQ(Tool("extract " + P("scr.vlt") + " -o " + P("out")).status, 0);
    // Extracted names come out upper-cased with the .cmp extension, holding the file's original
    // bytes.
    EXPECT_EQ(ReadWholeFile(P("out/S.cmp")), ReadWholeFile(P("scripts/s.cmp")));
    // The "a" argument picks a single entry, and --decode writes it as PNG instead of the stored
    // form.
    ASSERT_EQ(Tool("extract " + P("gra.vlt") + " a -o " + P("out") + " --decode").status, 0);
    EXPECT_EQ(DecodeImageFile(P("out/A.png"))->pixels, TestPicture(8, 8, 5).pixels);
    ASSERT_EQ(Tool("extract " + P("gra.vlt") + " -o " + P("raw")).status, 0);
    ASSERT_EQ(Tool("pack --kind graphics " + P("again.vlt") + " " + P("raw")).status, 0);
    // Repacking a raw extraction gives a byte-identical archive, so pack output depends only on
    // folder contents.
    EXPECT_EQ(ReadWholeFile(P("again.vlt")), ReadWholeFile(P("gra.vlt")));

    std::vector<uint8_t> data{'x'};
    // BuildArchive is used directly because the tool's own pack would not produce the
    // backslash-climbing entry name.
    ASSERT_TRUE(WriteFileAtomically(
        P("evil.vlt"),
        BuildArchive(ArchiveKind::kMusic, {{"..\\..\\escaped", data, 0, 0}, {"ok", data, 0, 0}})
            .value()));
    ToolRun evil = Tool("extract " + P("evil.vlt") + " -o " + P("evil"));
    // Status 1 reports the refused entry, yet the safe "ok" entry is still written as OK.bin.
    EXPECT_EQ(evil.status, 1);
    EXPECT_TRUE(fs::exists(P("evil/OK.bin")));
    // Both the temp folder and its parent are checked, since two ".." steps could land in either.
    EXPECT_FALSE(fs::exists(temp_.path().parent_path() / "ESCAPED.bin"));
    EXPECT_FALSE(fs::exists(temp_.path() / "ESCAPED.bin"));
}

TEST_F(ToolTest, BadArgumentsAndInputs) {
    // A missing --kind is a usage error with status 2; a bad kind or missing input is status 1.
    EXPECT_EQ(Tool("pack " + P("x.vlt")).status, 2);
    EXPECT_EQ(Tool("pack --kind nonsense " + P("x.vlt") + " " + P("y")).status, 1);
    ToolRun missing = Tool("pack --kind music " + P("x.vlt") + " " + P("missing.wady"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("missing.wady"), std::string::npos);
    // A failed pack leaves no partial archive behind.
    EXPECT_FALSE(fs::exists(P("x.vlt")));
    // An archive cut short after its first bytes must make both list and extract fail.
    File("cut.vlt", "VT 1\x10\x00\x05\x00");
    EXPECT_EQ(Tool("list " + P("cut.vlt")).status, 1);
    EXPECT_EQ(Tool("extract " + P("cut.vlt") + " -o " + P("o")).status, 1);
}

}  // namespace
}  // namespace velt
