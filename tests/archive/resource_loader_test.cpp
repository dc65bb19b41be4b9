/*
 * Tests ResourceLoader over a game folder inside a TempFolder. The fixture writes archives with
 * BuildArchive, PNG files through HeadlessMedia and marker files. Open then reads the archives
 * with ArchiveSet and builds the loader over them, so files must be written before Open. The tests
 * cover which source wins for scripts and pictures, refusal of damaged or oversized pictures
 * without ending the run, and extraction of movies and append media into the temporary folder.
 * They also cover music lookup by number, bitmap output and TempFolder cleanup.
 */
#include "archive/resource_loader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "archive/archive_writer.h"
#include "archive/image_codec.h"
#include "archive/temp_folder.h"
#include "base/bytes.h"
#include "base/file_io.h"
#include "platform/headless_media.h"

namespace velt {
namespace {
namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// A 2x1 picture whose first pixel's blue byte tells where it came from.
std::vector<uint8_t> Pixels(uint8_t tag) {
    return {tag, 2, 3, 255, 9, 8, 7, 255};
}
std::vector<uint8_t> EngineImage(uint8_t tag) {
    return EncodeEngineImage(2, 1, Pixels(tag)).value();
}

class Loader : public ::testing::Test {
  protected:
    // Every test starts with a scripts archive holding _START; a later Pack under the same name
    // replaces it, because Write rewrites the file.
    void SetUp() override {
        ASSERT_TRUE(temp_.ok());
        dir_ = temp_.path() / "game";
        fs::create_directories(dir_);
        ASSERT_EQ(media_.MediaInit(), 0);
        Pack("vt_scr.vlt", ArchiveKind::kScripts, {{"_START", Script("base"), 0, 300}});
    }

    void Write(const std::string& name, const std::vector<uint8_t>& data) {
        fs::create_directories((dir_ / name).parent_path());
        ASSERT_TRUE(WriteFileAtomically(dir_ / name, data));
    }
    void Pack(const std::string& name, ArchiveKind kind,
              const std::vector<ArchiveEntryInput>& entries) {
        Write(name, BuildArchive(kind, entries).value());
    }
    // The PNG holds the same two pixels as EngineImage, so Tag reads a picture the same way
    // whatever its source.
    void WritePng(const std::string& name, uint8_t tag) {
        fs::create_directories((dir_ / name).parent_path());
        PixelBufferHandle b = media_.CreatePixelBuffer(2, 1);
        auto px = Pixels(tag);
        std::memcpy(media_.GetPixelBufferData(b), px.data(), px.size());
        ASSERT_EQ(media_.SavePixelBufferPng(b, (dir_ / name).string()), 0);
        media_.DeletePixelBuffer(b);
    }
    // A container-shaped script: 16 header bytes then a body naming its source.
    static std::vector<uint8_t> Script(std::string body) {
        // A four-byte body length, 12 zero bytes, then the body.
        ByteWriter s;
        s.U32(static_cast<uint32_t>(body.size()));
        s.Zeros(12);
        s.Bytes(std::string_view(body));
        return s.Take();
    }
    std::string Body(const CompiledScriptEntry& e) {
        // Skips the 16 header bytes that Script writes.
        return std::string(e.container.begin() + 16, e.container.end());
    }
    // The tag of a loaded picture, or -1 when it was not found.
    int Tag(PixelBufferHandle b) {
        // -1 is the handle LoadImage returns when the picture is not found.
        if (b < 0) return -1;
        int w = 0, h = 0;
        media_.GetPixelBufferSize(b, &w, &h);
        EXPECT_EQ(w, 2);
        EXPECT_EQ(h, 1);
        int tag = media_.GetPixelBufferData(b)[0];
        // Byte 6 (the second pixel's third byte, 7) checks that the rest of the picture came
        // through. The buffer is then freed.
        EXPECT_EQ(media_.GetPixelBufferData(b)[6], 7);
        media_.DeletePixelBuffer(b);
        return tag;
    }
    // Open may be called again after files change. The archives are reread and the loader is
    // rebuilt in place, replacing the one returned earlier.
    ResourceLoader& Open() {
        EXPECT_EQ(archives_.OpenArchives(dir_), 0);
        loader_.emplace(archives_, media_, temp_.path());
        return *loader_;
    }

