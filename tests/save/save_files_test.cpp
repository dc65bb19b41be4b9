/*
 * Covers the save format and the save folder's file operations. A slot file is a fixed header
 * block of NUL-terminated strings, then the thumbnail, then the variable banks at fixed offsets; a
 * separate global file holds read and seen flags, the E and G banks under a CRC, and the upper B
 * bank. Folder operations (rotation, copy, move, swap, delete, clean-up) are tested through the
 * SaveFolder fixture in a fresh temporary folder. Rename and copy steps can be swapped for failing
 * ones. SampleSave fills every field with a distinct value so each offset can be checked, and
 * ReferenceCrc recomputes the checksum separately from the engine.
 */
#include "save/save_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "base/file_io.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

class SaveFolder : public ::testing::Test {
  protected:
    // create_directories does nothing if the folder is already there, so every test starts with an
    // existing, empty save folder.
    void SetUp() override {
        dir_ = temp_.path();
        fs::create_directories(dir_);
    }

    // The file is opened in binary mode and truncated, so the bytes on disk are exactly `text`,
    // with no line-ending translation.
    void Put(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file that cannot be read comes back as "<missing>", so expectations can name an absent
    // slot the same way as a present one.
    std::string Get(const fs::path& path) {
        auto bytes = ReadWholeFile(path);
        return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
    }
    // Files other than the expected ones (leftover temporaries).
    size_t FileCount() {
        // Every directory entry counts, folders and links included, so a leftover temporary file
        // shows up as one extra.
        return static_cast<size_t>(
            std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    TempDir temp_;
    fs::path dir_;
};

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened before the shift because an int shifted left by 24 overflows once
    // the byte is 0x80 or more; the lower bytes fit in an int either way.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Bitwise reflected CRC-32 with start value 0 and no final inversion, written independently of
// the table-driven one the engine uses.
uint32_t ReferenceCrc(const uint8_t* p, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // 0xEDB88320 is the reflected CRC-32 polynomial; each input byte takes eight one-bit
        // steps.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
    }
    return crc;
}

// Thumbnail byte i holds (i + 1) truncated to 8 bits, so byte 0 is 1 and byte 47 is 48, which the
// layout test reads back.
SaveFile SampleSave(int w, int h) {
    SaveFile s;
    s.width = w;
    s.height = h;
    // Four bytes per thumbnail pixel: 4 x 3 pixels make 48 bytes.
    s.thumbnail.resize(4 * w * h);
    for (size_t i = 0; i < s.thumbnail.size(); ++i) s.thumbnail[i] = static_cast<uint8_t>(i + 1);
    SaveHeader& hd = s.header;
    hd.description = FormatDescription({2024, 3, 7, 9, 5, 1}, "Chapter");
    hd.script = "START";
    for (int i = 0; i < 10; ++i) hd.call_scripts[i] = "CALL" + std::to_string(i);
    hd.background = "BG01";
    hd.overlay = "OVR1";
    hd.mask = "MASK";
    for (int i = 0; i < 40; ++i) hd.characters[i] = "CH" + std::to_string(i);
    hd.name_plate = "PLATE";
    hd.last_voice = "V001";
    hd.thumbnail_name = "THM";
    hd.message_lines = {"line one", "line two"};
    for (int i = 0; i < 6; ++i) hd.names[i] = "N" + std::to_string(i + 4);
    // Each of the eight entries is stored followed by a ".", empty ones included, which yields the
    // single string "RAIN..WIND......".
    hd.loop_sounds = {"RAIN", "", "WIND", "", "", "", "", ""};
    for (int i = 0; i < 32; ++i) hd.objects[i] = "OB" + std::to_string(i);
    hd.face = "FACE";
    hd.font = "FONT";
    hd.speaker = "SPK";
    hd.voices = "V1,V2";
    hd.anim_background = "ANIM";
    hd.background_voice = "BGCV";
    for (int i = 0; i < 5; ++i) {
        hd.symbol_first[i] = "SF" + std::to_string(i);
        hd.symbol_second[i] = "SS" + std::to_string(i);
    }
    // Each backlog record has four strings and the list runs newest first; the encoder keeps
    // records from the front.
    hd.backlog = {{"3", "BGA", "Taro,V9", "newest"}, {"-1", "BGB", "", "older"}};
    VariableBanks& b = s.banks;
    // Negative values are stored in two's complement at the bank's width, so -2 in a 2-byte V cell
    // appears as 0xFFFE.
    b.v[0] = -2;
    b.v[9999] = 0x1234;
    b.b[0] = 7;
    b.b[29999] = 0xEE;
    b.f[0] = 0x81;
    b.f[1249] = 0x40;
    b.d[0] = -5;
    b.r[999] = 0x01020304;
    b.l[0] = -3;
    b.l[999] = 99;
    b.s[0] = 11;
    b.s[499] = 0x0A0B0C0D;
    // The L block's tail carries a copy of S0-S499 only, so S500 shows whether the loader reads
    // the S block itself.
    b.s[500] = 77;  // only in the S block
    b.s[999] = -9;
    return s;
}

// Reads `count` consecutive NUL-terminated strings from offset `from`; it relies on the zero
// padding of the header block to stop each string inside the buffer.
std::vector<std::string> SplitAtNul(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    std::vector<std::string> out;
    size_t at = from;
    for (size_t i = 0; i < count; ++i) {
        std::string s(reinterpret_cast<const char*>(bytes.data() + at));
        at += s.size() + 1;
        out.push_back(s);
    }
    return out;
}

TEST(SaveDescription, EmptyOrZeroTitleIsWrittenAsNull) {
    struct Case {
        std::string title, expected;
    } cases[] = {{"", "2024/03/07 09:05:01\n(null)"},
                 {"0", "2024/03/07 09:05:01\n(null)"},
                 {"Chapter", "2024/03/07 09:05:01\nChapter"},
                 {"00", "2024/03/07 09:05:01\n00"}};
    // Only a title that is empty or exactly "0" becomes "(null)"; "00" is written as given.
    for (const Case& c : cases)
        EXPECT_EQ(FormatDescription({2024, 3, 7, 9, 5, 1}, c.title), c.expected);
}

TEST(SlotFile, LayoutOfHeaderThumbnailAndBanks) {
    const int w = 4, h = 3;
    auto bytes = EncodeSaveFile(SampleSave(w, h));
    ASSERT_TRUE(bytes);
    // 32768 bytes of header plus 67250 bytes of banks give 100018, and the thumbnail adds 4 bytes
    // per pixel.
    ASSERT_EQ(bytes->size(), 100018u + 4 * w * h);
    const auto& f = *bytes;

    // The first two bytes hold the stored backlog count in little-endian order; the header strings
    // start at offset 2.
    EXPECT_EQ(f[0] | f[1] << 8, 2);  // backlog entries
    std::vector<std::string> expected = {"2024/03/07 09:05:01\nChapter", "START"};
    for (int i = 0; i < 10; ++i) expected.push_back("CALL" + std::to_string(i));
    for (const char* s : {"BG01", "OVR1", "MASK"}) expected.push_back(s);
    for (int i = 0; i < 40; ++i) expected.push_back("CH" + std::to_string(i));
    for (const char* s : {"PLATE", "V001", "THM", "line one\nline two"}) expected.push_back(s);
    for (int i = 4; i < 10; ++i) expected.push_back("N" + std::to_string(i));
    expected.push_back("RAIN..WIND......");
    for (int i = 0; i < 32; ++i) expected.push_back("OB" + std::to_string(i));
    for (const char* s : {"FACE", "FONT", "SPK", "V1,V2", "ANIM", "BGCV"}) expected.push_back(s);
    for (int i = 0; i < 5; ++i) expected.push_back("SF" + std::to_string(i));
    for (int i = 0; i < 5; ++i) expected.push_back("SS" + std::to_string(i));
    for (const char* s : {"3", "BGA", "Taro,V9", "newest", "-1", "BGB", "", "older"})
        expected.push_back(s);
    EXPECT_EQ(SplitAtNul(f, 2, expected.size()), expected);

    // The header block is 32768 bytes however short its strings are, so the thumbnail always
    // starts there.
    EXPECT_EQ(f[32768], 1);  // thumbnail follows the header block
    EXPECT_EQ(f[32768 + 47], 48);
    // Bank layout after the thumbnail: V is 10000 x 2 bytes, B 30000 x 1, F 1250 x 1, then D and R
    // 1000 x 4 each, L 1000 x 2, a copy of S0-S499 at 4 bytes, and the S block 1000 x 4 ending at
    // 67250.
    const size_t banks = 32768 + 4 * w * h;
    struct Field {
        size_t offset;
        uint32_t value;
        int bytes;
    } fields[] = {
        {banks + 0, 0xFFFE, 2},         {banks + 19998, 0x1234, 2},      // V
        {banks + 20000, 7, 1},          {banks + 49999, 0xEE, 1},        // B, all 30000
        {banks + 50000, 0x81, 1},       {banks + 51249, 0x40, 1},        // F
        {banks + 51250, 0xFFFFFFFB, 4}, {banks + 59246, 0x01020304, 4},  // D, R999
        {banks + 59250, 0xFFFD, 2},     {banks + 61248, 99, 2},          // L
        {banks + 61250, 11, 4},         {banks + 63246, 0x0A0B0C0D, 4},  // S0-S499 again
        {banks + 63250, 11, 4},         {banks + 63250 + 4 * 500, 77, 4},
        {banks + 67246, 0xFFFFFFF7, 4},  // S999 ends the file
    };
    for (const Field& fd : fields) {
        // Every value is read unsigned at its width, so the negative samples are compared as their
        // two's-complement bit patterns.
        uint32_t got = fd.bytes == 1   ? f[fd.offset]
                       : fd.bytes == 2 ? (f[fd.offset] | f[fd.offset + 1] << 8)
                                       : Le32(f, fd.offset);
        EXPECT_EQ(got, fd.value) << "at " << fd.offset;
    }
}

TEST(SlotFile, RoundTripsAndSplitsLoopListAndLines) {
    SaveFile in = SampleSave(2, 2);
    auto bytes = EncodeSaveFile(in);
    ASSERT_TRUE(bytes);
    // The decoder is given the thumbnail size the caller expects; the byte count has to match that
    // size.
    auto out = DecodeSaveFile(*bytes, 2, 2);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->header, in.header);
    EXPECT_EQ(out->thumbnail, in.thumbnail);
    EXPECT_EQ(out->banks.v, in.banks.v);
    EXPECT_EQ(out->banks.b, in.banks.b);
    EXPECT_EQ(out->banks.f, in.banks.f);
    EXPECT_EQ(out->banks.d, in.banks.d);
    EXPECT_EQ(out->banks.r, in.banks.r);
    EXPECT_EQ(out->banks.l, in.banks.l);
    EXPECT_EQ(out->banks.s, in.banks.s);
}

TEST(SlotFile, PageLinesReadBackWholeEvenWhenTheLastIsEmpty) {
    // Lines are joined with line feeds; a page ending in an empty line gets one more, since the
    // reader adds a last piece only when it is not empty.
    struct Case {
        std::vector<std::string> lines;
        std::string stored;
    } cases[] = {{{"A", "B"}, "A\nB"}, {{"A", ""}, "A\n\n"}, {{"A", "", ""}, "A\n\n\n"},
                 {{"", "A"}, "\nA"},   {{""}, "\n"},         {{}, ""}};
    // Each case re-encodes a full sample save and changes only the page lines, so the rest of the
    // header is the same in every case.
    for (const Case& c : cases) {
        SaveFile in = SampleSave(1, 1);
        in.header.message_lines = c.lines;
        auto bytes = EncodeSaveFile(in);
        ASSERT_TRUE(bytes);
        // The page's lines follow 58 strings: description, script, 10 call scripts, 3 layers,
        // 40 characters, name plate, last voice and thumbnail name.
        EXPECT_EQ(SplitAtNul(*bytes, 2, 59)[58], c.stored);
        auto out = DecodeSaveFile(*bytes, 1, 1);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->header.message_lines, c.lines) << c.stored;
    }
}

