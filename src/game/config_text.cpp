/*
 * Converts the binary configuration file to an editable text of "name = value" lines and back.
 * MakeFields lays out every named field by byte offset, kind and length; ConfigFields keeps that
 * list once and FindField indexes it by name. DumpConfigText formats each field in offset order.
 * It then builds that text back with BuildConfigFromText and appends raw hex lines for every byte
 * the fields did not reproduce, so building the dump gives the file's bytes back.
 * BuildConfigFromText starts from a zeroed buffer of kConfigFileSize bytes and applies lines in
 * order, so a later line overwrites earlier ones.
 */
#include "game/config_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "base/bytes.h"
#include "base/encoding.h"
#include "game/installation_settings.h"

namespace velt {
namespace {

using K = ConfigFieldKind;

// Byte size of one value of each kind. Text fields return 0 because their size differs per field
// and must be passed to Add explicitly.
size_t KindLength(K kind) {
    switch (kind) {
        case K::kU8:
        case K::kI8:
            return 1;
        case K::kU16:
        case K::kI16:
            return 2;
        case K::kColour:
            return 4;
        case K::kRect:
            return 8;
        case K::kString:
            return 0;
    }
    return 0;
}

// Collects field descriptions in any order and hands them out sorted by offset. A field added
// without a length gets its kind's size.
class FieldTable {
  public:
    void Add(std::string name, size_t offset, K kind, size_t length = 0) {
        fields_.push_back({std::move(name), offset, kind, length ? length : KindLength(kind)});
    }
    // Consecutive fields of one kind named prefix + suffix.
    void AddRun(const std::string& prefix, size_t offset, K kind,
                std::initializer_list<const char*> suffixes) {
        // Offsets advance by the kind's size. The twelve kI16 layout names at 528 take 528, 530,
        // …, 550, so the next field starts at 552.
        for (const char* s : suffixes) {
            Add(prefix + s, offset, kind);
            offset += KindLength(kind);
        }
    }
    void AddControl(int k, size_t offset) { Add("control." + std::to_string(k), offset, K::kRect); }
    std::vector<ConfigField> Take() {
        // The sort is stable, so fields sharing an offset keep the order they were added in.
        // sound.loop_effects_share_volume therefore comes before control.275 at 1464, and when the
        // text is built the rectangle, applied later, decides that first byte.
        std::stable_sort(
            fields_.begin(), fields_.end(),
            [](const ConfigField& a, const ConfigField& b) { return a.offset < b.offset; });
        return std::move(fields_);
    }