    TempFolder temp_;
    fs::path dir_;
    HeadlessMedia media_;
    ArchiveSet archives_;
    std::optional<ResourceLoader> loader_;
};

TEST_F(Loader, ScriptsComeDescrambledFromScriptArchivesAndPlainFromAppendArchives) {
    // Both entries carry a fourth field (300 and 5), and the append entry carries 77.
    Pack("vt_scr.vlt", ArchiveKind::kScripts,
         {{"_START", Script("base start"), 0, 300}, {"EP", Script("base ep"), 0, 5}});
    Pack("vt_apnd2.vlt", ArchiveKind::kAppend, {{"EP", Script("append ep"), kEntryScript, 77}});
    ResourceLoader& loader = Open();
    CompiledScriptEntry script;
    // The lookup ignores case. Loading into slot 1 leaves the read-flag base at -1.
    ASSERT_EQ(loader.LoadCompiledScript("_start", 1, &script), 0);
    EXPECT_EQ(Body(script), "base start");
    EXPECT_EQ(loader.currentReadFlagBase(), -1);  // only slot 0 sets it
    // EP is in both archives; the append archive's kEntryScript copy wins, and its 77 becomes the
    // read-flag base.
    ASSERT_EQ(loader.LoadCompiledScript("ep", 0, &script), 0);
    EXPECT_EQ(Body(script), "append ep");
    EXPECT_EQ(loader.currentReadFlagBase(), 77);
    // A missing script returns 1 and leaves the base as the last load set it.
    EXPECT_EQ(loader.LoadCompiledScript("nothing", 0, &script), 1);
    EXPECT_EQ(loader.currentReadFlagBase(), 77);
}

TEST_F(Loader, PictureLookupOrder) {
    // X: append > folder > archive; Y: folder > archive; Z: archive only; W: only in an unmarked
    // folder.
    Pack("vt_apnd1.vlt", ArchiveKind::kAppend,
         {{"X", EngineImage(1), kEntryImage, 0}, {"Z", EngineImage(9), kEntryScript, 0}});
    WritePng("vt_pg/X.png", 2);
    // The name and extension in the folder match regardless of case.
    WritePng("vt_pg/y.PNG", 3);
    WritePng("vt_pg2/W.png", 4);
    // The empty vt_pg.vlt marks vt_pg as a picture folder; vt_pg2 has no marker.
    Write("vt_pg.vlt", {});
    Pack("vt_gra.vlt", ArchiveKind::kGraphics,
         {{"X", EngineImage(5), 0, 0}, {"Y", EngineImage(6), 0, 0}, {"Z", EngineImage(7), 0, 0}});
    Pack("vt_gra3.vlt", ArchiveKind::kGraphics, {{"Z", EngineImage(8), 0, 0}});
    ResourceLoader& loader = Open();
    EXPECT_EQ(Tag(loader.LoadImage("x")), 1);
    EXPECT_EQ(Tag(loader.LoadImage("y")), 3);
    // Z is in both graphics archives, and vt_gra3's copy wins over vt_gra's.
    EXPECT_EQ(Tag(loader.LoadImage("z")), 8);
    EXPECT_EQ(Tag(loader.LoadImage("w")), -1);
    // S123 and sFFF count as existing with no stored entry, while S12 does not. #set exists only
    // once the generated-image lookup answers for it.
    for (const char* name : {"x", "Y", "z", "S123", "sFFF"})
        EXPECT_TRUE(loader.ImageExists(name)) << name;
    for (const char* name : {"w", "S12", "#set"}) EXPECT_FALSE(loader.ImageExists(name)) << name;
    loader.SetGeneratedImageLookup([](std::string_view n) { return n == "#set"; });
    EXPECT_TRUE(loader.ImageExists("#set"));

    // Without the marker file the folder takes no part.
    fs::remove(dir_ / "vt_pg.vlt");
    ResourceLoader& unmarked = Open();
    // Y now comes from vt_gra, while X still comes from the append archive.
    EXPECT_EQ(Tag(unmarked.LoadImage("y")), 6);
    EXPECT_EQ(Tag(unmarked.LoadImage("X")), 1);
}

TEST_F(Loader, DamagedPicturesAreMissingNotFatal) {
    auto cut = EngineImage(1);
    // Drops the last byte so the picture cannot decode. Each failure returns -1 and leaves a
    // message in lastError.
    cut.resize(cut.size() - 1);
    Pack("vt_gra.vlt", ArchiveKind::kGraphics, {{"CUT", cut, 0, 0}, {"JUNK", Bytes("junk"), 0, 0}});
    Write("vt_pg.vlt", {});
    Write("vt_pg/BAD.png", Bytes("not a png"));
    ResourceLoader& loader = Open();
    for (const char* name : {"cut", "junk", "bad"}) {
        EXPECT_EQ(loader.LoadImage(name), -1) << name;
        EXPECT_FALSE(loader.lastError().empty());
    }
    EXPECT_EQ(loader.LoadLooseImage("..\\game\\vt_pg.vlt"), -1);
}

// A picture entry that asks for as many pixels and as large a first stage as its payload could
// make (its payload is not a real picture: it is never decoded when memory runs out).
std::vector<uint8_t> HugePictureEntry(uint16_t width, uint16_t height) {
    // For 16384 x 16384, that is 1 GiB of pixel bytes, and the intermediate size is three times
    // that, the most the header allows.
    const uint64_t pixels = uint64_t{width} * height * 4;
    const uint64_t intermediate = 3 * pixels;
    // 25 payload bytes per 32768 intermediate bytes, rounded up. For 3 GiB that is 98304 groups,
    // or 2457600 bytes.
    const size_t payload = static_cast<size_t>((intermediate + 32767) / 32768 * 25);
    ByteWriter out;
    out.Zeros(2);
    out.U8(kImageFlagRunLength);
    out.U8(4);
    out.U32(static_cast<uint32_t>(payload));
    out.U32(static_cast<uint32_t>(intermediate));
    out.U16(width);
    out.U16(height);
    // The payload is zeros, since memory runs out before it is decoded.
    out.Zeros(payload);
    return out.Take();
}

// A few megabytes of entry can ask for 1 GiB of pixels and a 3 GiB first stage. With less memory
// than that (an address-space limit stands in for a smaller machine), such pictures are refused
// with a message and the next picture loads.
TEST_F(Loader, PicturesLargerThanMemoryAreRefusedNotFatal) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator ends the program when it runs out";
#endif
    auto huge = HugePictureEntry(16384, 16384);  // the pixels do not fit
    auto large = HugePictureEntry(16384, 1024);  // 64 MiB of pixels fit, the first stage not
    ASSERT_LT(huge.size(), size_t{3} << 20);
    Pack("vt_gra.vlt", ArchiveKind::kGraphics,
         {{"HUGE", huge, 0, 0}, {"LARGE", large, 0, 0}, {"SMALL", EngineImage(5), 0, 0}});
    ResourceLoader& loader = Open();