// With a 0 x 0 thumbnail the banks begin at 32768, so 32768 + 61250 is the first byte of the S0
// copy in the L block.
TEST(SlotFile, SValuesComeFromTheSBlockNotTheCopyInTheLBlock) {
    auto bytes = EncodeSaveFile(SampleSave(0, 0));
    ASSERT_TRUE(bytes);
    (*bytes)[32768 + 61250] = 0x55;  // the copy of S0
    auto out = DecodeSaveFile(*bytes, 0, 0);
    ASSERT_TRUE(out);
    // S0 keeps its encoded 11 despite the patched copy, so S0-S499 are taken from the S block
    // alone.
    EXPECT_EQ(out->banks.s[0], 11);
}

// Another writer may leave out the final "." or write no "." at all.
TEST(SlotFile, LoopListPiecesNameChannelsInOrder) {
    struct Case {
        std::string list;
        std::array<std::string, 8> sounds;
    } cases[] = {{"RAIN", {"RAIN"}}, {"A..B", {"A", "", "B"}}, {"........", {}}, {"", {}}};
    SaveFile in = SampleSave(0, 0);
    auto bytes = EncodeSaveFile(in);
    ASSERT_TRUE(bytes);
    // The header block is taken as text so the encoded loop list can be found and replaced by each
    // case's string.
    std::string text(bytes->begin(), bytes->begin() + kSlotHeaderSize);
    size_t at = text.find("RAIN..WIND......");
    ASSERT_NE(at, std::string::npos);
    for (const Case& c : cases) {
        // The case string replaces the 16-byte list, which moves every later header string forward
        // or back by the difference in length.
        std::string header = text.substr(0, at) + c.list + text.substr(at + 16);
        // Padding or trimming with NULs brings the block back to kSlotHeaderSize, so the thumbnail
        // and banks stay at their offsets.
        header.resize(kSlotHeaderSize, '\0');
        std::vector<uint8_t> patched(header.begin(), header.end());
        patched.insert(patched.end(), bytes->begin() + kSlotHeaderSize, bytes->end());
        auto out = DecodeSaveFile(patched, 0, 0);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->header.loop_sounds, c.sounds) << c.list;
        // The first object string still reads back, which shows that parsing continues correctly
        // past the patched list.
        EXPECT_EQ(out->header.objects[0], "OB0");
    }
}