  private:
    std::vector<ConfigField> fields_;
};

// The order of the calls here does not matter because Take sorts by offset. The numbers are the
// absolute file positions each field is read from and written to.
std::vector<ConfigField> MakeFields() {
    FieldTable t;
    // Builds indexed names: n("quick_button.", 3, ".x") gives "quick_button.3.x".
    auto n = [](const char* prefix, size_t i, const char* suffix = "") {
        return std::string(prefix) + std::to_string(i) + suffix;
    };
    t.Add("game.maker", 0, K::kString, 64);
    t.Add("game.title", 64, K::kString, 64);
    t.Add("registry.key", 128, K::kString, 32);
    t.Add("registry.section", 160, K::kString, 32);
    // Four 16-byte name slots at 192, 208, 224 and 240, numbered from 1.
    for (size_t i = 0; i < 4; ++i) t.Add(n("player_name.", i + 1), 192 + 16 * i, K::kString, 16);
    for (size_t i = 0; i < 32; ++i) t.Add(n("music.loop_start.", i + 1), 384 + 2 * i, K::kU16);
    t.Add("screen.width", 512, K::kI16);
    t.Add("screen.height", 514, K::kI16);
    t.Add("font.style", 516, K::kU8);
    t.Add("font.prefer_meiryo", 517, K::kU8);
    t.Add("font.size", 518, K::kU8);
    t.Add("screen.preset", 520, K::kU8);
    t.Add("text.indent", 522, K::kU8);
    t.Add("text.auto_layout", 523, K::kU8);
    t.Add("text.page_wait_mode", 524, K::kU8);
    t.Add("name_plate.centred", 525, K::kU8);
    t.Add("compiler.name_bracket_mode", 526, K::kU8);
    t.Add("window.size_mode", 527, K::kU8);
    static const std::initializer_list<const char*> kLayout = {
        "char_width",      "line_height",      "columns",  "rows",
        "window_width",    "window_height",    "window_x", "window_y",
        "text_area_width", "text_area_height", "text_x",   "text_y"};
    t.AddRun("message_window.", 528, K::kI16, kLayout);
    t.Add("sprite.vertical_mode", 552, K::kU8);
    t.Add("sprite.vertical_percent", 553, K::kU8);
    t.Add("sprite.vertical_position", 554, K::kU8);
    t.Add("face.align_x", 555, K::kU8);
    t.Add("face.align_y", 556, K::kU8);
    t.Add("face.anchor_x", 557, K::kI8);
    t.Add("face.anchor_y", 558, K::kI8);
    t.Add("face.text_right_of_face", 559, K::kU8);
    t.AddRun("message_window_full.", 560, K::kI16, kLayout);
    t.Add("ruby.size", 584, K::kU8);
    t.Add("ruby.offset", 585, K::kU8);
    t.Add("sprite.vertical_adjust", 586, K::kI16);
    t.AddRun("click_icon.", 588, K::kU8, {"ping_pong", "frame_count", "frame_delay"});
    t.Add("name_plate.no_frame", 591, K::kU8);
    t.AddRun("name_plate.", 592, K::kI16,
             {"word_592", "word_594", "offset_x", "offset_y", "buffer_width", "buffer_height",
              "text_x", "text_y"});
    t.Add("system_menu.options", 609, K::kU8);
    t.Add("config_screen.options", 610, K::kU8);
    t.Add("text.heart_from_resource", 612, K::kU8);
    t.Add("sound.grouped_volumes", 613, K::kU8);
    t.Add("quick_buttons.in_recollection", 614, K::kU8);
    t.Add("text.auto_line_break", 615, K::kU8);
    t.Add("click_icon.x", 616, K::kI16);
    t.Add("click_icon.y", 618, K::kI16);
    t.Add("quick_buttons.hover_zoom", 622, K::kU8);
    t.Add("quick_buttons.relative_to_screen", 623, K::kU8);
    for (size_t i = 0; i < kQuickButtons; ++i) {
        t.Add(n("quick_button.", i + 1, ".x"), 624 + 4 * i, K::kI16);
        t.Add(n("quick_button.", i + 1, ".y"), 626 + 4 * i, K::kI16);
    }
    t.Add("characters.position_mode", 704, K::kU8);
    for (size_t i = 0; i < kCharacterPositions; ++i)
        t.Add(n("characters.position.", i + 1), 706 + 2 * i, K::kI16);
    // Voice groups and option groups are numbered from 0, unlike the 1-based lists above. Each
    // voice prefix is 4 bytes at a 12-byte stride, and control k from 32 to 47 fills the 8 bytes
    // right after prefix k−32 (1028 + 12 × (k−32)).
    for (size_t g = 0; g < kVoicePrefixes; ++g) {
        t.Add(n("voice.", g, ".prefix"), 1024 + 12 * g, K::kString, 4);
        t.Add(n("voice.", g, ".base_volume"), 1584 + g, K::kU8);
    }
    // Each option group spans 34 bytes. Its variable word sits at 1216 + 34 × g and is followed by
    // four rectangles of controls 48-63.
    for (size_t g = 0; g < kOptionGroups; ++g)
        t.Add(n("option_group.", g, ".variable"), 1216 + 34 * g, K::kU16);
    t.Add("sound.loop_effects_share_volume", 1464, K::kU8);
    t.AddRun("save_load.", 1472, K::kI16,
             {"panel_width", "panel_height", "slot_x", "slot_y", "slot_step_x", "slot_step_y",
              "panel_text_x", "panel_text_y", "tab_width", "tab_height", "tab_x", "tab_y",
              "tab_step_x", "tab_step_y"});
    t.Add("save_load.thumbnails_in_every_panel", 1500, K::kU8);
    t.AddRun("save_load.", 1504, K::kI16,
             {"thumbnail_width", "thumbnail_height", "thumbnail_x", "thumbnail_y"});
    t.Add("save_load.close_button", 1512, K::kRect);
    t.Add("save_load.delete_button", 1520, K::kRect);
    t.AddRun("save_load.", 1528, K::kU8,
             {"columns", "rows", "pages", "auto_save_page", "quick_save_page",
              "number_down_columns", "title_line_bytes", "title_line_pitch"});
    t.Add("defaults.window_opacity", 1544, K::kU8);
    for (size_t i = 0; i < 5; ++i) t.Add(n("defaults.volume.", i), 1545 + i, K::kU8);
    t.AddRun("confirm.", 1552, K::kI16, {"yes_x", "yes_y", "no_x", "no_y"});
    t.Add("choice.text_y", 1560, K::kI16);
    t.Add("confirm.text_x", 1564, K::kI16);
    t.Add("defaults.screen_mode", 1568, K::kU8);
    t.AddRun("defaults.", 1569, K::kU8,
             {"right_click", "g63", "read_text_colour", "keep_skip_after_choice", "backlog_list",
              "sound_global"});
    t.AddRun("defaults.", 1576, K::kU8,
             {"window_tint_red", "window_tint_green", "window_tint_blue", "auto_speed",
              "message_speed", "skip_mode"});
    t.AddRun("config_screen.slider_", 1672, K::kI16,
             {"minus_x", "minus_y", "plus_x", "plus_y", "button_width", "button_height"});
    t.AddRun("save_load.button.", 1696, K::kRect,
             {"copy", "move", "previous_page", "next_page", "to_save", "to_load"});
    t.AddRun("save_load.", 1744, K::kI16,
             {"title_x", "title_y", "date_x", "date_y", "time_x", "time_y"});
    t.Add("save_load.title_text_size", 1758, K::kU8);
    t.Add("save_load.date_text_size", 1759, K::kU8);
    t.Add("save_load.newest_marker_x", 1760, K::kI16);
    t.Add("save_load.newest_marker_y", 1762, K::kI16);
    t.AddRun("backlog.", 1792, K::kI16,
             {"scroll_x", "scroll_y", "thumb_top", "thumb_bottom", "thumb_x", "up_button_y",
              "down_button_y", "button_x", "text_area_width", "text_area_height", "text_area_x",
              "text_area_y", "line_height", "voice_button_x"});
    t.Add("backlog.blank_lines", 1820, K::kU8);
    for (size_t i = 0; i < 8; ++i) t.Add(n("text.colour.", i), 1824 + 4 * i, K::kColour);
    t.AddRun("keys.disable_", 1856, K::kU8,
             {"w", "save_load", "auto", "replay_voice", "up_down", "page"});
    t.Add("choice.centre_y", 1872, K::kI16);
    t.Add("choice.x", 1874, K::kI16);
    t.Add("choice.spacing", 1876, K::kU8);
    for (size_t i = 0; i < 32; ++i) t.Add(n("defaults.filter_volume.", i), 2016 + i, K::kU8);

    // Control rectangles.
    for (int k = 0; k <= 31; ++k) t.AddControl(k, 760 + 8 * k);
    for (int k = 32; k <= 47; ++k) t.AddControl(k, 1028 + 12 * (k - 32));
    // Four controls per option group, after its 2-byte variable. Control 53 is group 1, slot 1, so
    // its offset is 1218 + 34 + 8 = 1260.
    for (int k = 48; k <= 63; ++k) t.AddControl(k, 1218 + 34 * ((k - 48) / 4) + 8 * ((k - 48) % 4));
    for (int k = 64; k <= 70; ++k) t.AddControl(k, 1408 + 8 * (k - 64));
    t.AddControl(71, 1016);
    t.AddControl(72, 736);
    for (int k = 73; k <= 81; ++k) t.AddControl(k, 1600 + 8 * (k - 73));
    for (int k = 82; k <= 88; ++k) t.AddControl(k, 1352 + 8 * (k - 82));
    t.AddControl(228, 1776);
    t.AddControl(229, 1784);
    t.AddControl(230, 744);
    t.AddControl(231, 1888);
    t.AddControl(232, 1896);
    for (int k = 233; k <= 236; ++k) t.AddControl(k, 1904 + 8 * (k - 233));
    t.AddControl(237, 1936);
    t.AddControl(238, 1944);
    t.AddControl(239, 1952);
    t.AddControl(275, 1464);  // shares its first byte with the looping-effect volume switch
    return t.Take();
}

// ---- writing values ----

std::string QuoteString(std::string_view sjis) {
    // Readable UTF-8 when the bytes survive the round trip through it; escapes otherwise.
    auto utf8 = ToUtf8(sjis);
    // The UTF-8 form is used only when converting it back yields exactly the original bytes.
    // Otherwise the Shift_JIS bytes are written as they are, with every byte of 0x80 and above as
    // \xNN, which ParseQuoted copies back without conversion.
    bool readable = utf8 && FromUtf8(*utf8) == std::string(sjis);
    std::string_view body = readable ? std::string_view(*utf8) : sjis;
    std::string out = "\"";
    for (unsigned char ch : body) {
        // Quote and backslash are escaped so ParseQuoted can tell the closing quote and escapes
        // apart. Control bytes and 0x7F are escaped in both forms.
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch < 0x20 || ch == 0x7F || (!readable && ch >= 0x80)) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", ch);
            out += buf;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out + "\"";
}

// The buffer must reach past the field's end. DumpConfigText ensures this by padding to
// kConfigFileSize.
std::string FormatField(const ConfigField& f, const std::vector<uint8_t>& b) {
    const uint8_t* p = b.data() + f.offset;
    switch (f.kind) {
        case K::kString: {
            size_t len = 0;
            while (len < f.length && p[len] != 0) ++len;
            return QuoteString(std::string_view(reinterpret_cast<const char*>(p), len));
        }
        case K::kU8:
            return std::to_string(p[0]);
        case K::kI8:
            // Signed kinds reinterpret the stored bits: byte 0xFF prints as -1, and word 0x8000
            // prints as -32768.
            return std::to_string(static_cast<int8_t>(p[0]));
        case K::kU16:
            return std::to_string(LoadU16(p));
        case K::kI16:
            return std::to_string(static_cast<int16_t>(LoadU16(p)));
        case K::kColour: {
            char buf[16];
            // Prints eight hex digits of the 32-bit value, for example 0x00FF8000, a form
            // ParseNumber reads back.
            std::snprintf(buf, sizeof buf, "0x%08X", LoadU32(p));
            return buf;
        }
        case K::kRect: {
            std::string out;
            for (int i = 0; i < 4; ++i) {
                if (i) out += ", ";
                // Four signed words, x1, y1, x2 and y2, joined by ", " in the order StoreField
                // expects.
                out += std::to_string(static_cast<int16_t>(LoadU16(p + 2 * i)));
            }
            return out;
        }
    }
    return {};
}

// ---- reading values ----

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // The end also drops '\r', so text with CRLF line ends parses the same as text with LF.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Accepts an optional minus, then decimal or 0x-prefixed hex. Any leftover character fails, so
// "12px" is refused. For example, "-0x10" strips both prefixes, reads "10" in base 16 and returns
// -16.
std::optional<long long> ParseNumber(std::string_view s) {
    s = Trim(s);
    bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    int base = 10;
    // The size test needs at least one digit after "0x". A bare "0x" stays base 10 and fails on
    // the 'x'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return negative ? -v : v;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A quoted string: UTF-8 text converted to Shift_JIS, with \\, \" and \xNN (a raw byte).
std::optional<std::string> ParseQuoted(std::string_view s, std::string* why) {
    s = Trim(s);
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') {
        *why = "a text value must be in double quotes";
        return std::nullopt;
    }
    s = s.substr(1, s.size() - 2);
    // Plain characters collect in run and are converted together, so a multi-byte UTF-8 character
    // is never split. run is flushed before each raw byte so that byte lands after the text before
    // it and skips conversion.
    std::string out, run;  // run: UTF-8 text waiting for conversion
    auto flush = [&]() {
        if (run.empty()) return true;
        auto sjis = FromUtf8(run);
        if (!sjis) return false;
        out += *sjis;
        run.clear();
        return true;
    };
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            run += s[i];
            continue;
        }
        // A backslash as the last character inside the quotes has nothing to escape.
        if (i + 1 >= s.size()) {
            *why = "a text value ends with a lone backslash";
            return std::nullopt;
        }
        char e = s[++i];
        if (e == '\\' || e == '"') {
            run += e;
        } else if (e == 'x' && i + 2 < s.size() + 0 && HexDigit(s[i + 1]) >= 0 &&
                   HexDigit(s[i + 2]) >= 0) {
            // If the text before a \x escape cannot be converted, the loop stops with run still
            // filled. The flush after the loop then fails again and reports the Shift_JIS error.
            if (!flush()) break;
            // \x8A yields the single byte 0x8A. A \x without two hex digits after it falls to the
            // unknown-escape error.
            out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
            i += 2;
        } else {
            *why = "unknown escape in a text value";
            return std::nullopt;
        }
    }
    if (!flush()) {
        *why = "the text has a character that Shift_JIS cannot hold";
        return std::nullopt;
    }
    return out;
}

