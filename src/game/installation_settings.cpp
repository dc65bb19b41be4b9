/*
 * Decodes the fixed-offset _CONFIG.VLT image into InstallationSettings and layers registry values
 * on top. ReadInstallationSettings finds the working folder and reads the file. It then has
 * DecodeInstallationSettings read every field through ConfigBytes, which reads little-endian and
 * gives 0 past the end of the image. Last, it calls ApplyRegistry with the real reader. Decoding
 * has already run ApplyRegistry with no reader, so every registry-derived field holds its fallback
 * until that second call. Several steps read fields set earlier: character positions need the
 * screen size, controls need the voice prefixes and option-group variables, and the registry
 * defaults update the list FillConfigDefaults built.
 */
#include "game/installation_settings.h"

#include <algorithm>
#include <system_error>

#include "base/encoding.h"
#include "base/file_io.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/sjis.h"
#include "script/state_words.h"

namespace velt {
namespace {

// Fixed-offset access to the 4096-byte image; every read stays inside it.
class ConfigBytes {
  public:
    // Holds only a reference, so the array must outlive the reader; here it is the settings' own
    // byte copy.
    explicit ConfigBytes(const std::array<uint8_t, kConfigFileSize>& b) : b_(b) {}
    // A read past the image yields 0, so a wide read at the very end takes zeros for its missing
    // bytes.
    int U8(size_t off) const { return off < b_.size() ? b_[off] : 0; }
    int I8(size_t off) const { return static_cast<int8_t>(U8(off)); }
    // Little-endian: bytes 0x34 then 0x12 give 0x1234.
    int U16(size_t off) const { return U8(off) | (U8(off + 1) << 8); }
    // Reinterprets the 16-bit value as signed, so bytes FF FF give -1.
    int I16(size_t off) const { return static_cast<int16_t>(U16(off)); }
    uint32_t U32(size_t off) const {
        return static_cast<uint32_t>(U16(off)) | (static_cast<uint32_t>(U16(off + 2)) << 16);
    }
    std::string Str(size_t off, size_t len) const {
        std::string s;
        // Stops at the first zero byte or after len bytes, whichever comes first. A field that
        // fills all len bytes has no terminator and is kept whole. Bytes are copied unconverted.
        for (size_t i = off; i < off + len && i < b_.size() && b_[i] != 0; ++i)
            s.push_back(static_cast<char>(b_[i]));
        return s;
    }
    // Four consecutive signed 16-bit values, 8 bytes, assigned in Rect16's member order.
    Rect16 Rect(size_t off) const { return {I16(off), I16(off + 2), I16(off + 4), I16(off + 6)}; }
    MessageWindowLayout Layout(size_t off) const {
        MessageWindowLayout l;
        int* v[] = {&l.charWidth,     &l.lineHeight,     &l.columns, &l.rows,
                    &l.windowWidth,   &l.windowHeight,   &l.windowX, &l.windowY,
                    &l.textAreaWidth, &l.textAreaHeight, &l.textX,   &l.textY};
        // Twelve signed 16-bit values fill 24 bytes, so the layout at 528 ends at 552, where the
        // sprite bytes begin.
        for (size_t i = 0; i < 12; ++i) *v[i] = I16(off + 2 * i);
        return l;
    }