// A free sprite's character string: its name and six numbers, read back only when all six are
// there as plain decimal integers.
TEST(SlotFile, FreeSpriteStrings) {
    // The name itself contains a comma and still round-trips, so the six numbers have to be split
    // off from the end.
    const SavedFreeSprite sprite{"CH,A", 100, -50, 128, 150, -3, 7};
    EXPECT_EQ(FormatFreeSprite(sprite), "CH,A,100,-50,128,150,-3,7");
    EXPECT_EQ(ParseFreeSprite(FormatFreeSprite(sprite)), sprite);
    // Rejected here: too few numbers, an empty name, an empty or non-digit last field, a leading
    // space, and a value beyond 32 bits.
    for (const char* text : {"CH_A", "", "CH_A,1,2,3,4,5", ",1,2,3,4,5,6", "CH_A,1,2,3,4,5,",
                             "CH_A,1,2,3,4,5,x", "CH_A,1,2,3,4,5, 6", "CH_A,1,2,3,4,5,99999999999"})
        EXPECT_EQ(ParseFreeSprite(text), std::nullopt) << text;
}

// With every header string empty the fixed part ends at offset 124 (113 empty strings and the
// eight-dot loop list after the count); an entry with only a text of n bytes takes n + 4.
TEST(SlotFile, BacklogKeepsNewestEntriesThatEndBy32767) {
    struct Case {
        std::vector<size_t> text_sizes;  // newest first
        uint16_t stored;
    } cases[] = {
        {std::vector<size_t>(40, 996), 32},  // the 33rd would end at 33124
        {[] {
             auto v = std::vector<size_t>(32, 996);
             v.push_back(639);
             v.push_back(0);
             return v;
         }(),
         33},  // the 33rd ends exactly at 32767
        {[] {
             auto v = std::vector<size_t>(32, 996);
             v.push_back(640);
             v.push_back(0);
             return v;
         }(),
         32},  // one byte more: cut, nothing after
        {{40000}, 0},
    };
    for (const Case& c : cases) {
        SaveFile s;
        for (size_t i = 0; i < c.text_sizes.size(); ++i)
            s.header.backlog.push_back(
                {"", "", "", std::string(c.text_sizes[i], static_cast<char>('a' + i % 26))});
        auto bytes = EncodeSaveFile(s);
        ASSERT_TRUE(bytes);
        // The header block keeps its fixed size and there is no thumbnail, so the file is 100018
        // bytes in every case.
        ASSERT_EQ(bytes->size(), 100018u);
        EXPECT_EQ((*bytes)[0] | (*bytes)[1] << 8, c.stored);
        auto out = DecodeSaveFile(*bytes, 0, 0);
        ASSERT_TRUE(out);
        // The records read back are exactly the first `stored` ones, so the newest records are the
        // ones kept.
        std::vector<BacklogRecord> expected(s.header.backlog.begin(),
                                            s.header.backlog.begin() + c.stored);
        EXPECT_EQ(out->header.backlog, expected);
    }
}

