/*
 * Tests ArchiveSet against game folders made on the fly. The fixture writes archives built by
 * BuildArchive into a temporary folder, opens it and checks which archive a lookup picks across
 * base, numbered, append and disc archives, as well as case-insensitive names, header checks,
 * refusal of indexes and records that claim more than the file holds, and folder markers. The last
 * test checks BuildArchive's byte layout directly. Input entries are given as name, data, entry
 * kind and read-flag base.
 */
#include "archive/archive_set.h"

#include <gtest/gtest.h>

#include <fstream>

#include "archive/archive_writer.h"
#include "base/bytes.h"
#include "support/temp_dir.h"

namespace velt {
namespace {
namespace fs = std::filesystem;

// Copies the characters as raw bytes with no terminator.
std::vector<uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

class GameFolder : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = temp_.path(); }

    // Parent folders are created first, so names such as "disc/VT_ANIM.VLT" work; the temporary
    // stream closes at the end of the statement, so the file is complete before the archives are
    // opened.
    void Write(const std::string& name, const std::vector<uint8_t>& data) {
        fs::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()),
                   static_cast<std::streamsize>(data.size()));
    }
    // A failed build ends only this helper, not the calling test, which then fails on its own
    // checks.
    void Pack(const std::string& name, ArchiveKind kind,
              const std::vector<ArchiveEntryInput>& entries) {
        auto bytes = BuildArchive(kind, entries);
        ASSERT_TRUE(bytes);
        Write(name, *bytes);
    }
    // A minimal script archive so that opening succeeds.
    void BaseScripts(std::vector<ArchiveEntryInput> entries = {{"_START", Bytes("start"), 0, 0}}) {
        Pack("vt_scr.vlt", ArchiveKind::kScripts, entries);
    }
    // A fixed marker instead of a crash, so a failed read shows up as a plain mismatch.
    std::string Read(const ArchiveSet& set, EntryRef e) {
        auto data = set.ReadEntry(e);
        return data ? std::string(data->begin(), data->end()) : "<unreadable>";
    }

    TempDir temp_;
    fs::path dir_;
};

TEST_F(GameFolder, ScriptLookupOrderAcrossAppendNumberedAndBaseArchives) {
    // Each name is shadowed differently: A by an append script record, B by vt_scr2 only, since
    // append archive 2's B is an image, and C by vt_scr3 above vt_scr2 and the base archive.
    BaseScripts(
        {{"A", Bytes("base"), 0, 100}, {"B", Bytes("base"), 0, 0}, {"C", Bytes("base"), 0, 0}});
    Pack("vt_scr2.vlt", ArchiveKind::kScripts,
         {{"B", Bytes("scr2"), 0, 0}, {"C", Bytes("scr2"), 0, 0}});
    Pack("vt_scr3.vlt", ArchiveKind::kScripts, {{"C", Bytes("scr3"), 0, 0}});
    Pack("vt_apnd2.vlt", ArchiveKind::kAppend,
         {{"A", Bytes("apnd2"), kEntryScript, 7}, {"B", Bytes("image"), kEntryImage, 0}});
    Pack("vt_apnd5.vlt", ArchiveKind::kAppend, {{"A", Bytes("apnd5-image"), kEntryImage, 0}});
    ArchiveSet set;
    ASSERT_EQ(set.OpenArchives(dir_), 0);

    EntryRef a = set.FindEntry(LookupKind::kScript, "a");
    EXPECT_EQ(a.archive, ArchiveSet::AppendArchive(2));
    // The read-flag base comes from the record that won, 7 in append archive 2, not the 100 of the
    // base archive.
    EXPECT_EQ(set.EntryReadFlagBase(a), 7);
    EXPECT_EQ(Read(set, a), "apnd2");
    // An image record of the same name in an append archive is never a script.
    EXPECT_EQ(Read(set, set.FindEntry(LookupKind::kScript, "B")), "scr2");
    EXPECT_EQ(Read(set, set.FindEntry(LookupKind::kScript, "c")), "scr3");
    EXPECT_EQ(set.FindEntry(LookupKind::kAppendImage, "a").archive, ArchiveSet::AppendArchive(5));
    EXPECT_FALSE(set.FindEntry(LookupKind::kScript, "missing"));

    // Only append archives 2 and 5 were written, so numbers 1 to 9 are present only for those two.
    for (int n = 1; n <= 9; ++n) EXPECT_EQ(set.AppendPresent(n), n == 2 || n == 5) << n;
}

