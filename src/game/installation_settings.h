// Installation settings: the fixed-layout file "_CONFIG.VLT" that a game ships in its folder, and
// the per-user values that take the place of the two registry keys (the engine's own key and the
// game's key). They are read once at start and do not change while the game runs.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace velt {

constexpr size_t kConfigFileSize = 4096;  // bytes of "_CONFIG.VLT" that are read
constexpr const char* kConfigFileName = "_CONFIG.VLT";
// The game's own sub-folder: when it exists inside the folder the engine was started in, it
// becomes the working folder.
constexpr const char* kGameSubFolder = "オルヴァネSE7";

constexpr int kControlCount = 276;  // control rectangles 0..275
constexpr int kCharacterPositions = 15;
constexpr int kVoicePrefixes = 16;
constexpr int kOptionGroups = 4;
constexpr int kQuickButtons = 16;
constexpr int kMaxSaveSlots = 200;  // columns x rows x pages must stay within this

struct Rect16 {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const Rect16&) const = default;
};

struct Control {
    Rect16 rect;
    bool exists = false;
};

// The twelve words of one message-window layout (normal or full-screen size).
struct MessageWindowLayout {
    int charWidth = 0, lineHeight = 0, columns = 0, rows = 0;
    int windowWidth = 0, windowHeight = 0, windowX = 0, windowY = 0;
    int textAreaWidth = 0, textAreaHeight = 0, textX = 0, textY = 0;
};

struct NamePlateLayout {
    bool centred = false;        // byte 525
    bool noFrame = false;        // byte 591
    std::array<int, 8> words{};  // 592..606: two unnamed words, plate offset x/y, buffer w/h,
                                 // text offset x/y
};

struct ClickIconSettings {
    int pingPong = 0, frameCount = 0, frameDelay = 0, x = 0, y = 0;
};

struct SaveLoadLayout {
    int panelWidth = 0, panelHeight = 0;
    int slotX = 0, slotY = 0, slotStepX = 0, slotStepY = 0;
    int panelTextX = 0, panelTextY = 0;
    int tabWidth = 0, tabHeight = 0, tabX = 0, tabY = 0, tabStepX = 0, tabStepY = 0;
    bool thumbnailsInEveryPanel = false;
    int thumbnailWidth = 0, thumbnailHeight = 0, thumbnailX = 0, thumbnailY = 0;
    Rect16 closeButton, deleteButton;         // buttons 22 and 21
    int columns = 2, rows = 5, pages = 10;    // 0 in the file means these values
    int autoSavePage = 0, quickSavePage = 0;  // 1-based, 0 = none
    bool numberDownColumns = false;
    int titleLineBytes = 0, titleLinePitch = 0;
    // Buttons 25 copy, 26 move, 23 previous page, 24 next page, 27 to save, 28 to load; a
    // button exists when its x1 > 0.
    std::array<Rect16, 6> extraButtons{};
    int titleX = 0, titleY = 0, dateX = 0, dateY = 0, timeX = 0, timeY = 0;
    int titleTextSize = 0, dateTextSize = 0;
    int newestMarkerX = 0, newestMarkerY = 0;
};

struct BacklogLayout {
    int scrollX = 0, scrollY = 0, thumbTop = 0, thumbBottom = 0, thumbX = 0;
    int upButtonY = 0, downButtonY = 0, buttonX = 0;
    int textAreaWidth = 0, textAreaHeight = 0, textAreaX = 0, textAreaY = 0;
    int lineHeight = 40;  // 0 in the file means 40
    int voiceButtonX = 0;
    int blankLines = 0;
};

// The keys that the installation may switch off.
struct DisabledKeys {
    bool w = false, saveLoad = false, autoMode = false, replayVoice = false, upDown = false,
         pageKeys = false;
};

// Values of the engine's own key (section "VELT").
struct EngineRegistryValues {
    int logInit = 0, logErr = 0, logSeq = 0, dbgOutput = 0;
};

// Values of the game's key.
struct GameRegistryValues {
    int initLog = 0;
    std::string cdDir;
    int cfgScr = 0;
    int soundGlobal = 0;
    int fsX = 0, fsY = 0;
    int fontPrimitive = 0;
    std::string fontName;
    int fontBold = 0, fontAdj = 0, fontYAdj = 0;
    std::array<std::string, 4> playerNames;
    bool namesChanged = false;  // any player name differs from the installation's default
    int movieType = 0, animSafe = 3, animType = 1;
};

// Where the per-user values come from. The engine passes its settings store; tests pass a map.
// A missing key, section or value gives the default.
class RegistryReader {
  public:
    virtual ~RegistryReader() = default;
    virtual int ReadInt(const std::string& key, const std::string& section, const std::string& name,
                        int defaultValue) = 0;
    virtual std::string ReadString(const std::string& key, const std::string& section,
                                   const std::string& name, const std::string& defaultValue) = 0;
    // Values the engine writes back (names, the newest save); a reader without storage drops them.
    virtual void WriteInt(const std::string& /*key*/, const std::string& /*section*/,
                          const std::string& /*name*/, int /*value*/) {}
    virtual void WriteString(const std::string& /*key*/, const std::string& /*section*/,
                             const std::string& /*name*/, const std::string& /*value*/) {}
};