TEST(SlotFile, HeaderThatCannotHoldItsStateStringsIsNotWritten) {
    SaveFile s;
    // A single 40000-byte page line cannot fit in the 32768-byte header, so encoding fails and
    // reports why.
    s.header.message_lines = {std::string(40000, 'x')};
    std::string error;
    EXPECT_FALSE(EncodeSaveFile(s, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(SaveFolder, WrongLengthOrUnreadableSlotIsRefusedAndNothingHandedBack) {
    auto good = *EncodeSaveFile(SampleSave(2, 2));
    std::vector<uint8_t> no_terminator = good;
    // With the whole header filled with 'x' no header string is terminated.
    std::fill(no_terminator.begin(), no_terminator.begin() + kSlotHeaderSize, 'x');
    struct Case {
        std::vector<uint8_t> bytes;
    } cases[] = {{std::vector<uint8_t>(good.begin(), good.end() - 1)},
                 {[&] {
                     auto v = good;
                     v.push_back(0);
                     return v;
                 }()},
                 {*EncodeSaveFile(SampleSave(3, 2))},  // made for another thumbnail size
                 {no_terminator},
                 {{}}};
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFileAtomically(SlotPath(dir_, 3), c.bytes));
        SaveFile out;
        // The marker shows that ReadSaveFile assigns `out` only when it loads a save.
        out.header.script = "UNTOUCHED";
        std::string error;
        EXPECT_EQ(ReadSaveFile(dir_, 3, 2, 2, out, &error), SlotRead::kRefused);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(out.header.script, "UNTOUCHED");
    }
    SaveFile out;
    // An absent slot is reported as kMissing, apart from the kRefused given for an unreadable one.
    EXPECT_EQ(ReadSaveFile(dir_, 4, 2, 2, out), SlotRead::kMissing);
    ASSERT_TRUE(WriteSaveFile(dir_, 4, SampleSave(2, 2)));
    EXPECT_EQ(ReadSaveFile(dir_, 4, 2, 2, out), SlotRead::kLoaded);
    EXPECT_EQ(out.header.script, "START");
}

TEST(SlotFile, SlotNamesUseTwoDigitsAndThreeAbove99) {
    // Slot numbers below 100 are padded to two digits; larger ones are written as they are.
    EXPECT_EQ(SlotPath("s", 1), fs::path("s") / "save01.sav");
    EXPECT_EQ(SlotPath("s", 42), fs::path("s") / "save42.sav");
    EXPECT_EQ(SlotPath("s", 150), fs::path("s") / "save150.sav");
}

TEST(SlotFile, LoadingKeepsPersistentValues) {
    VariableStore store;
    VariableBanks& b = store.banks();
    b.b[20000] = 5;
    b.b[19999] = 6;
    b.s[6] = 1;
    b.s[7] = 2;
    b.e[0] = 0xFF;
    b.g[3] = 44;
    SaveFile save = SampleSave(0, 0);
    save.banks.b[20000] = 9;
    save.banks.b[19999] = 8;
    save.banks.s[6] = 0;
    save.banks.s[7] = 3;
    // B20000 and up, S6, and the E and G banks keep their values in memory; B19999, S7 and V0 are
    // taken from the save.
    ApplySlotBanks(save, store);
    EXPECT_EQ(b.b[20000], 5);
    EXPECT_EQ(b.s[6], 1);
    EXPECT_EQ(b.e[0], 0xFF);
    EXPECT_EQ(b.g[3], 44);
    EXPECT_EQ(b.b[19999], 8);
    EXPECT_EQ(b.s[7], 3);
    EXPECT_EQ(b.v[0], -2);
}

TEST(Thumbnail, FixedPointNearestNeighbour) {
    std::vector<uint8_t> row(4 * 1000);
    for (size_t i = 0; i < 1000; ++i) {
        // Each pixel stores its own index in its first two bytes, so source_at tells which source
        // pixel an output pixel came from.
        row[4 * i] = static_cast<uint8_t>(i);
        row[4 * i + 1] = static_cast<uint8_t>(i >> 8);
    }
    auto source_at = [](const std::vector<uint8_t>& out, size_t x) {
        return out[4 * x] | out[4 * x + 1] << 8;
    };
    // Steps of 1000 * 256 / 300 = 853 and 1000 * 16 / 300 = 53 land on different pixels.
    auto fine = ScaleThumbnail(row, 1000, 1, 300, 1, 8);
    auto coarse = ScaleThumbnail(row, 1000, 1, 300, 1, 4);
    // With 8 fraction bits, 299 x 853 = 255047 and 255047 >> 8 = 996; with 4 bits, 299 x 53 =
    // 15847 and 15847 >> 4 = 990.
    EXPECT_EQ(source_at(fine, 299), 996);
    EXPECT_EQ(source_at(coarse, 299), 990);
    EXPECT_EQ(source_at(fine, 1), 3);

    std::vector<uint8_t> grid(4 * 5 * 3);
    for (size_t i = 0; i < 15; ++i) grid[4 * i] = static_cast<uint8_t>(i);
    auto small = ScaleThumbnail(grid, 5, 3, 2, 2, 8);
    // Steps are 5 x 256 / 2 = 640 and 3 x 256 / 2 = 384; for output (1,1) these give source (2,1),
    // which holds 1 x 5 + 2 = 7.
    EXPECT_EQ(small[4 * 3], 1 * 5 + 2);  // (1,1) takes source (2,1)

    // Ten bytes are fewer than the 60 a 5 x 3 source needs, so the 2 x 2 result is 16 zero bytes.
    auto short_source = ScaleThumbnail(std::vector<uint8_t>(10, 0xFF), 5, 3, 2, 2, 8);
    EXPECT_EQ(short_source, std::vector<uint8_t>(16, 0));
    // A target of 2^30 by 2^30 pixels gives an empty result.
    EXPECT_TRUE(ScaleThumbnail(row, 1000, 1, 1 << 30, 1 << 30, 8).empty());
}

VariableStore GlobalSample() {
    VariableStore store;
    // The flags set here sit at both ends of their ranges, so the layout test checks the first and
    // last bits of each block.
    store.SetReadFlag(0);
    store.SetReadFlag(524287);
    store.SetSeenFlag(3);
    store.SetSeenFlag(16384);
    store.SetE(999, true);
    store.SetG(0, -1);
    store.SetG(99, 0x11223344);
    store.banks().b[20000] = 0xAB;
    store.banks().b[29999] = 0xCD;
    store.banks().b[19999] = 0x77;  // not part of the global file
    return store;
}

TEST(GlobalFile, LayoutAndChecksum) {
    auto f = BuildGlobalFile(GlobalSample(), {}, true);
    // Layout: a 4-byte word at 0, read flags from 4 (65536 bytes), seen flags from 65540, E from
    // 68100 (125 bytes), G from 68225 (100 x 4), the CRC at 68625, and B20000-B29999 from 68629.
    ASSERT_EQ(f.size(), 78629u);
    EXPECT_EQ(Le32(f, 0), 0u);
    // Flag n is bit n % 8 of byte n / 8, lowest bit first: read flag 524287 is bit 7 of byte
    // 65535.
    EXPECT_EQ(f[4], 0x01);            // read flag 0
    EXPECT_EQ(f[4 + 65535], 0x80);    // read flag 524287
    EXPECT_EQ(f[65540], 0x08);        // seen 3
    // Seen flag 16384 lies past the first 2048-byte block, so it is bit 0 of byte 65540 + 2048.
    EXPECT_EQ(f[67588], 0x01);        // seen 16384, second block
    EXPECT_EQ(f[68100 + 124], 0x80);  // E999
    EXPECT_EQ(Le32(f, 68225), 0xFFFFFFFFu);
    EXPECT_EQ(Le32(f, 68225 + 396), 0x11223344u);
    // The CRC covers bytes 0 to 68624 and is stored little-endian right after them; the B bytes
    // that follow lie outside it.
    EXPECT_EQ(Le32(f, 68625), ReferenceCrc(f.data(), 68625));
    EXPECT_EQ(f[68629], 0xAB);
    EXPECT_EQ(f[78628], 0xCD);
}

TEST(GlobalFile, MergeOrsFlagsAndKeepsReservedBytes) {
    VariableStore old_store;
    old_store.SetReadFlag(9);
    old_store.SetSeenFlag(20479);
    old_store.SetE(1, true);
    auto existing = BuildGlobalFile(old_store, {}, false);
    // A non-zero reserved byte is set and the CRC recomputed over it, so the existing file stays
    // valid.
    existing[0] = 0x5A;
    uint32_t crc = ReferenceCrc(existing.data(), 68625);
    for (int i = 0; i < 4; ++i) existing[68625 + i] = static_cast<uint8_t>(crc >> (8 * i));

    VariableStore now = GlobalSample();
    // When merging, flags from disk and memory are ORed and the reserved byte is copied over.
    auto merged = BuildGlobalFile(now, existing, true);
    EXPECT_EQ(merged[0], 0x5A);
    EXPECT_EQ(merged[4 + 1], 0x02);        // read 9 from disk
    EXPECT_EQ(merged[4], 0x01);            // read 0 from memory
    EXPECT_EQ(merged[67588 + 511], 0x80);  // seen 20479 from disk
    EXPECT_EQ(merged[68100], 0x02);        // E1 from disk
    EXPECT_EQ(Le32(merged, 68625), ReferenceCrc(merged.data(), 68625));

    // Without merging, flags come from memory alone, but the valid file's reserved byte is still
    // kept.
    auto replaced = BuildGlobalFile(now, existing, false);
    EXPECT_EQ(replaced[0], 0x5A);
    EXPECT_EQ(replaced[4 + 1], 0x00);
    EXPECT_EQ(replaced[68100], 0x00);

    // The flipped byte breaks the CRC, so even with merging requested the damaged file contributes
    // neither flags nor reserved bytes.
    existing[100] ^= 0xFF;  // damaged: nothing of it is carried forward
    auto over_damaged = BuildGlobalFile(now, existing, true);
    EXPECT_EQ(over_damaged[4 + 1], 0x00);
    EXPECT_EQ(over_damaged[100], 0x00);
}

TEST(GlobalFile, StartUpRulesForSoundDamagedAndMissingFiles) {
    auto good = BuildGlobalFile(GlobalSample(), {}, true);
    auto damaged = good;
    // Byte 68624 is the last G byte inside the CRC range, so the stored checksum no longer
    // matches.
    damaged[68624] ^= 1;
    std::array<int32_t, kBankGSize> defaults{};
    defaults.fill(7);

    struct Case {
        std::optional<std::vector<uint8_t>> file;
        GlobalLoad result;
        bool read0, seen3, e999;
        int32_t g0, g46, g69;
        uint8_t b20000;
    } cases[] = {
        {good, GlobalLoad::kLoaded, true, true, true, -1, 0, 0, 0xAB},
        {damaged, GlobalLoad::kDamaged, false, false, false, 0, 0, 0, 0},
        {std::vector<uint8_t>(good.begin(), good.end() - 1), GlobalLoad::kDamaged, false, false,
         false, 0, 0, 0, 0},
        {std::nullopt, GlobalLoad::kMissing, false, false, false, 0, 7, 7, 0x33},
    };
    for (const Case& c : cases) {
        VariableStore store;
        store.SetReadFlag(1);  // already in memory: kept (OR) only for a sound file
        store.SetG(0, 5);
        store.banks().b[20000] = 0x33;
        store.banks().b[19999] = 0x44;
        EXPECT_EQ(ApplyGlobalFile(store, c.file, defaults), c.result);
        EXPECT_EQ(store.IsRead(0), c.read0);
        EXPECT_EQ(store.IsRead(1), c.result == GlobalLoad::kLoaded);
        EXPECT_EQ(store.IsSeen(3), c.seen3);
        EXPECT_EQ(store.TestE(999), c.e999);
        EXPECT_EQ(store.G(0), c.g0);
        EXPECT_EQ(store.G(46), c.g46);
        EXPECT_EQ(store.G(69), c.g69);
        EXPECT_EQ(store.G(70), 0);
        EXPECT_EQ(store.banks().b[20000], c.b20000);
        // B19999 lies outside the global file and keeps its value in every case.
        EXPECT_EQ(store.banks().b[19999], 0x44);
    }
}

TEST_F(SaveFolder, WritesAndReadsTheGlobalFileInTheFolder) {
    std::array<int32_t, kBankGSize> defaults{};
    // The second write merges onto the file left by the first, so read flags 0 and 5 both end up
    // on disk.
    ASSERT_TRUE(WriteGlobalData(dir_, GlobalSample(), true));
    VariableStore store;
    store.SetReadFlag(5);
    ASSERT_TRUE(WriteGlobalData(dir_, store, true));
    VariableStore loaded;
    EXPECT_EQ(ReadGlobalData(dir_, loaded, defaults), GlobalLoad::kLoaded);
    EXPECT_TRUE(loaded.IsRead(0));
    EXPECT_TRUE(loaded.IsRead(5));
    // Only save00.sav remains, with no temporary file left by either write.
    EXPECT_EQ(FileCount(), 1u);
}

// A full disk mid-write (the file-size limit stands in for it) fails the save, leaves the
// previous file byte for byte and no temporary behind.
TEST_F(SaveFolder, InterruptedWriteLeavesThePreviousFileIntact) {
    ASSERT_TRUE(WriteGlobalData(dir_, GlobalSample(), true));
    ASSERT_TRUE(WriteSaveFile(dir_, 1, SampleSave(2, 2)));
    std::string global_before = Get(dir_ / "save00.sav");
    std::string slot_before = Get(SlotPath(dir_, 1));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ turns writing past the file-size limit into a failed write instead of a
    // signal that ends the process.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 4096 bytes is less than either file, so both writes break off part-way.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    VariableStore other;
    other.SetReadFlag(77);
    std::string global_error, slot_error;
    bool global_ok = WriteGlobalData(dir_, other, false, &global_error);
    SaveFile changed = SampleSave(2, 2);
    changed.header.script = "CHANGED";
    bool slot_ok = WriteSaveFile(dir_, 1, changed, &slot_error);
    // The limit and handler are restored before the checks, so assertion output and later tests
    // are not cut short.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(global_ok);
    EXPECT_FALSE(slot_ok);
    EXPECT_FALSE(global_error.empty());
    EXPECT_EQ(Get(dir_ / "save00.sav"), global_before);
    EXPECT_EQ(Get(SlotPath(dir_, 1)), slot_before);
    // Only save00.sav and save01.sav remain.
    EXPECT_EQ(FileCount(), 2u);
}

// What writes cut off by a kill leave in the save folder, as the next start finds it: the
// temporary files go, every save stays, and a quick save that was written whole but not yet moved
// into its emptied slot takes it.
TEST_F(SaveFolder, AStartClearsWhatKilledWritesLeftAndKeepsEverySave) {
    struct Case {
        const char* name;
        const char* afterwards;    // its content after the clean-up, or "<missing>"
        const char* at = nullptr;  // where that content is, when it moved
    } cases[] = {
        // Real saves, and files the engine does not write.
        {"save00.sav", "save00.sav"},
        {"save01.sav", "save01.sav"},
        {"save120.sav", "save120.sav"},
        {"save_swap.tmp", "save_swap.tmp"},  // a save parked by an interrupted swap
        {"save_swap3.tmp", "save_swap3.tmp"},
        {"notes.txt.tmpAb12Cd", "notes.txt.tmpAb12Cd"},  // not a save's write
        {"save01.sav.tmp", "save01.sav.tmp"},
        {"save01.sav.tmpAb12C!", "save01.sav.tmpAb12C!"},
        {"save999.sav.tmpAb12Cd", "save999.sav.tmpAb12Cd"},
        // Temporary files of writes: the global file, a slot, a pending quick save, a copy.
        {"save00.sav.tmpAb12Cd", "<missing>"},
        {"save01.sav.tmpZZ99zz", "<missing>"},
        {"save120.sav.tmp000000", "<missing>"},
        {"save21.sav.new.tmpq1W2e3", "<missing>"},
        {"save05.sav.copy", "<missing>"},
        // Pending quick saves: the slot still holds its save, or the older saves had moved up.
        {"save01.sav.new", "<missing>"},
        {"save31.sav.new", "save31.sav.new", "save31.sav"},
    };
    // Each file holds its own name, so after the clean-up Get shows which file's bytes ended up
    // under which name.
    for (const Case& c : cases) Put(dir_ / c.name, c.name);
    // A folder and a link named like temporary files are never touched.
    fs::create_directories(dir_ / "save02.sav.tmpAAAAAA");
    // The link points at a real save; the clean-up must neither delete it nor follow it.
    fs::create_symlink(dir_ / "save01.sav", dir_ / "save03.sav.tmpBBBBBB");

    // Seven changes: six files removed and one pending quick save moved into its empty slot.
    EXPECT_EQ(CleanUpInterruptedWrites(dir_), 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Get(dir_ / (c.at ? c.at : c.name)), c.afterwards);
        if (c.at) {
            EXPECT_FALSE(fs::exists(dir_ / c.name));
        }
    }
    EXPECT_TRUE(fs::is_directory(dir_ / "save02.sav.tmpAAAAAA"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "save03.sav.tmpBBBBBB"));
    // A second run finds nothing left to do, and a missing folder gives 0 as well.
    EXPECT_EQ(CleanUpInterruptedWrites(dir_), 0);
    EXPECT_EQ(CleanUpInterruptedWrites(dir_ / "no such folder"), 0);
}