// Parses value by the field's kind and writes it in place. why must not be null. Every check runs
// before the first write, so a failure sets *why and leaves the buffer as it was.
bool StoreField(const ConfigField& f, std::string_view value, std::vector<uint8_t>& b,
                std::string* why) {
    uint8_t* p = b.data() + f.offset;
    auto number = [&](long long lo, long long hi) -> std::optional<long long> {
        auto v = ParseNumber(value);
        if (!v) {
            *why = "expected a number";
            return std::nullopt;
        }
        if (*v < lo || *v > hi) {
            *why = "value " + std::to_string(*v) + " is outside " + std::to_string(lo) + ".." +
                   std::to_string(hi);
            return std::nullopt;
        }
        return v;
    };
    switch (f.kind) {
        case K::kString: {
            auto s = ParseQuoted(value, why);
            if (!s) return false;
            // A text may use every byte of its field and leave no closing zero. FormatField then
            // stops at the field's length.
            if (s->size() > f.length) {
                *why = "text of " + std::to_string(s->size()) + " bytes does not fit in " +
                       std::to_string(f.length);
                return false;
            }
            // The whole field is zeroed first, which clears bytes after the new text's end.
            // DumpConfigText restores any nonzero ones through raw lines.
            std::fill(p, p + f.length, 0);
            std::copy(s->begin(), s->end(), p);
            return true;
        }
        case K::kU8:
        case K::kI8: {
            // The range follows the kind, so a signed byte refuses 200 and an unsigned one refuses
            // -1 instead of wrapping.
            auto v = f.kind == K::kU8 ? number(0, 255) : number(-128, 127);
            if (!v) return false;
            p[0] = static_cast<uint8_t>(*v);
            return true;
        }
        case K::kU16:
        case K::kI16: {
            auto v = f.kind == K::kU16 ? number(0, 65535) : number(-32768, 32767);
            if (!v) return false;
            StoreU16(p, static_cast<uint16_t>(*v));
            return true;
        }
        case K::kColour: {
            auto v = number(0, 0xFFFFFFFFLL);
            if (!v) return false;
            StoreU32(p, static_cast<uint32_t>(*v));
            return true;
        }
        case K::kRect: {
            int16_t words[4];
            size_t count = 0;
            // The number lambda reads value, so value is pointed at each comma-separated part in
            // turn, and the rest is put back afterwards. "1, 2, 3, 4" yields four parts, and the
            // loop ends on the missing fourth comma.
            while (count < 4) {
                size_t comma = value.find(',');
                std::string_view part = value.substr(0, comma);
                value =
                    comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
                std::string_view keep = value;
                value = part;
                auto v = number(-32768, 32767);
                if (!v) return false;
                words[count++] = static_cast<int16_t>(*v);
                value = keep;
                if (comma == std::string_view::npos) break;
            }
            // Refuses fewer than four parts, and refuses non-blank text left after a fourth comma.
            if (count != 4 || !Trim(value).empty()) {
                *why = "a rectangle needs four numbers: x1, y1, x2, y2";
                return false;
            }
            for (int i = 0; i < 4; ++i) StoreU16(p + 2 * i, static_cast<uint16_t>(words[i]));
            return true;
        }
    }
    return false;
}