// bg01 exists only in vt_gra.vlt; BG02 is in archives 1, 2 and 10 and archive 10 wins, so the
// order is numeric and not textual, where "10" would sort before "2". The name stored as "bg02"
// still matches "Bg02".
TEST_F(GameFolder, GraphicsLookupGoesFromTheHighestNumberDown) {
    BaseScripts();
    Pack("vt_gra.vlt", ArchiveKind::kGraphics,
         {{"BG01", Bytes("gra"), 0, 0}, {"BG02", Bytes("gra"), 0, 0}});
    Pack("vt_gra2.vlt", ArchiveKind::kGraphics, {{"BG02", Bytes("gra2"), 0, 0}});
    Pack("vt_gra10.vlt", ArchiveKind::kGraphics,
         {{"bg02", Bytes("gra10"), 0, 0}, {"BG03", Bytes("gra10"), 0, 0}});
    Pack("vt_apnd1.vlt", ArchiveKind::kAppend, {{"BG03", Bytes("script"), kEntryScript, 0}});
    ArchiveSet set;
    ASSERT_EQ(set.OpenArchives(dir_), 0);
    EXPECT_EQ(Read(set, set.FindEntry(LookupKind::kGraphicsImage, "bg01")), "gra");
    EXPECT_EQ(Read(set, set.FindEntry(LookupKind::kGraphicsImage, "Bg02")), "gra10");
    EXPECT_EQ(Read(set, set.FindEntry(LookupKind::kGraphicsImage, "BG03")), "gra10");
    // A script record of an append archive is never an image.
    EXPECT_FALSE(set.FindEntry(LookupKind::kAppendImage, "BG03"));
}

// The empty-named record keeps its slot, so record numbers stay aligned with the file; "x" is
// stored as "X", and the lookup returns the first of the two, record 0 with base 1.
TEST_F(GameFolder, IndexKeepsEmptyRecordsAndTheFirstRecordOfANameWins) {
    BaseScripts(
        {{"X", Bytes("first"), 0, 1}, {"", Bytes("empty"), 0, 2}, {"x", Bytes("second"), 0, 3}});
    ArchiveSet set;
    ASSERT_EQ(set.OpenArchives(dir_), 0);
    const ArchiveIndex* index = set.Index(ArchiveSet::ScriptArchive(1));
    ASSERT_TRUE(index);
    ASSERT_EQ(index->size(), 3u);
    EXPECT_EQ(index->record(1).name, "");
    EXPECT_EQ(index->record(2).name, "X");
    EntryRef x = set.FindEntry(LookupKind::kScript, "X");
    EXPECT_EQ(x.record, 0);
    EXPECT_EQ(set.EntryReadFlagBase(x), 1);
}

// The first 16 bytes are stored as they are; from byte 16 on, key byte p % 17 is subtracted modulo
// 256, so byte 17 uses key byte 0. Descrambling restores the input exactly.
TEST_F(GameFolder, ScriptEntriesAreStoredScrambledAfterTheirHeader) {
    std::vector<uint8_t> plain(40);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7);
    BaseScripts({{"S", plain, 0, 0}});
    ArchiveSet set;
    ASSERT_EQ(set.OpenArchives(dir_), 0);
    EntryRef s = set.FindEntry(LookupKind::kScript, "S");
    auto stored = set.ReadEntry(s).value();
    ASSERT_EQ(stored.size(), plain.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 16, stored.begin()));
    for (size_t p = 16; p < plain.size(); ++p) {
        EXPECT_EQ(stored[p], static_cast<uint8_t>(plain[p] - kScriptScrambleKey[p % 17])) << p;
    }
    DescrambleScript(stored);
    EXPECT_EQ(stored, plain);
}