TEST(SlotNumbering, PagesAndRotationBase) {
    EXPECT_EQ(SlotsPerPage(0, 0), 10);
    EXPECT_EQ(SlotsPerPage(3, 4), 12);
    // A page number below 1 gives base 0; otherwise the base is (page - 1) x per page + 1, so page
    // 3 with 12 per page starts at 25.
    EXPECT_EQ(RotationBase(0, 10), 0);
    EXPECT_EQ(RotationBase(1, 10), 1);
    EXPECT_EQ(RotationBase(3, 12), 25);
}

TEST_F(SaveFolder, ElevenSavesKeepTheTenNewestNewestFirst) {
    // RotationBase(2, 10) is 11; slot 21 just past the ten slots holds a neighbour that rotation
    // must not touch.
    const int base = RotationBase(2, 10);  // slots 11-20
    Put(SlotPath(dir_, base + 10), "neighbour");
    for (int k = 1; k <= 11; ++k) {
        // Each rotation moves the page's saves up one slot and leaves the base slot empty for the
        // caller to write.
        ASSERT_TRUE(RotateSlots(dir_, base));
        EXPECT_FALSE(fs::exists(SlotPath(dir_, base)));
        Put(SlotPath(dir_, base), "save " + std::to_string(k));
        if (k == 10) {
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(Get(SlotPath(dir_, base + i)), "save " + std::to_string(10 - i));
        }
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Get(SlotPath(dir_, base + i)), "save " + std::to_string(11 - i));
    EXPECT_EQ(Get(SlotPath(dir_, base + 10)), "neighbour");
    // Ten page slots plus the neighbour: the eleventh save pushed the oldest out instead of into
    // slot 21.
    EXPECT_EQ(FileCount(), 11u);
}