// Upper bound, 1 MiB, for file_size and for the end of raw bytes.
constexpr size_t kMaxFileSize = 1 << 20;

// Decodes hex pairs, skipping spaces, tabs and CRs, and copies them to offset, growing the buffer
// with zeros if they reach past its end. For example, offset 4100 with "AA BB CC" makes the buffer
// at least 4103 bytes.
bool StoreRaw(size_t offset, std::string_view hex, std::vector<uint8_t>& b, std::string* why) {
    std::vector<uint8_t> bytes;
    int high = -1;
    for (char c : hex) {
        if (c == ' ' || c == '\t' || c == '\r') continue;
        int d = HexDigit(c);
        if (d < 0) {
            *why = "raw bytes must be hexadecimal digits";
            return false;
        }
        if (high < 0) {
            high = d;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    if (high >= 0) {
        *why = "raw bytes need an even number of hexadecimal digits";
        return false;
    }
    // The first test keeps kMaxFileSize − offset from going below zero, so the second test cannot
    // overflow the way offset + size could.
    if (offset > kMaxFileSize || bytes.size() > kMaxFileSize - offset) {
        *why = "raw bytes lie beyond the largest file size";
        return false;
    }
    if (b.size() < offset + bytes.size()) b.resize(offset + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), b.begin() + offset);
    return true;
}

// The map is built on first use. Its string_view keys refer to the names in the static field list,
// which lives for the whole program.
const ConfigField* FindField(std::string_view name) {
    static const auto kByName = [] {
        std::unordered_map<std::string_view, const ConfigField*> map;
        for (const auto& f : ConfigFields()) map.emplace(f.name, &f);
        return map;
    }();
    auto it = kByName.find(name);
    return it == kByName.end() ? nullptr : it->second;
}

std::string HexRun(const std::vector<uint8_t>& b, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) {
        char buf[4];
        // buf holds a space, two digits and the terminator. Bytes after the first are separated by
        // a space, as in "0A FF 00".
        std::snprintf(buf, sizeof buf, "%s%02X", i > from ? " " : "", b[i]);
        out += buf;
    }
    return out;
}

}  // namespace