    // The limit: what the process has mapped now plus 128 MiB.
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    // The first field of statm is the total mapped size in pages.
    ASSERT_TRUE(statm >> pages);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + (uint64_t{128} << 20);
    // Skips when the existing soft limit is already below the one this would set.
    if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < limited.rlim_cur) GTEST_SKIP();
    PixelBufferHandle hugeBuffer, largeBuffer, small;
    std::string hugeError, largeError;
    {
        ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
        // The destructor puts back the saved limit when the block ends, before the checks below
        // run.
        struct Restore {
            rlimit saved;
            ~Restore() { setrlimit(RLIMIT_AS, &saved); }
        } restore{saved};
        hugeBuffer = loader.LoadImage("huge");
        hugeError = loader.lastError();
        largeBuffer = loader.LoadImage("large");
        largeError = loader.lastError();
        // An ordinary picture must still load under the same limit right after the refusals.
        small = loader.LoadImage("small");
    }

    EXPECT_EQ(hugeBuffer, -1);
    EXPECT_NE(hugeError.find("memory"), std::string::npos) << hugeError;
    EXPECT_EQ(largeBuffer, -1);
    EXPECT_NE(largeError.find("memory"), std::string::npos) << largeError;
    EXPECT_EQ(Tag(small), 5);
}

TEST_F(Loader, MpegMoviesAreCopiedOnceOggMoviesAlways) {
    Pack("vt_anim.vlt", ArchiveKind::kMpegMovies,
         {{"OP", Bytes("mpeg data"), 0, 0}, {"..\\ESCAPE", Bytes("x"), 0, 0}});
    Pack("vt_ogm.vlt", ArchiveKind::kOggMovies, {{"ED", Bytes("ogg data"), 0, 0}});
    ResourceLoader& loader = Open();
    // The entry lands in the temporary folder under its stored name plus .mpg; the lookup ignores
    // case and an .mpg suffix.
    std::string mpeg = loader.ExtractMovie("op.mpg", 0);
    ASSERT_FALSE(mpeg.empty());
    EXPECT_EQ(fs::path(mpeg), temp_.path() / "OP.mpg");
    EXPECT_EQ(ReadWholeFile(mpeg), Bytes("mpeg data"));
    ASSERT_TRUE(WriteFileAtomically(mpeg, Bytes("kept")));
    // A second MPEG request returns the same path and leaves the existing file alone.
    EXPECT_EQ(loader.ExtractMovie("OP", 0), mpeg);
    EXPECT_EQ(ReadWholeFile(mpeg), Bytes("kept"));  // the existing copy was reused

    std::string ogg = loader.ExtractMovie("ed", 1);
    ASSERT_FALSE(ogg.empty());
    ASSERT_TRUE(WriteFileAtomically(ogg, Bytes("stale")));
    // The Ogg file is written again on every request, replacing the "stale" content.
    EXPECT_EQ(loader.ExtractMovie("ed", 1), ogg);
    EXPECT_EQ(ReadWholeFile(ogg), Bytes("ogg data"));
    // Removes only the last extracted file, the Ogg one.
    loader.DeleteExtractedFile();
    EXPECT_FALSE(fs::exists(ogg));
    EXPECT_TRUE(fs::exists(mpeg));

    EXPECT_EQ(loader.ExtractMovie("none", 0), "");
    EXPECT_EQ(loader.ExtractMovie("..\\escape", 0), "");  // names never leave the temporary folder
    EXPECT_FALSE(fs::exists(temp_.path().parent_path() / "ESCAPE.mpg"));
}