// Shifting stops at the first empty slot: slots 1 and 2 move up into 3, and slot 4 beyond the gap
// stays put.
TEST_F(SaveFolder, RotationFillsTheFirstGapOnly) {
    Put(SlotPath(dir_, 1), "a");
    Put(SlotPath(dir_, 2), "b");
    Put(SlotPath(dir_, 4), "d");
    ASSERT_TRUE(RotateSlots(dir_, 1));
    EXPECT_FALSE(fs::exists(SlotPath(dir_, 1)));
    EXPECT_EQ(Get(SlotPath(dir_, 2)), "a");
    EXPECT_EQ(Get(SlotPath(dir_, 3)), "b");
    EXPECT_EQ(Get(SlotPath(dir_, 4)), "d");
}

TEST_F(SaveFolder, FailedRenameLosesNoSave) {
    for (int full : {5, 10}) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::multiset<std::string> before;
        for (int i = 1; i <= full; ++i) {
            Put(SlotPath(dir_, i), "s" + std::to_string(i));
            before.insert("s" + std::to_string(i));
        }
        int calls = 0;
        // The injected rename fails only on its second call, so the rotation stops after one
        // completed move.
        auto flaky = [&](const fs::path& from, const fs::path& to) {
            if (++calls == 2) return false;
            std::error_code ec;
            fs::rename(from, to, ec);
            return !ec;
        };
        std::string error;
        // The failure is reported with a message rather than being ignored.
        EXPECT_FALSE(RotateSlots(dir_, 1, &error, flaky));
        EXPECT_FALSE(error.empty());
        std::multiset<std::string> after;
        for (int i = 1; i <= 10; ++i)
            if (fs::exists(SlotPath(dir_, i))) after.insert(Get(SlotPath(dir_, i)));
        // With ten saves the first rename replaces the oldest on purpose; the rest stay.
        if (full == 10) before.erase("s10");
        EXPECT_EQ(after, before);
        EXPECT_TRUE(fs::exists(SlotPath(dir_, 1)));  // the caller must not write over it
    }
}