// Built once on the first call and shared afterwards, sorted by offset.
const std::vector<ConfigField>& ConfigFields() {
    static const std::vector<ConfigField> kFields = MakeFields();
    return kFields;
}

// Takes a file of any length. The copy is padded with zeros to kConfigFileSize so every field can
// be formatted even from a short file.
std::string DumpConfigText(std::span<const uint8_t> file) {
    std::vector<uint8_t> bytes(file.begin(), file.end());
    if (bytes.size() < kConfigFileSize) bytes.resize(kConfigFileSize, 0);

    std::string text = "# _CONFIG.VLT in readable form (velt-tool config build turns it back)\n";
    // file_size is written only when the length differs. Building then truncates or zero-pads to
    // that length.
    if (file.size() != kConfigFileSize) text += "file_size = " + std::to_string(file.size()) + "\n";
    for (const auto& f : ConfigFields()) text += f.name + " = " + FormatField(f, bytes) + "\n";

    // Whatever the named fields do not reproduce (unused offsets, bytes after a text's end, a
    // tail beyond 4096 bytes) follows as raw lines, so that building the text gives the file back.
    std::string ignored;
    // The text so far is built back into bytes to find what the fields miss. If that fails, base
    // is all zeros and every nonzero byte is emitted raw.
    auto rebuilt = BuildConfigFromText(text, &ignored);
    std::vector<uint8_t> base = rebuilt ? *rebuilt : std::vector<uint8_t>();
    // Resized to match bytes so the comparison stays in range. For a short file both are zeros
    // past its end, so no raw lines appear there.
    base.resize(bytes.size(), 0);
    bool header = false;
    for (size_t i = 0; i < bytes.size();) {
        if (bytes[i] == base[i]) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < bytes.size() && end - i < 16 && bytes[end] != base[end]) ++end;
        if (!header) {
            text += "# bytes no named field holds\n";
            header = true;
        }
        // Raw lines follow every field line, so on building they are applied last and override
        // what the fields wrote.
        text += "raw." + std::to_string(i) + " = " + HexRun(bytes, i, end) + "\n";
        i = end;
    }
    return text;
}