  private:
    const std::array<uint8_t, kConfigFileSize>& b_;
};

constexpr int kMaxScreenSide = 8192;
constexpr int kDefaultScreenWidth = 640, kDefaultScreenHeight = 480;

void ApplyScreenSize(const ConfigBytes& c, InstallationSettings& s) {
    // A preset byte of 0 to 3 overrides the explicit size, e.g. byte 2 gives 1024x768. Larger
    // bytes keep the values at 512 and 514, which must then lie in 1..8192 or fall back to
    // 640x480.
    s.screenWidth = c.I16(512);
    s.screenHeight = c.I16(514);
    s.screenPreset = c.U8(520);
    static constexpr int kPresets[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}};
    if (s.screenPreset < 4) {
        s.screenWidth = kPresets[s.screenPreset][0];
        s.screenHeight = kPresets[s.screenPreset][1];
    }
    if (s.screenWidth < 1 || s.screenHeight < 1 || s.screenWidth > kMaxScreenSide ||
        s.screenHeight > kMaxScreenSide) {
        LogWarning("_CONFIG.VLT: screen size " + std::to_string(s.screenWidth) + "x" +
                   std::to_string(s.screenHeight) + " is unusable; using 640x480");
        s.screenWidth = kDefaultScreenWidth;
        s.screenHeight = kDefaultScreenHeight;
    }
}

void ReadSaveLoadLayout(const ConfigBytes& c, SaveLoadLayout& l) {
    l.panelWidth = c.I16(1472);
    l.panelHeight = c.I16(1474);
    l.slotX = c.I16(1476);
    l.slotY = c.I16(1478);
    l.slotStepX = c.I16(1480);
    l.slotStepY = c.I16(1482);
    l.panelTextX = c.I16(1484);
    l.panelTextY = c.I16(1486);
    l.tabWidth = c.I16(1488);
    l.tabHeight = c.I16(1490);
    l.tabX = c.I16(1492);
    l.tabY = c.I16(1494);
    l.tabStepX = c.I16(1496);
    l.tabStepY = c.I16(1498);
    l.thumbnailsInEveryPanel = c.U8(1500) != 0;
    l.thumbnailWidth = c.I16(1504);
    l.thumbnailHeight = c.I16(1506);
    l.thumbnailX = c.I16(1508);
    l.thumbnailY = c.I16(1510);
    l.closeButton = c.Rect(1512);
    l.deleteButton = c.Rect(1520);
    // A zero byte in 1528..1530 means the default 2 columns, 5 rows and 10 pages. If the product
    // still exceeds kMaxSaveSlots, all three are replaced by those defaults.
    l.columns = c.U8(1528) ? c.U8(1528) : 2;
    l.rows = c.U8(1529) ? c.U8(1529) : 5;
    l.pages = c.U8(1530) ? c.U8(1530) : 10;
    if (l.columns * l.rows * l.pages > kMaxSaveSlots) {
        LogWarning("_CONFIG.VLT: save layout of " + std::to_string(l.columns) + "x" +
                   std::to_string(l.rows) + " slots on " + std::to_string(l.pages) +
                   " pages exceeds 200 slots; using 2x5 on 10 pages");
        l.columns = 2;
        l.rows = 5;
        l.pages = 10;
    }
    l.autoSavePage = c.U8(1531);
    l.quickSavePage = c.U8(1532);
    l.numberDownColumns = c.U8(1533) != 0;
    l.titleLineBytes = c.U8(1534);
    l.titleLinePitch = c.U8(1535);
    // The extra buttons are consecutive 8-byte rectangles starting at 1696.
    for (size_t i = 0; i < l.extraButtons.size(); ++i) l.extraButtons[i] = c.Rect(1696 + 8 * i);
    l.titleX = c.I16(1744);
    l.titleY = c.I16(1746);
    l.dateX = c.I16(1748);
    l.dateY = c.I16(1750);
    l.timeX = c.I16(1752);
    l.timeY = c.I16(1754);
    l.titleTextSize = c.U8(1758);
    l.dateTextSize = c.U8(1759);
    l.newestMarkerX = c.I16(1760);
    l.newestMarkerY = c.I16(1762);
}

void ReadBacklogLayout(const ConfigBytes& c, BacklogLayout& l) {
    l.scrollX = c.I16(1792);
    l.scrollY = c.I16(1794);
    l.thumbTop = c.I16(1796);
    l.thumbBottom = c.I16(1798);
    l.thumbX = c.I16(1800);
    l.upButtonY = c.I16(1802);
    l.downButtonY = c.I16(1804);
    l.buttonX = c.I16(1806);
    l.textAreaWidth = c.I16(1808);
    l.textAreaHeight = c.I16(1810);
    l.textAreaX = c.I16(1812);
    l.textAreaY = c.I16(1814);
    // A zero line height would stack every backlog line, so 0 becomes 40.
    l.lineHeight = c.I16(1816) ? c.I16(1816) : 40;
    l.voiceButtonX = c.I16(1818);
    l.blankLines = c.U8(1820);
}

// A rectangle with any coordinate 0 or negative counts as absent.
bool AllPositive(const Rect16& r) {
    return r.x1 > 0 && r.y1 > 0 && r.x2 > 0 && r.y2 > 0;
}

void ReadControls(const ConfigBytes& c, InstallationSettings& s) {
    auto set = [&](int k, size_t off, bool exists) {
        s.controls[k].rect = c.Rect(off);
        s.controls[k].exists = exists;
    };
    auto plain = [&](int k, size_t off) { set(k, off, AllPositive(c.Rect(off))); };
    auto x1Set = [&](int k, size_t off) { set(k, off, c.I16(off) != 0); };
    // Controls 0 to 31 are consecutive rectangles from 760 and exist when all four coordinates are
    // positive.
    for (int k = 0; k <= 31; ++k) plain(k, 760 + 8 * k);
    // Voice controls sit 4 bytes into each 12-byte voice record, right after its prefix at 1024 +
    // 12n. They exist only if that prefix is not empty, so voicePrefixes must already be decoded.
    for (int k = 32; k <= 47; ++k) {
        size_t off = 1028 + 12 * (k - 32);
        set(k, off, AllPositive(c.Rect(off)) && !s.voicePrefixes[k - 32].empty());
    }
    // Four controls per option group. Group g starts at 1218 + 34g, just after its variable at
    // 1216 + 34g; e.g. control 53 is g 1, m 1, offset 1260. They exist only when the group
    // variable is nonzero.
    for (int k = 48; k <= 63; ++k) {
        int g = (k - 48) / 4, m = (k - 48) % 4;
        size_t off = 1218 + 34 * g + 8 * m;
        set(k, off, AllPositive(c.Rect(off)) && s.optionGroupVariables[g] != 0);
    }
    for (int k = 64; k <= 70; ++k) plain(k, 1408 + 8 * (k - 64));
    set(71, 1016, true);
    set(72, 736, true);
    for (int k = 73; k <= 81; ++k) plain(k, 1600 + 8 * (k - 73));
    for (int k = 82; k <= 88; ++k) plain(k, 1352 + 8 * (k - 82));
    // These controls exist when their first coordinate is nonzero; a negative first coordinate
    // still counts.
    x1Set(228, 1776);
    x1Set(229, 1784);
    x1Set(230, 744);
    // Controls 231 and 232 share one test, the first coordinate at 1888, so they exist together or
    // not at all.
    bool pair = c.I16(1888) != 0;
    set(231, 1888, pair);
    set(232, 1896, pair);
    for (int k = 233; k <= 236; ++k) x1Set(k, 1904 + 8 * (k - 233));
    x1Set(237, 1936);
    x1Set(238, 1944);
    x1Set(239, 1952);
    set(275, 1464, c.I16(1464) > 0);
}

void FillConfigDefaults(const ConfigBytes& c, InstallationSettings& s) {
    // A list of (global word, value) pairs, rebuilt from scratch on each decode. ApplyRegistry
    // later updates or appends entries in it.
    auto& d = s.configDefaults;
    d.clear();
    auto add = [&](size_t g, int value) { d.push_back({static_cast<int>(g), value}); };
    add(gword::kWindowOpacity, c.U8(1544));
    static constexpr size_t kBlock1[] = {gword::kRightClick, gword::kKeepVoiceAcrossClicks,
                                         gword::kMarkReadText, gword::kKeepSkipAfterChoice,
                                         gword::kBacklogList};
    for (int i = 0; i < 5; ++i) add(kBlock1[i], c.U8(1569 + i));
    static constexpr size_t kBlock2[] = {gword::kWindowRed, gword::kWindowGreen,
                                         gword::kWindowBlue};
    for (int i = 0; i < 3; ++i) add(kBlock2[i], c.U8(1576 + i));
    // A zero byte means unset, so auto speed becomes 127 and text speed 100. Skip setting 0 is
    // kept as is.
    add(gword::kAutoSpeed, c.U8(1579) ? c.U8(1579) : 127);
    add(gword::kTextSpeed, c.U8(1580) ? c.U8(1580) : 100);
    add(gword::kSkipSetting, c.U8(1581));
}

}  // namespace