constexpr const char* kEngineRegistryKey = "Software\\Tallowmere";
constexpr const char* kEngineRegistrySection = "VELT";

struct InstallationSettings {
    std::filesystem::path gameFolder;  // the working folder every relative path starts from
    std::array<uint8_t, kConfigFileSize> bytes{};  // the file as read, zero-padded

    // Text fields are Shift_JIS bytes.
    std::string makerName, gameName, registryKeyName, registrySectionName;
    std::array<std::string, 4> defaultPlayerNames;
    std::array<int, 32> musicLoopStartMillis{};  // tracks 1..32 played from loose files

    int screenWidth = 640, screenHeight = 480;
    int fontStyle = 0;  // 0 mincho, 1 gothic
    bool preferMeiryo = false;
    int fontSizeByte = 0;
    int screenPreset = 0;
    bool indentation = false;
    bool autoTextLayout = false;
    int pageWaitMode = 0;     // byte 524: page-wise automatic-mode timing
    int nameBracketMode = 0;  // byte 526: the compiler option
    int windowSizeMode = 0;   // 0 free resizing, 1 fixed, 2 enlarging only
    MessageWindowLayout windowNormal, windowFull;
    NamePlateLayout namePlate;
    int spriteVerticalMode = 0, spriteVerticalPercent = 0, spriteVerticalPosition = 0;
    int faceAlignX = 0, faceAlignY = 0, faceAnchorX = 0, faceAnchorY = 0;
    bool textRightOfFace = false;
    int rubySize = 10, rubyOffset = 7;
    int spriteVerticalAdjust = 0;
    ClickIconSettings clickIcon;
    int systemMenuOptions = 0, configScreenOptions = 0;
    bool heartFromResource = false, groupedVolumes = false;
    int quickButtonsInRecollection = 0, quickButtonZoom = 0;
    bool quickButtonsRelativeToScreen = false;
    bool autoLineBreak = false;
    std::array<std::pair<int, int>, kQuickButtons> quickButtons{};

    int characterPositionMode = 0;
    std::array<int, kCharacterPositions> characterTable{};      // as stored (mode 1: percent)
    std::array<int, kCharacterPositions> characterPositions{};  // pixels, for the current width

    std::array<std::string, kVoicePrefixes> voicePrefixes;  // upper-cased, up to 4 bytes
    std::array<int, kVoicePrefixes> voiceBaseVolumes{};     // 0 in the file means 256
    std::array<int, kOptionGroups> optionGroupVariables{};  // value references, 0 = no group
    bool loopEffectsShareVolume = false;

    SaveLoadLayout saveLoad;
    int confirmYesX = 0, confirmYesY = 0, confirmNoX = 0, confirmNoY = 0, confirmTextX = 0;
    int choiceTextY = 0, choiceCentreY = 0, choiceX = 0, choiceSpacing = 20;
    BacklogLayout backlog;
    std::array<uint32_t, 8> textColours{};  // 0xRRGGBB as stored
    DisabledKeys disabledKeys;
    std::array<int, 5> defaultVolumes{};         // G90..G94
    std::array<int, 32> defaultFilterVolumes{};  // G10..G41
    std::array<int, 6> configControlValues{};    // words at 1672..1682

    std::array<Control, kControlCount> controls{};

    int defaultCfgScr = 0, defaultSoundGlobal = 0;
    // Defaults of configuration values (bank G) as (index, value), applied before the global
    // data file may replace them.
    std::vector<std::pair<int, int>> configDefaults;

    EngineRegistryValues engineRegistry;
    GameRegistryValues gameRegistry;
    std::string gameRegistryKey;      // "Software\" + key name (or maker name)
    std::string gameRegistrySection;  // section name (or game name)
    int messageFontSize = 0;          // byte 518 + FONT_ADJ
};

// The folder that holds the game: `startFolder`, or its sub-folder kGameSubFolder when present.
std::filesystem::path ResolveWorkingFolder(const std::filesystem::path& startFolder);

// Decodes the settings file (at most kConfigFileSize bytes are used; a shorter file reads as if
// padded with zeros). Values out of range for their use are replaced by defaults with a warning.
// Registry values keep their defaults.
InstallationSettings DecodeInstallationSettings(std::span<const uint8_t> file);

// Reads the per-user values of both keys into `settings` and derives what depends on them.
void ApplyRegistry(InstallationSettings& settings, RegistryReader* registry);

// The whole start-up read: resolves the working folder, reads and decodes "_CONFIG.VLT" there and
// applies the registry (null: every value at its default). nullopt when the file cannot be read.
std::optional<InstallationSettings> ReadInstallationSettings(
    const std::filesystem::path& startFolder, RegistryReader* registry = nullptr);

// The fifteen character x positions for the settings' mode, table and screen width.
std::array<int, kCharacterPositions> ComputeCharacterPositions(
    const InstallationSettings& settings);

// Writes the character positions and resets the five sprite slots in the engine's state words
// (bank S): S70..S84 x, S55..S69 y = 0, S170..S174 = 255, S95..S99 = 65280, S100..S109 = 0.
void ResetCharacterPositions(const InstallationSettings& settings, std::span<int32_t> bankS);

}  // namespace velt
