// Message text: player-name substitution, the layout of message lines on the page (columns, rows,
// Japanese line-start rules, indentation, sizes, ruby), the bracketed tags, the glyph items that
// fade in over time, the timed events the reveal runs, and the hand-over of a finished page to the
// backlog.
//
// The message window owns this object: it calls AddMessageLine for each text record, RevealFrame
// once per frame while the window is drawn, CompleteReveal on a click during the reveal and
// ClearPage at every page end. Actions that belong to other subsystems (voices, effects,
// backgrounds, the name plate picture, the automatic-mode wait) go out through MessageTextHooks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/backlog.h"

namespace velt {

class MediaLayer;
class VariableStore;
class GlyphSystem;
struct GameState;
struct InstallationSettings;

constexpr int kMaxGlyphItems = 2000;  // per page; further items are dropped
constexpr int kMaxTextEvents = 20;    // per page; further events are dropped

// Line-start class of a double-byte code: 0 may start a line; 1 iteration mark and small kana;
// 2 closing punctuation; 3 middle dot, marks, long vowel and dashes.
int LineStartClass(uint16_t code);

// A page's text as the backlog keeps it: the voice markers "[cv name]" moved out to `voices`
// (comma-separated), each pair of line feeds made one, then every "\n" / "\N" and every other
// complete tag removed.
std::string PlainBacklogText(std::string_view sjis, std::string& voices);

// Every "＄０".."＄３" and "$0".."$3" replaced by player names 1..4 (character-aware, so a trail
// byte never starts a match).
std::string SubstitutePlayerNames(std::string_view sjis, const std::array<std::string, 4>& names);

// Automatic line breaking: inserts "\n" where a line of `columns` full-width cells would overflow,
// moving characters that may not start a line back with the one before them. Tags take no width.
std::string InsertLineBreaks(std::string_view sjis, int columns, bool indentation);

enum class GlyphItemKind : uint8_t { kGlyph, kHiragana, kEvent };

// One glyph or event of the page, in layout order.
struct GlyphItem {
    GlyphItemKind kind = GlyphItemKind::kGlyph;
    uint16_t code = 0;
    int x = 0, y = 0;             // relative to the text origin of the window
    int row = 0;                  // row + 1 for normal-size glyphs, 0 for large glyphs and ruby
    int column = 0;               // the layout column (half-width units) the item was placed at
    uint32_t colour = 0;          // 0xRRGGBB, applied as brightness when drawn
    int effect = 0;               // appear effect 0-6
    int counter = 0;              // delay counter h (glyphs) or event counter
    int step = 0;                 // fade step
    int size = 0;                 // 0 atlas size, else the rendered pixel size
    int width = 0, height = 0;    // glyph cell
    int buffer = -1, image = -1;  // owned by the item, except for hiragana (shared image)
    int event = 0;                // event number (1-based) for event items
};

enum class TextEventKind : uint8_t {
    kWaitSound,    // U
    kWaitVoice,    // U CV
    kWaitEffect,   // U SE
    kStopEffects,  // SEOFF
    kVoice,        // CV name
    kEffect,       // SE name
    kBackground,   // BG name, effect
    kFace,         // FACE name, effect
    kSprite,       // SPR name, slot, effect
    kMangaSymbol,  // MANP name, slot
    kSpeakerName,  // NAME name
    kPause,        // W n
    kPageBreak,    // P
    kClickWait,    // =
};

struct TextEvent {
    TextEventKind kind = TextEventKind::kWaitSound;
    int a = 0, b = 0;
    std::string name;
};

// The layout cursor and the reveal state of the page (plain values, so a save can copy them).
struct TextLayoutState {
    int column = 0;  // half-width units
    int row = 0;
    bool overflow = false;     // the row count reached the window's rows
    int tagSpeed = 0;          // S: 0 = the speed setting
    int tagEffect = 0;         // E: 0 = the default appear effect
    int tagSize = 0;           // F: 0 normal, 1-3 larger
    uint32_t colour = 0;       // C, or the line's starting colour
    int firstDrawn = 0;        // index of the first item still drawn (moved by a page break)
    int currentStep = 0;       // fade step of the reveal
    int delayTotal = 0;        // running total of glyph delays
    int clickWait = 0;         // in-text click wait: 0 none, 1 waiting, 2 released
    int voiceTimerMillis = 0;  // set by a CV tag that started a voice
    int pageCharCount = 0;     // bytes + 1 per line, summed for page-wise automatic timing
};

// The page: its lines as written (after name substitution), the voices recorded for the backlog
// (comma-separated) and the speaker.
struct MessagePage {
    std::vector<std::string> lines;
    std::string voices;
    std::string speaker;
    int namePlateState = 0;  // 0 hidden, 1 shown, 2 shown until the next message line
};

// The scene's part of a backlog entry, asked for when a page is handed over.
struct BacklogSceneFields {
    std::string background;
    std::string sprites;
};

// What the text needs from the rest of the engine. Every hook may be empty (nothing happens, a
// query answers "no").
struct MessageTextHooks {
    std::function<bool(const std::string&)> playVoice;  // true when the voice started
    std::function<void(const std::string&)> playEffect;
    std::function<void()> stopEffects;
    std::function<bool()> voicePlaying;
    std::function<bool()> effectPlaying;
    std::function<void(const std::string&, int effect)> setBackground;
    std::function<void(const std::string&, int effect)> setFace;
    std::function<void(const std::string&, int slot, int effect)> setSprite;
    std::function<void(const std::string&, int slot)> startMangaSymbol;
    std::function<bool()> mangaSymbolHoldsText;
    // The window is closed when a line arrives: open it at once.
    std::function<void()> openWindowNow;
    // The speaker text or the name plate state changed (the window redraws its plate).
    std::function<void()> namePlateChanged;
    // The start offset of the text (the face picture's width while it is shown).
    std::function<int()> textStartOffset;
    // A line was laid out: its byte count + 1 for the automatic-mode wait.
    std::function<void(int count)> lineLaidOut;
    std::function<BacklogSceneFields()> backlogScene;
    // The current text speed 0-255 (the window derives it from the configuration); empty = G58.
    std::function<int()> textSpeed;
    // The player names 1-4 as entered last; empty = the names of the installation settings.
    std::function<std::array<std::string, 4>()> playerNames;
};

class MessageText {
  public:
    MessageText(MediaLayer& media, VariableStore& vars, GameState& state, GlyphSystem& glyphs,
                const InstallationSettings& settings);
    ~MessageText();
    MessageText(const MessageText&) = delete;
    MessageText& operator=(const MessageText&) = delete;