std::filesystem::path ResolveWorkingFolder(const std::filesystem::path& startFolder) {
    // Found like every other name of the game: letters in any case.
    std::error_code ec;
    // The subfolder name goes through FromUtf8, falling back to the raw name if conversion fails.
    // The error_code overload makes a filesystem error count as "no such folder" instead of
    // throwing.
    auto sub = ResolveGamePath(startFolder, FromUtf8(kGameSubFolder).value_or(kGameSubFolder));
    if (sub && std::filesystem::is_directory(*sub, ec)) return *sub;
    return startFolder;
}

InstallationSettings DecodeInstallationSettings(std::span<const uint8_t> file) {
    InstallationSettings s;
    // Copies at most kConfigFileSize bytes; a longer file's extra bytes are ignored.
    std::copy_n(file.begin(), std::min(file.size(), kConfigFileSize), s.bytes.begin());
    ConfigBytes c(s.bytes);

    s.makerName = c.Str(0, 64);
    s.gameName = c.Str(64, 64);
    s.registryKeyName = c.Str(128, 32);
    s.registrySectionName = c.Str(160, 32);
    for (size_t n = 0; n < 4; ++n) s.defaultPlayerNames[n] = c.Str(192 + 16 * n, 16);
    for (size_t n = 0; n < 32; ++n) s.musicLoopStartMillis[n] = c.U16(384 + 2 * n);
    ApplyScreenSize(c, s);
    s.fontStyle = c.U8(516);
    s.preferMeiryo = c.U8(517) != 0;
    s.fontSizeByte = c.U8(518);
    s.indentation = c.U8(522) != 0;
    s.autoTextLayout = c.U8(523) != 0;
    s.pageWaitMode = c.U8(524);
    s.namePlate.centred = c.U8(525) != 0;
    s.nameBracketMode = c.U8(526);
    s.windowSizeMode = c.U8(527);
    s.windowNormal = c.Layout(528);
    s.spriteVerticalMode = c.U8(552);
    s.spriteVerticalPercent = c.U8(553);
    s.spriteVerticalPosition = c.U8(554);
    s.faceAlignX = c.U8(555);
    s.faceAlignY = c.U8(556);
    s.faceAnchorX = c.I8(557);
    s.faceAnchorY = c.I8(558);
    s.textRightOfFace = c.U8(559) != 0;
    s.windowFull = c.Layout(560);
    // Zero bytes mean the defaults: ruby size 10 and ruby offset 7.
    s.rubySize = c.U8(584) ? c.U8(584) : 10;
    s.rubyOffset = c.U8(585) ? c.U8(585) : 7;
    s.spriteVerticalAdjust = c.I16(586);
    s.clickIcon = {c.U8(588), c.U8(589), c.U8(590), c.I16(616), c.I16(618)};
    s.namePlate.noFrame = c.U8(591) != 0;
    for (size_t i = 0; i < 8; ++i) s.namePlate.words[i] = c.I16(592 + 2 * i);
    s.systemMenuOptions = c.U8(609);
    s.configScreenOptions = c.U8(610);
    s.heartFromResource = c.U8(612) != 0;
    s.groupedVolumes = c.U8(613) != 0;
    s.quickButtonsInRecollection = c.U8(614);
    // Only the exact value 1 turns automatic line breaks on.
    s.autoLineBreak = c.U8(615) == 1;
    s.quickButtonZoom = c.U8(622);
    s.quickButtonsRelativeToScreen = c.U8(623) != 0;
    for (size_t n = 0; n < kQuickButtons; ++n)
        s.quickButtons[n] = {c.I16(624 + 4 * n), c.I16(626 + 4 * n)};

    s.characterPositionMode = c.U8(704);
    for (size_t n = 0; n < kCharacterPositions; ++n) s.characterTable[n] = c.I16(706 + 2 * n);
    // Must follow ApplyScreenSize and the table read above, since the positions derive from
    // screenWidth and the mode.
    s.characterPositions = ComputeCharacterPositions(s);

    for (size_t n = 0; n < kVoicePrefixes; ++n) {
        // Only the first 4 bytes of each 12-byte voice record form the prefix, which is
        // upper-cased so comparisons ignore case.
        s.voicePrefixes[n] = SjisUpper(c.Str(1024 + 12 * n, 4));
        // A zero byte becomes 256, so stored values 1..255 and the default 256 are the possible
        // results.
        s.voiceBaseVolumes[n] = c.U8(1584 + n) ? c.U8(1584 + n) : 256;
    }
    for (size_t g = 0; g < kOptionGroups; ++g) s.optionGroupVariables[g] = c.U16(1216 + 34 * g);
    s.loopEffectsShareVolume = c.U8(1464) != 0;

    ReadSaveLoadLayout(c, s.saveLoad);
    s.confirmYesX = c.I16(1552);
    s.confirmYesY = c.I16(1554);
    s.confirmNoX = c.I16(1556);
    s.confirmNoY = c.I16(1558);
    s.choiceTextY = c.I16(1560);
    s.confirmTextX = c.I16(1564);
    s.defaultCfgScr = c.U8(1568);
    s.defaultSoundGlobal = c.U8(1574);
    for (size_t i = 0; i < 5; ++i) s.defaultVolumes[i] = c.U8(1545 + i);
    for (size_t i = 0; i < 6; ++i) s.configControlValues[i] = c.I16(1672 + 2 * i);
    ReadBacklogLayout(c, s.backlog);
    // Keeps the low 24 bits of each 32-bit colour and drops the top byte.
    for (size_t n = 0; n < 8; ++n) s.textColours[n] = c.U32(1824 + 4 * n) & 0xFFFFFF;
    s.disabledKeys = {c.U8(1856) != 0, c.U8(1857) != 0, c.U8(1858) != 0,
                      c.U8(1859) != 0, c.U8(1860) != 0, c.U8(1861) != 0};
    s.choiceCentreY = c.I16(1872);
    s.choiceX = c.I16(1874);
    s.choiceSpacing = c.U8(1876) ? c.U8(1876) : 20;
    for (size_t n = 0; n < 32; ++n) s.defaultFilterVolumes[n] = c.U8(2016 + n);

    // ReadControls depends on voicePrefixes and optionGroupVariables decoded above;
    // FillConfigDefaults must run before ApplyRegistry edits its list.
    ReadControls(c, s);
    FillConfigDefaults(c, s);

    // Registry defaults until ApplyRegistry reads the real values.
    ApplyRegistry(s, nullptr);
    return s;
}