TEST_F(Loader, AppendMediaByKind) {
    Pack("vt_apnd3.vlt", ArchiveKind::kAppend,
         {{"V1", Bytes("mpeg"), kEntryMpeg, 0}, {"V1", Bytes("ogg3"), kEntryOgg, 0}});
    Pack("vt_apnd4.vlt", ArchiveKind::kAppend, {{"V2", Bytes("ogg4"), kEntryOgg, 0}});
    ResourceLoader& loader = Open();
    // Argument 0 picks the kEntryOgg entry and 1 the kEntryMpeg one; V2 has no MPEG entry, so 1
    // gives "".
    EXPECT_EQ(ReadWholeFile(loader.ExtractAppendMedia("v1", 0)), Bytes("ogg3"));
    EXPECT_EQ(ReadWholeFile(loader.ExtractAppendMedia("v1", 1)), Bytes("mpeg"));
    EXPECT_EQ(ReadWholeFile(loader.ExtractAppendMedia("v2", 0)), Bytes("ogg4"));
    EXPECT_EQ(loader.ExtractAppendMedia("v2", 1), "");
}

TEST_F(Loader, MusicTracksByNumber) {
    Pack("vt_bgm.vlt", ArchiveKind::kMusic,
         {{"M01", Bytes("one"), 0, 0}, {"M07", Bytes("seven"), 0, 0}, {"M100", Bytes("x"), 0, 0}});
    ResourceLoader& loader = Open();
    // Number 7 finds M07 and 100 finds M100, while 2 finds nothing.
    auto track = loader.FindMusicTrack(7);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->archiveName, "vt_bgm.vlt");
    auto data = ReadWholeFile(track->archivePath).value();
    // The offset and size locate the track's bytes inside the raw archive file.
    EXPECT_EQ(std::string(data.begin() + track->offset, data.begin() + track->offset + track->size),
              "seven");
    EXPECT_TRUE(loader.FindMusicTrack(100));
    EXPECT_FALSE(loader.FindMusicTrack(2));
}

TEST_F(Loader, BitmapsKeepRowsTopDown) {
    ResourceLoader& loader = Open();
    PixelBufferHandle b = media_.CreatePixelBuffer(2, 2);
    uint8_t* px = media_.GetPixelBufferData(b);
    for (int i = 0; i < 16; ++i) px[i] = static_cast<uint8_t>(i);
    fs::path out = temp_.path() / "shot.bmp";
    ASSERT_EQ(loader.SavePixelBufferAsBitmap(out, b), 0);
    auto file = ReadWholeFile(out).value();
    // 54 header bytes plus 16 pixel bytes; rows of 8 bytes need no padding.
    ASSERT_EQ(file.size(), 54u + 16);
    EXPECT_EQ(file[0], 'B');
    // The pixel data starts at 54. The height at offset 22 is -2, marking rows stored top-down,
    // and offset 28 gives 32 bits per pixel.
    EXPECT_EQ(LoadU32(&file[10]), 54u);
    EXPECT_EQ(static_cast<int32_t>(LoadU32(&file[22])), -2);
    EXPECT_EQ(LoadU16(&file[28]), 32);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(file[54 + i], i);
    // The media layer reads it back the right way up.
    PixelBufferHandle back = media_.LoadPixelBufferFile(out.string());
    ASSERT_GE(back, 0);
    // Byte 8 is the first byte of the second row.
    EXPECT_EQ(media_.GetPixelBufferData(back)[8], 8);
    // An unknown handle gives -1.
    EXPECT_EQ(loader.SavePixelBufferAsBitmap(out, 12345), -1);
}

TEST(TempFolder, IsPrivateAndRemovedWithItsOwner) {
    fs::path path;
    {
        TempFolder temp;
        ASSERT_TRUE(temp.ok());
        path = temp.path();
        // Only the owner may read, write or enter the folder.
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
        WriteFileAtomically(path / "file", Bytes("x"));
    }
    // Destroying the TempFolder removes the folder along with the file written into it.
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace velt