// S24 is 1 while no slot file exists; the global file save00.sav does not count, and any slot up
// to 200 clears it.
TEST_F(SaveFolder, NoSaveFlagCountsSlotsButNotTheGlobalFile) {
    VariableStore store;
    Put(dir_ / "save00.sav", "global");
    UpdateNoSaveFlag(dir_, store);
    EXPECT_EQ(store.S(24), 1);
    Put(SlotPath(dir_, 200), "x");
    UpdateNoSaveFlag(dir_, store);
    EXPECT_EQ(store.S(24), 0);
}

// ---------------------------------------------------------------------------------------------
// The save/load screen's file operations

TEST_F(SaveFolder, CopyMoveSwapAndDeleteTouchOnlyTheirSlots) {
    struct Case {
        const char* name;
        std::function<bool()> run;
        std::map<int, std::string> after;  // slot -> contents; slots not named are missing
    };
    const std::vector<Case> cases = {
        {"copy onto an empty slot",
         [&] { return CopySlot(dir_, 1, 3); },
         {{1, "a"}, {2, "b"}, {3, "a"}}},
        {"copy onto a saved slot", [&] { return CopySlot(dir_, 1, 2); }, {{1, "a"}, {2, "a"}}},
        {"move onto an empty slot", [&] { return MoveSlot(dir_, 1, 150); }, {{2, "b"}, {150, "a"}}},
        {"move onto a saved slot swaps",
         [&] { return MoveSlot(dir_, 1, 2); },
         {{1, "b"}, {2, "a"}}},
        {"delete", [&] { return DeleteSlot(dir_, 2); }, {{1, "a"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Put(SlotPath(dir_, 1), "a");
        Put(SlotPath(dir_, 2), "b");
        Put(dir_ / "save00.sav", "global");
        // Each case starts from slots 1 and 2 plus the global file, so its effect is measured
        // against the same folder.
        ASSERT_TRUE(c.run());
        // Every slot up to kMaxSlot is checked, so a stray file in any other slot fails the case.
        for (int slot = 1; slot <= kMaxSlot; ++slot) {
            const auto it = c.after.find(slot);
            EXPECT_EQ(Get(SlotPath(dir_, slot)), it == c.after.end() ? "<missing>" : it->second)
                << slot;
        }
        EXPECT_EQ(Get(dir_ / "save00.sav"), "global");
        // The slot files named in `after` plus the global file must be all that remains.
        EXPECT_EQ(FileCount(), c.after.size() + 1) << "a temporary file was left behind";
    }
}

TEST_F(SaveFolder, OperationsRefuseWhatIsNoSlotOrNoSave) {
    Put(SlotPath(dir_, 1), "a");
    Put(dir_ / "save00.sav", "global");
    std::string error;
    // Copying a slot onto itself is refused, as are a missing source, slots 0 and 201 and deleting
    // the global file, and none of them changes a file.
    EXPECT_FALSE(CopySlot(dir_, 1, 1, &error));
    EXPECT_FALSE(CopySlot(dir_, 5, 1, &error));  // nothing to copy
    EXPECT_FALSE(MoveSlot(dir_, 1, 201, &error));
    EXPECT_FALSE(MoveSlot(dir_, 0, 1, &error));
    EXPECT_FALSE(DeleteSlot(dir_, 0, &error));  // the global file is no slot
    EXPECT_FALSE(DeleteSlot(dir_, 201, &error));
    EXPECT_EQ(Get(SlotPath(dir_, 1)), "a");
    EXPECT_EQ(Get(dir_ / "save00.sav"), "global");
}

// Every step of a copy or a move is made to fail in turn, once or from then on (so that the undoing
// of a swap fails too): both saves are still there afterwards, under their own slot numbers unless
// the undoing itself failed, and then one of them under a name the error gives.
TEST_F(SaveFolder, AFailedStepOfACopyOrMoveLosesNoSave) {
    struct Op {
        const char* name;
        bool targetSaved;
        std::function<bool(const SlotFileSteps&, std::string*)> run;
        std::string one, two;  // contents of slots 1 and 2 when it succeeds
    };
    const std::vector<Op> ops = {
        {"copy", true, [&](auto& s, auto* e) { return CopySlot(dir_, 1, 2, e, s); }, "a", "a"},
        {"copy to empty", false, [&](auto& s, auto* e) { return CopySlot(dir_, 1, 2, e, s); }, "a",
         "a"},
        {"swap", true, [&](auto& s, auto* e) { return MoveSlot(dir_, 1, 2, e, s); }, "b", "a"},
        {"move", false, [&](auto& s, auto* e) { return MoveSlot(dir_, 1, 2, e, s); }, "<missing>",
         "a"},
    };
    for (const Op& op : ops) {
        // `failing` picks which step fails; `sticky` makes every later step fail too, so the
        // undoing of a swap fails as well.
        for (int failing = 1; failing <= 6; ++failing)
            for (bool sticky : {false, true}) {
                SCOPED_TRACE(std::string(op.name) + ", step " + std::to_string(failing) +
                             (sticky ? " on" : " once"));
                fs::remove_all(dir_);
                fs::create_directories(dir_);
                Put(SlotPath(dir_, 1), "a");
                if (op.targetSaved) Put(SlotPath(dir_, 2), "b");
                int step = 0;
                bool failed = false;
                // Every copy or rename call counts as one step in call order, and `failed` records
                // whether any injected failure was hit.
                auto fails = [&] {
                    ++step;
                    if (step != failing && !(sticky && step > failing)) return false;
                    failed = true;
                    return true;
                };
                SlotFileSteps steps;
                steps.copy = [&](const fs::path& from, const fs::path& to) {
                    if (fails()) {
                        // A failing copy leaves a partial target behind, so the operation has to
                        // remove or replace it.
                        Put(to, "partial");  // a copy that broke off half-way
                        return false;
                    }
                    return fs::copy_file(from, to, fs::copy_options::overwrite_existing);
                };
                steps.rename = [&](const fs::path& from, const fs::path& to) {
                    if (fails()) return false;
                    // Without an error_code argument, fs::rename throws on failure, so an
                    // unexpected real failure surfaces as an exception.
                    fs::rename(from, to);
                    return true;
                };
                std::string error;
                const bool ok = op.run(steps, &error);
                // An operation with fewer than `failing` steps never meets a failure and must then
                // succeed.
                EXPECT_EQ(ok, !failed);
                std::multiset<std::string> contents;
                // The multiset takes every file in the folder, a spare one included, so a save is
                // found under any name.
                for (const auto& entry : fs::directory_iterator(dir_))
                    contents.insert(Get(entry.path()));
                if (ok) {
                    EXPECT_EQ(Get(SlotPath(dir_, 1)), op.one);
                    EXPECT_EQ(Get(SlotPath(dir_, 2)), op.two);
                    continue;
                }
                EXPECT_FALSE(error.empty());
                // A failure in the undoing keeps a save in a spare file; otherwise everything is as
                // before.
                const bool parked = op.name == std::string("swap") && sticky && failing >= 2;
                if (parked) {
                    EXPECT_EQ(contents, (std::multiset<std::string>{"a", "b"}));
                    EXPECT_NE(error.find("save_swap"), std::string::npos) << error;
                    continue;
                }
                EXPECT_EQ(Get(SlotPath(dir_, 1)), "a");
                EXPECT_EQ(Get(SlotPath(dir_, 2)), op.targetSaved ? "b" : "<missing>");
                // The file count shows that partial copies and temporary files were removed.
                EXPECT_EQ(FileCount(), op.targetSaved ? 2u : 1u);
            }
    }
}

TEST_F(SaveFolder, SlotListReadsTheHeadAndMarksUnreadableFilesDamaged) {
    constexpr int w = 4, h = 3;
    SaveFile save = SampleSave(w, h);
    save.header.description = "2026/12/15 10:20:30\nTitle";
    // Thumbnail byte i holds i, so the fourth byte of each pixel varies and the forced value below
    // can be told apart.
    for (size_t i = 0; i < save.thumbnail.size(); ++i) save.thumbnail[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(WriteSaveFile(dir_, 1, save));
    Put(SlotPath(dir_, 2), "short");
    fs::create_directories(SlotPath(dir_, 3));  // a folder under a slot's name

    const SlotSummary saved = ReadSlotSummary(dir_, 1, w, h);
    EXPECT_EQ(saved.state, SlotState::kSaved);
    EXPECT_EQ(saved.description, "2026/12/15 10:20:30\nTitle");
    // The same file read with a thumbnail width of 5 has the wrong length and is marked damaged.
    EXPECT_EQ(ReadSlotSummary(dir_, 1, w + 1, h).state, SlotState::kDamaged);  // other size
    EXPECT_EQ(ReadSlotSummary(dir_, 2, w, h).state, SlotState::kDamaged);
    // A folder under the slot's name counts as damaged, not empty; only a slot with no entry is
    // kEmpty.
    EXPECT_EQ(ReadSlotSummary(dir_, 3, w, h).state, SlotState::kDamaged);
    EXPECT_EQ(ReadSlotSummary(dir_, 4, w, h).state, SlotState::kEmpty);

    auto pixels = ReadSlotThumbnail(dir_, 1, w, h);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->size(), save.thumbnail.size());
    for (size_t i = 0; i < pixels->size(); ++i)
        EXPECT_EQ((*pixels)[i], i % 4 == 3 ? 255 : save.thumbnail[i]) << i;
    // The short file and the folder give no thumbnail.
    EXPECT_FALSE(ReadSlotThumbnail(dir_, 2, w, h));
    EXPECT_FALSE(ReadSlotThumbnail(dir_, 3, w, h));
}

}  // namespace
}  // namespace velt