    void SetHooks(MessageTextHooks hooks) { hooks_ = std::move(hooks); }
    MessageTextHooks& hooks() { return hooks_; }

    // The text with the player names put in.
    std::string SubstituteNames(std::string_view sjis) const;
    std::array<std::string, 4> PlayerNames() const;
    // Lays out one message line (only while no overlay screen is open). `colour` is 0xRRGGBB:
    // S30, or S31 for text read before.
    void AddMessageLine(std::string_view sjis, uint32_t colour);
    // Lays out lines with every glyph fully visible; events are passed over without their
    // actions except page breaks (configuration preview, loading a save, viewers).
    void LayoutLinesAtOnce(uint32_t colour, const std::vector<std::string>& lines);

    // Once per frame: advances the reveal, then draws the glyphs at the text origin (window
    // position + text origin) with the window's text opacity 0-255.
    void RevealFrame(int opacity, int originX, int originY);
    // The two halves of RevealFrame.
    void AdvanceReveal();
    void DrawGlyphs(int opacity, int originX, int originY);
    // Every glyph shown at once.
    void CompleteReveal();
    // The next waiting event runs on the next frame (also releases an in-text click wait).
    void FireNextEvent();
    bool revealComplete() const;
    bool clickWaitPending() const { return layout_.clickWait == 1; }

    // The name plate text; the empty name hides the plate.
    void SetSpeakerName(std::string_view sjis);
    const std::string& speakerName() const { return page_.speaker; }
    int namePlateState() const { return page_.namePlateState; }
    void SetNamePlateState(int state);
    // A voice the CV command played, for the page's backlog entry.
    void AddPageVoice(std::string_view name);

    // Deletes the glyphs, resets layout and reveal, hands the page to the backlog.
    void ClearPage();

    // The rewind view of the backlog: the page is put aside whole (glyphs, events, layout and
    // reveal, lines, voices and speaker) and later brought back as it was; meanwhile other lines
    // are shown in its place, fully visible, and never handed to the backlog.
    void PutPageAside();
    void ShowLinesInstead(uint32_t colour, const std::vector<std::string>& lines);
    void BringPageBack();
    bool pageAside() const { return aside_ != nullptr; }

    // State for saves, tests and the window.
    const std::vector<GlyphItem>& items() const { return items_; }
    const std::vector<TextEvent>& events() const { return events_; }
    const TextLayoutState& layout() const { return layout_; }
    const MessagePage& page() const { return page_; }
    // The pages read so far.
    Backlog& backlog() { return backlog_; }
    const Backlog& backlog() const { return backlog_; }
    // Releases every glyph image (before the media layer goes away).
    void ReleaseGlyphs();
    // After the media layer dropped every image: each glyph's image made again from its buffer,
    // hiragana from the remade shared images.
    void RemakeGlyphImages();

  private:
    struct LineContext;
    void LayoutLine(std::string_view text, uint32_t colour, bool instant);
    void NewLine();
    void ProcessTag(std::string_view tag, LineContext& line);
    void AddEvent(TextEvent event, int counter);
    void PlaceGlyph(uint16_t code, LineContext& line);
    void PlaceRuby(std::string_view tag, bool instantLayout);
    bool RunEvent(GlyphItem& item);
    int LayoutWord(size_t word) const;
    int SpeedSetting() const;
    int StartOffset() const;
    int BaseSize() const;
    void ResetTiming();

    MediaLayer& media_;
    VariableStore& vars_;
    GameState& state_;
    GlyphSystem& glyphs_;
    const InstallationSettings& settings_;
    MessageTextHooks hooks_;

    std::vector<GlyphItem> items_;
    std::vector<TextEvent> events_;
    TextLayoutState layout_;
    MessagePage page_;
    Backlog backlog_;
    struct AsidePage;
    std::unique_ptr<AsidePage> aside_;
};

}  // namespace velt