TEST_F(GameFolder, BadHeadersSkipTheArchive) {
    struct Case {
        const char* what;
        const char* file;
        std::string signature;
        int openResult;
    };
    const Case cases[] = {
        {"script archive without E", "vt_scr.vlt", "VTX0", 1},
        {"script archive of type 1", "vt_scr.vlt", "VTE1", 1},
        {"script archive without magic", "vt_scr.vlt", "XTE0", 1},
        {"graphics archive of type 2", "vt_gra.vlt", "VT 2", 0},
        {"append archive of type 1", "vt_apnd3.vlt", "VT 1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The base script archive is needed to open, so it is written unless the case replaces it.
        if (std::string(c.file) != "vt_scr.vlt") BaseScripts();
        auto bytes =
            BuildArchive(ArchiveKind::kGraphics, {{"A", Bytes("data"), kEntryScript, 0}}).value();
        std::copy(c.signature.begin(), c.signature.end(), bytes.begin());
        Write(c.file, bytes);
        ArchiveSet set;
        EXPECT_EQ(set.OpenArchives(dir_), c.openResult);
        EXPECT_FALSE(set.FindEntry(LookupKind::kScript, "A"));
        EXPECT_FALSE(set.FindEntry(LookupKind::kGraphicsImage, "A"));
    }
    // Music and movie archives carry no checked header.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    BaseScripts();
    auto music = BuildArchive(ArchiveKind::kMusic, {{"M07", Bytes("wady"), 0, 0}}).value();
    // Overwriting the first four bytes does not keep the music archive from opening.
    std::fill(music.begin(), music.begin() + 4, 'z');
    Write("vt_bgm.vlt", music);
    ArchiveSet set;
    ASSERT_EQ(set.OpenArchives(dir_), 0);
    EXPECT_TRUE(set.MusicArchivePresent());
    EXPECT_EQ(Read(set, set.FindEntry(LookupKind::kMusic, "m07")), "wady");
}

TEST_F(GameFolder, LyingIndexesAndEntriesFailCleanly) {
    BaseScripts();
    auto good = BuildArchive(ArchiveKind::kGraphics,
                             {{"A", Bytes("0123456789"), 0, 0}, {"B", Bytes("xy"), 0, 0}})
                    .value();
    // The header holds the record size at byte 4 and the record count at byte 6; records start at
    // byte 16, and the last 13 bytes of each record are its fields.
    const size_t recordSize = LoadU16(good.data() + 4);
    const size_t firstRecordTail = 16 + recordSize - 13;

    // An index that claims more records than the file holds is refused.
    auto counted = good;
    StoreU16(counted.data() + 6, 500);
    Write("vt_gra.vlt", counted);
    ArchiveSet set;
    // The same set is reopened below; each OpenArchives call must reflect the file as it is then.
    ASSERT_EQ(set.OpenArchives(dir_), 0);
    EXPECT_FALSE(set.ArchivePresent(ArchiveSet::GraphicsArchive(1)));

    // A truncated index is refused, and so is a record size too small for the fields.
    Write("vt_gra.vlt", std::vector<uint8_t>(good.begin(), good.begin() + 16 + recordSize + 3));
    ASSERT_EQ(set.OpenArchives(dir_), 0);
    EXPECT_FALSE(set.ArchivePresent(ArchiveSet::GraphicsArchive(1)));
    auto tiny = good;
    // 12 is one byte short of the 13 bytes of fields.
    StoreU16(tiny.data() + 4, 12);
    Write("vt_gra.vlt", tiny);
    ASSERT_EQ(set.OpenArchives(dir_), 0);
    EXPECT_FALSE(set.ArchivePresent(ArchiveSet::GraphicsArchive(1)));

    // Entries whose size or offset runs past the file are found but cannot be read.
    for (auto [field, value] : {std::pair{5, 1000000}, {9, 1000000}, {5, -1}, {9, -5}}) {
        auto lying = good;
        StoreU32(lying.data() + firstRecordTail + field, static_cast<uint32_t>(value));
        Write("vt_gra.vlt", lying);
        ASSERT_EQ(set.OpenArchives(dir_), 0);
        EntryRef a = set.FindEntry(LookupKind::kGraphicsImage, "A");
        ASSERT_TRUE(a);
        std::string error;
        EXPECT_FALSE(set.ReadEntry(a, &error));
        EXPECT_NE(error.find("past the end"), std::string::npos) << error;
        // A copy that cannot be read must leave no partial file behind.
        EXPECT_FALSE(set.CopyEntryToFile(a, dir_ / "out.bin"));
        EXPECT_FALSE(fs::exists(dir_ / "out.bin"));
        // Record B is untouched, so it still reads even when record A lies.
        EXPECT_EQ(Read(set, set.FindEntry(LookupKind::kGraphicsImage, "B")), "xy");
    }
}

// Empty files named like archives mark folders, matched in any case, so "VT_PG3.VLT" marks
// pictures 3; prefixes end in a backslash, and number 1 carries no digit.
TEST_F(GameFolder, FolderMarkersAndTheDiscFolder) {
    BaseScripts();
    Write("vt_pg.vlt", {});
    Write("VT_PG3.VLT", {});
    Write("vt_cv10.vlt", {});
    fs::path disc = dir_ / "disc";
    Write("disc/VT_ANIM.VLT",
          BuildArchive(ArchiveKind::kMpegMovies, {{"OP", Bytes("mpeg"), 0, 0}}).value());
    ArchiveSet set;
    ASSERT_EQ(set.OpenArchives(dir_, disc), 0);
    EXPECT_EQ(set.FolderPrefix(FolderKind::kPictures, 1), "vt_pg\\");
    // The prefix is built from kind and number alone; no vt_se10 file exists.
    EXPECT_EQ(set.FolderPrefix(FolderKind::kSoundEffects, 10), "vt_se10\\");
    EXPECT_TRUE(set.FolderPresent(FolderKind::kPictures, 1));
    EXPECT_FALSE(set.FolderPresent(FolderKind::kPictures, 2));
    EXPECT_TRUE(set.FolderPresent(FolderKind::kPictures, 3));
    EXPECT_TRUE(set.FolderPresent(FolderKind::kVoices, 10));
    EXPECT_FALSE(set.FolderPresent(FolderKind::kSoundEffects, 1));
    // The movie archive on the disc is used when the game folder has none...
    EXPECT_TRUE(set.MpegMovieArchivePresent());
    EXPECT_EQ(Read(set, set.FindEntry(LookupKind::kMpegMovie, "op")), "mpeg");
    // ...and the game folder's own one wins when it exists.
    Write("vt_anim.vlt",
          BuildArchive(ArchiveKind::kMpegMovies, {{"OP", Bytes("local"), 0, 0}}).value());
    ASSERT_EQ(set.OpenArchives(dir_, disc), 0);
    EXPECT_EQ(Read(set, set.FindEntry(LookupKind::kMpegMovie, "OP")), "local");
}

// Records have one fixed size, the longest name plus its NUL plus 13 bytes of fields, and the data
// follows them: 16 + 2 × 22 + 1 + 2 = 63 bytes.
TEST(ArchiveWriter, RecordSizeFitsTheLongestName) {
    auto bytes = BuildArchive(ArchiveKind::kAppend, {{"AB", Bytes("1"), kEntryMpeg, -1},
                                                     {"LONGNAME", Bytes("22"), kEntryOgg, 9}})
                     .value();
    ASSERT_EQ(bytes.size(), 16u + 2 * 22 + 3);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "VT 2");
    EXPECT_EQ(LoadU16(bytes.data() + 4), 22);  // "LONGNAME", its NUL and 13 bytes of fields
    EXPECT_EQ(LoadU16(bytes.data() + 6), 2);
    const uint8_t* second = bytes.data() + 16 + 22;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second)), "LONGNAME");
    EXPECT_EQ(second[9], kEntryOgg);
    EXPECT_EQ(LoadU32(second + 10), 9u);
    EXPECT_EQ(LoadU32(second + 14), 2u);
    // The second entry's data starts after the 1 byte of the first, at 16 + 44 + 1 = 61.
    EXPECT_EQ(LoadU32(second + 18), 16u + 44 + 1);
    // A 70000-byte name needs a record size above the 16-bit field's maximum of 65535, so the
    // build fails.
    EXPECT_FALSE(BuildArchive(ArchiveKind::kGraphics, {{std::string(70000, 'x'), {}, 0, 0}}));
}

}  // namespace
}  // namespace velt