void ApplyRegistry(InstallationSettings& s, RegistryReader* registry) {
    auto readInt = [&](const std::string& key, const std::string& section, const char* name,
                       int fallback) {
        // With no reader, every lookup returns its fallback, which is how decoding fills the
        // registry fields before the real read.
        if (!registry) return fallback;
        return registry->ReadInt(key, section, name, fallback);
    };
    auto readString = [&](const std::string& key, const std::string& section, const char* name,
                          const std::string& fallback) {
        if (!registry) return fallback;
        return registry->ReadString(key, section, name, fallback);
    };

    const std::string ek = kEngineRegistryKey, es = kEngineRegistrySection;
    auto& e = s.engineRegistry;
    e.logInit = readInt(ek, es, "VT_LOG_INIT", 0);
    e.logErr = readInt(ek, es, "VT_LOG_ERR", 0);
    e.logSeq = readInt(ek, es, "VT_LOG_SEQ", 0);
    e.dbgOutput = readInt(ek, es, "dbg_output", 0);

    // An empty key name in the file falls back to the maker name, and an empty section name to the
    // game name.
    s.gameRegistryKey =
        "Software\\" + (s.registryKeyName.empty() ? s.makerName : s.registryKeyName);
    s.gameRegistrySection = s.registrySectionName.empty() ? s.gameName : s.registrySectionName;
    const std::string& gk = s.gameRegistryKey;
    const std::string& gs = s.gameRegistrySection;
    auto& g = s.gameRegistry;
    g.initLog = readInt(gk, gs, "INIT_LOG", 0);
    g.cdDir = readString(gk, gs, "CDDir", "");
    g.cfgScr = readInt(gk, gs, "CFG_SCR", s.defaultCfgScr);
    g.soundGlobal = readInt(gk, gs, "SOUND_GLOBAL", s.defaultSoundGlobal);
    g.fsX = readInt(gk, gs, "FS_X", 0);
    g.fsY = readInt(gk, gs, "FS_Y", 0);
    g.fontPrimitive = readInt(gk, gs, "FONT_PRIMITIVE", 0);
    g.fontName = readString(gk, gs, "FONT_NAME", "");
    g.fontBold = readInt(gk, gs, "FONT_BOLD", 0);
    g.fontAdj = readInt(gk, gs, "FONT_ADJ", 0);
    g.fontYAdj = readInt(gk, gs, "FONT_Y_ADJ", 0);
    g.namesChanged = false;
    for (size_t n = 0; n < 4; ++n) {
        std::string name = "NAME" + std::to_string(n + 1);
        g.playerNames[n] = readString(gk, gs, name.c_str(), s.defaultPlayerNames[n]);
        // namesChanged is set if any registry name differs from the name in the file.
        if (g.playerNames[n] != s.defaultPlayerNames[n]) g.namesChanged = true;
    }
    g.movieType = readInt(gk, gs, "MOVIE_TYPE", 0);
    g.animSafe = readInt(gk, gs, "ANIM_SAFE", 3);
    g.animType = readInt(gk, gs, "ANIM_TYPE", 1);

    // Recomputed on every call, e.g. size byte 24 with FONT_ADJ -2 gives 22.
    s.messageFontSize = s.fontSizeByte + g.fontAdj;

    // The configuration defaults that come from the registry.
    auto setDefault = [&](int index, int value) {
        // Updates an existing entry, or appends one if none exists. Because decoding already ran
        // this once, the real registry pass replaces entries 57 and 52 instead of adding
        // duplicates.
        for (auto& [i, v] : s.configDefaults) {
            if (i == index) {
                v = value;
                return;
            }
        }
        s.configDefaults.push_back({index, value});
    };
    setDefault(57, g.soundGlobal);
    setDefault(52, g.movieType);
}