// Stops at the first bad line. error may be null, and the message gives the line number counted
// from 1, with blank and comment lines included.
std::optional<std::vector<uint8_t>> BuildConfigFromText(std::string_view text, std::string* error) {
    std::vector<uint8_t> bytes(kConfigFileSize, 0);
    std::optional<size_t> fileSize;
    int lineNo = 0;
    auto fail = [&](const std::string& why) -> std::optional<std::vector<uint8_t>> {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
        return std::nullopt;
    };
    while (!text.empty()) {
        ++lineNo;
        size_t nl = text.find('\n');
        std::string_view line = Trim(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (line.empty() || line.front() == '#') continue;
        // The split is at the first '=', so a value may contain '=' but a name may not.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected 'name = value'");
        std::string_view name = Trim(line.substr(0, eq));
        std::string_view value = Trim(line.substr(eq + 1));
        std::string why;
        if (name == "file_size") {
            auto v = ParseNumber(value);
            if (!v || *v < 0 || *v > static_cast<long long>(kMaxFileSize))
                return fail("file_size must be a number up to " + std::to_string(kMaxFileSize));
            fileSize = static_cast<size_t>(*v);
        } else if (name.starts_with("raw.")) {
            // The offset after "raw." is parsed like any number, so raw.0x600 is accepted as well.
            auto off = ParseNumber(name.substr(4));
            if (!off || *off < 0) return fail("raw needs a byte offset: raw.OFFSET");
            if (!StoreRaw(static_cast<size_t>(*off), value, bytes, &why)) return fail(why);
        } else if (const ConfigField* f = FindField(name)) {
            if (!StoreField(*f, value, bytes, &why)) return fail(std::string(name) + ": " + why);
        } else {
            return fail("unknown field '" + std::string(name) + "'");
        }
    }
    // file_size is applied only after all lines, so it truncates or zero-pads whatever the fields
    // and raw lines wrote, wherever it appears in the text.
    if (fileSize) bytes.resize(*fileSize, 0);
    return bytes;
}

}  // namespace velt