std::optional<InstallationSettings> ReadInstallationSettings(
    const std::filesystem::path& startFolder, RegistryReader* registry) {
    auto folder = ResolveWorkingFolder(startFolder);
    auto path = ResolveGamePath(folder, kConfigFileName);
    // Gives nullopt when the file cannot be found or read; a file of any length decodes.
    if (!path) return std::nullopt;
    auto file = ReadWholeFile(*path);
    if (!file) return std::nullopt;
    InstallationSettings s = DecodeInstallationSettings(*file);
    s.gameFolder = folder;
    ApplyRegistry(s, registry);
    return s;
}

std::array<int, kCharacterPositions> ComputeCharacterPositions(const InstallationSettings& s) {
    std::array<int, kCharacterPositions> pos{};
    // Mode 0 centres fixed offsets on half the screen width, using one table for a width of
    // exactly 800 and another for all other widths. Example: width 640 gives centre 320, and index
    // 1 gives 320 - 200 = 120.
    if (s.characterPositionMode == 0) {
        const int c = s.screenWidth / 2;
        static constexpr int k800[15] = {0,   -150, 150,  -250, 0, 250, -250, -100,
                                         100, 250,  -300, -150, 0, 150, 300};
        static constexpr int kOther[15] = {0,   -200, 200,  -320, 0, 320, -450, -150,
                                           150, 450,  -500, -250, 0, 250, 500};
        const int* offsets = s.screenWidth == 800 ? k800 : kOther;
        for (int i = 0; i < kCharacterPositions; ++i) pos[i] = c + offsets[i];
    } else if (s.characterPositionMode == 1) {
        // Mode 1 reads the table as percentages of the width, with integer division truncating
        // toward zero; e.g. 25 on 1280 gives 320.
        for (int i = 0; i < kCharacterPositions; ++i)
            pos[i] = s.characterTable[i] * s.screenWidth / 100;
    } else {
        // Any other mode uses the table values as pixel positions unchanged.
        pos = s.characterTable;
    }
    return pos;
}

void ResetCharacterPositions(const InstallationSettings& s, std::span<int32_t> bankS) {
    auto put = [&](size_t index, int32_t value) {
        // Indices beyond the bank are skipped instead of written, so a short bank gets only the
        // slots it can hold.
        if (index < bankS.size()) bankS[index] = value;
    };
    const auto positions = ComputeCharacterPositions(s);
    for (int i = 0; i < kCharacterPositions; ++i) {
        put(sword::kSpriteLayoutX + i, positions[i]);
        put(sword::kSpriteLayoutY + i, 0);
    }
    // Every sprite slot gets the same fixed opacity values and zero offsets, independent of the
    // settings.
    for (size_t i = 0; i < sword::kSpriteSlotCount; ++i) {
        put(sword::kSpriteDefaultOpacity + i, 255);
        put(sword::kSpriteOpacity + i, 65280);
        put(sword::kSpriteOffsetX + i, 0);
        put(sword::kSpriteOffsetY + i, 0);
    }
}

}  // namespace velt
