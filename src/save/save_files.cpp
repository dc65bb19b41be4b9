/*
 * Reads and writes the save folder: a global file with the read and seen tables, banks E and G and
 * the upper range of bank B, sealed by a CRC, and numbered slot files made of a fixed-size header
 * block, a raw thumbnail and the other banks. Writer and reader of each layout walk the same
 * visitor templates, so field order cannot drift between them. Whole files go through
 * WriteFileAtomically; rotation, copy and move work through temporary names (".new", ".copy", swap
 * files), and CleanUpInterruptedWrites settles what an interrupted run left. Each rename, copy or
 * remove can be replaced by a caller-given step.
 */
#include "save/save_files.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <type_traits>

#include "base/bytes.h"
#include "base/crc32.h"
#include "base/file_io.h"
#include "base/interrupted_writes.h"
#include "script/state_words.h"

namespace velt {

namespace fs = std::filesystem;

namespace {

// Count of bank B entries from kBankBKeptFrom to its end; that range is stored in the global file,
// not in slots.
constexpr size_t kBankKeptBytes = kBankBSize - kBankBKeptFrom;
constexpr size_t kSCopyInLBlock = 500;  // S0-S499 repeated after bank L

// The CRC covers every byte before the checksum field, starting from 0, so the field itself lies
// outside it.
uint32_t GlobalChecksum(std::span<const uint8_t> file) {
    return Crc32Update(file.data(), kGlobalChecksumOffset, 0);
}

bool GlobalFileSound(std::span<const uint8_t> file) {
    // Sound means full length and a stored CRC equal to one computed anew; anything else counts as
    // damaged.
    if (file.size() < kGlobalFileSize) return false;
    ByteReader r(file);
    r.Seek(kGlobalChecksumOffset);
    return r.U32() == GlobalChecksum(file);
}

// Little-endian; the caller keeps at + 3 inside `out`.
void Put32(std::span<uint8_t> out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Copies `flags` into `out` at `at`, OR-ed with what is there when merging.
void StoreFlags(std::span<uint8_t> out, size_t at, std::span<const uint8_t> flags, bool merge) {
    for (size_t i = 0; i < flags.size(); ++i)
        out[at + i] = merge ? out[at + i] | flags[i] : flags[i];
}

// `src` must hold at least dest.size() bytes; bits already set in `dest` stay set.
void OrInto(std::span<uint8_t> dest, std::span<const uint8_t> src) {
    for (size_t i = 0; i < dest.size(); ++i) dest[i] |= src[i];
}

// The element size picks the stored width: 1-byte values unsigned, 2- and 4-byte values as signed
// 16 and 32 bits; ReadBank mirrors it.
template <typename T, size_t N>
void WriteBank(ByteWriter& w, const std::array<T, N>& bank) {
    for (T v : bank) {
        if constexpr (sizeof(T) == 1)
            w.U8(static_cast<uint8_t>(v));
        else if constexpr (sizeof(T) == 2)
            w.I16(static_cast<int16_t>(v));
        else
            w.I32(static_cast<int32_t>(v));
    }
}

template <typename T, size_t N>
void ReadBank(ByteReader& r, std::array<T, N>& bank) {
    for (T& v : bank) {
        if constexpr (sizeof(T) == 1)
            v = static_cast<T>(r.U8());
        else if constexpr (sizeof(T) == 2)
            v = static_cast<T>(r.I16());
        else
            v = static_cast<T>(r.I32());
    }
}

// The slot file's banks in stored order; `s_copy` handles the copy of S0-S499 that fills the
// second half of the L block.
template <typename Banks, typename Visit, typename SCopy>
void VisitSlotBanks(Banks& b, Visit&& visit, SCopy&& s_copy) {
    visit(b.v);
    visit(b.b);
    visit(b.f);
    visit(b.d);
    visit(b.r);
    visit(b.l);
    s_copy();
    visit(b.s);
}

void PutString(ByteWriter& w, std::string_view s) {
    // A NUL inside a string would end it early and shift every string after it.
    w.Bytes(s.substr(0, s.find('\0')));
    w.U8(0);
}

// Example: {"a", ""} gives "a\n" plus the extra line feed, "a\n\n", which SplitLines turns back
// into {"a", ""}; a lone empty line becomes "\n" and an empty list "".
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    // The reader drops an empty piece after the last line feed, so a page that ends in an empty
    // line gets one more line feed; without it that line, and the row it takes, is lost on load.
    if (!lines.empty() && lines.back().empty()) out += '\n';
    return out;
}

// Pieces end at each line feed; only a non-empty remainder after the last one becomes a line, and
// empty text gives no lines.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1)
        lines.emplace_back(text.substr(start, nl - start));
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

// Every name is followed by '.', so {"rain", "", ...} gives "rain" and eight dots, which
// SplitLoopSounds reads back as the same eight names.
std::string JoinLoopSounds(const std::array<std::string, 8>& sounds) {
    std::string out;
    for (const std::string& s : sounds) out += s + '.';
    return out;
}

// The list is split at "." and piece i names the sound of channel i, so a list without any "."
// names the sound of channel 0.
std::array<std::string, 8> SplitLoopSounds(std::string_view list) {
    std::array<std::string, 8> sounds;
    size_t start = 0;
    for (std::string& sound : sounds) {
        // A missing dot is treated as the list's end; text after the eighth piece is ignored.
        size_t dot = std::min(list.find('.', start), list.size());
        sound = std::string(list.substr(start, dot - start));
        if (dot == list.size()) break;
        start = dot + 1;
    }
    return sounds;
}

// Wrappers for the two header entries that store a list as one joined string.
struct MessageLines {
    // Held by reference, so what the decoder assigns lands in the header itself, not in a copy.
    std::vector<std::string>& lines;
};
struct LoopList {
    std::array<std::string, 8>& sounds;
};

// Hands every header string before the backlog to `visit`, in stored order, so the writer and
// the reader cannot disagree about it.
template <typename Visit>
void VisitHeaderStrings(SaveHeader& h, Visit&& visit) {
    auto each = [&](auto& list) {
        for (std::string& s : list) visit(s);
    };
    visit(h.description);
    visit(h.script);
    each(h.call_scripts);
    for (std::string* s : {&h.background, &h.overlay, &h.mask}) visit(*s);
    each(h.characters);
    for (std::string* s : {&h.name_plate, &h.last_voice, &h.thumbnail_name}) visit(*s);
    MessageLines lines{h.message_lines};
    visit(lines);
    each(h.names);
    LoopList loops{h.loop_sounds};
    visit(loops);
    each(h.objects);
    for (std::string* s :
         {&h.face, &h.font, &h.speaker, &h.voices, &h.anim_background, &h.background_voice})
        visit(*s);
    each(h.symbol_first);
    each(h.symbol_second);
}

std::optional<std::vector<uint8_t>> EncodeHeader(const SaveHeader& header, std::string* error) {
    ByteWriter w;
    w.U16(0);  // backlog count, filled in below
    // A copy, because VisitHeaderStrings takes a non-const header so that the decoder can share
    // it.
    SaveHeader h = header;
    VisitHeaderStrings(h, [&](auto& field) {
        using T = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<T, MessageLines>)
            PutString(w, JoinLines(field.lines));
        else if constexpr (std::is_same_v<T, LoopList>)
            PutString(w, JoinLoopSounds(field.sounds));
        else
            PutString(w, field);
    });
    // Staying at or below kSlotHeaderSize - 1 bytes keeps at least one zero byte at the end of the
    // padded block.
    if (w.size() > kSlotHeaderSize - 1) {
        // Cut here the state strings would not read back; refuse rather than write such a save.
        if (error) *error = "save header too long";
        return std::nullopt;
    }
    uint16_t count = 0;
    // Entries are added until one ends past the limit; that entry is not counted, and resizing the
    // block below drops whatever of it lies past kSlotHeaderSize, so the decoder, reading only
    // `count` entries, never reaches it.
    for (const BacklogRecord& e : h.backlog) {
        PutString(w, e.characters);
        PutString(w, e.background);
        PutString(w, e.speaker_voices);
        PutString(w, e.text);
        if (w.size() > kSlotHeaderSize - 1) break;
        ++count;
    }
    std::vector<uint8_t> block = w.Take();
    block.resize(kSlotHeaderSize, 0);
    // The count goes into the placeholder, low byte first.
    block[0] = static_cast<uint8_t>(count);
    block[1] = static_cast<uint8_t>(count >> 8);
    return block;
}

bool DecodeHeader(std::span<const uint8_t> block, SaveHeader& h) {
    ByteReader r(block);
    uint16_t count = r.U16();
    VisitHeaderStrings(h, [&](auto& field) {
        using T = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<T, MessageLines>)
            field.lines = SplitLines(r.CString());
        else if constexpr (std::is_same_v<T, LoopList>)
            field.sounds = SplitLoopSounds(r.CString());
        else
            field = r.CString();
    });
    // Only a failure in the strings before the backlog rejects the header; a damaged backlog just
    // ends early and still returns true.
    if (!r.ok()) return false;
    // Entries are read while they lie wholly inside the block; a count larger than what is there
    // (or an entry cut off by the block's end) ends the list.
    h.backlog.clear();
    for (uint16_t i = 0; i < count && r.pos() < kSlotHeaderSize; ++i) {
        BacklogRecord e;
        e.characters = r.CString();
        e.background = r.CString();
        e.speaker_voices = r.CString();
        e.text = r.CString();
        if (!r.ok()) break;
        h.backlog.push_back(std::move(e));
    }
    return true;
}

// Thumbnail sizes come from the installation settings; anything past a screen's size is refused
// before it can ask for gigabytes.
bool ThumbnailSizeValid(int width, int height) {
    // A 0 by 0 size passes, for an empty thumbnail.
    return width >= 0 && height >= 0 && width <= kMaxThumbnailSide && height <= kMaxThumbnailSide;
}

// Returns false so callers can return SetError(...) in one statement.
bool SetError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

}  // namespace

// At least two digits: slot 7 gives save07.sav, slot 123 gives save123.sav.
fs::path SlotPath(const fs::path& folder, int slot) {
    char name[32];
    std::snprintf(name, sizeof name, "save%02d.sav", slot);
    return folder / name;
}

// Starts from zeros, keeping the first four bytes of any full-length existing file. When merging
// into a sound file, the whole file is kept and the read, seen and E flags are OR-ed in, so
// nothing marked earlier is lost; otherwise they are overwritten. G and the kept range of B always
// come from the store, and the checksum is computed last because it covers every byte before it.
std::vector<uint8_t> BuildGlobalFile(const VariableStore& store, std::span<const uint8_t> existing,
                                     bool merge) {
    std::vector<uint8_t> file(kGlobalFileSize, 0);
    if (existing.size() >= kGlobalFileSize) {
        std::copy(existing.begin(), existing.begin() + 4, file.begin());
        if (merge && GlobalFileSound(existing))
            std::copy(existing.begin(), existing.begin() + kGlobalFileSize, file.begin());
    }
    std::span<uint8_t> out(file);
    StoreFlags(out, kGlobalReadOffset, store.read_table(), merge);
    StoreFlags(out, kGlobalSeenOffset, store.seen_table(), merge);
    StoreFlags(out, kGlobalEOffset, store.banks().e, merge);
    for (size_t i = 0; i < kBankGSize; ++i)
        Put32(out, kGlobalGOffset + 4 * i, static_cast<uint32_t>(store.banks().g[i]));
    std::copy(store.banks().b.begin() + kBankBKeptFrom, store.banks().b.end(),
              file.begin() + kGlobalBOffset);
    Put32(out, kGlobalChecksumOffset, GlobalChecksum(file));
    return file;
}

bool WriteGlobalData(const fs::path& folder, const VariableStore& store, bool merge,
                     std::string* error) {
    fs::path path = folder / kGlobalFileName;
    // A missing or unreadable file reads as empty, so only the store's data is written.
    std::vector<uint8_t> existing = ReadWholeFile(path).value_or(std::vector<uint8_t>{});
    return WriteFileAtomically(path, BuildGlobalFile(store, existing, merge), error);
}

// A sound file ORs its flags into the store and replaces G and B's kept range. A file that exists
// but is not sound (or is empty because it could not be read) zeroes the flags, G and B's kept
// range and reports kDamaged. No file at all zeroes flags and G, then gives the G entries listed
// in kConfigDefaultG their defaults, leaving B untouched.
GlobalLoad ApplyGlobalFile(VariableStore& store, const std::optional<std::vector<uint8_t>>& file,
                           const std::array<int32_t, kBankGSize>& g_defaults) {
    VariableBanks& banks = store.banks();
    if (file && GlobalFileSound(*file)) {
        std::span<const uint8_t> in(*file);
        OrInto(store.read_table(), in.subspan(kGlobalReadOffset, kReadTableBytes));
        OrInto(store.seen_table(), in.subspan(kGlobalSeenOffset, kSeenTableBytes));
        OrInto(banks.e, in.subspan(kGlobalEOffset, banks.e.size()));
        ByteReader r(in);
        r.Seek(kGlobalGOffset);
        ReadBank(r, banks.g);
        std::copy_n(in.begin() + kGlobalBOffset, kBankKeptBytes, banks.b.begin() + kBankBKeptFrom);
        return GlobalLoad::kLoaded;
    }
    std::fill(store.read_table().begin(), store.read_table().end(), 0);
    std::fill(store.seen_table().begin(), store.seen_table().end(), 0);
    banks.e.fill(0);
    banks.g.fill(0);
    if (file) {
        std::fill(banks.b.begin() + kBankBKeptFrom, banks.b.end(), 0);
        return GlobalLoad::kDamaged;
    }
    for (size_t g : kConfigDefaultG) banks.g[g] = g_defaults[g];
    return GlobalLoad::kMissing;
}

GlobalLoad ReadGlobalData(const fs::path& folder, VariableStore& store,
                          const std::array<int32_t, kBankGSize>& g_defaults) {
    fs::path path = folder / kGlobalFileName;
    // An error from fs::exists counts as no file, the same as a first run.
    std::error_code ec;
    std::optional<std::vector<uint8_t>> file;
    // A file that exists but cannot be read counts as damaged, not as a first run.
    if (fs::exists(path, ec)) file = ReadWholeFile(path).value_or(std::vector<uint8_t>{});
    return ApplyGlobalFile(store, file, g_defaults);
}

// Date and time as year/month/day hour:minute:second with two-digit fields after the year, a line
// feed, then the title; an empty title or "0" is shown as "(null)".
std::string FormatDescription(const SaveTime& t, std::string_view title) {
    std::string shown = title.empty() || title == "0" ? "(null)" : std::string(title);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%d/%02d/%02d %02d:%02d:%02d\n", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return stamp + shown;
}

// Example: name "tree" at 10, 20 with opacity 255, zoom 100 and offsets 0 gives
// "tree,10,20,255,100,0,0".
std::string FormatFreeSprite(const SavedFreeSprite& p) {
    std::string out = p.name;
    for (int v : {p.x, p.y, p.opacity, p.zoom, p.offsetX, p.offsetY})
        out += "," + std::to_string(v);
    return out;
}

std::optional<SavedFreeSprite> ParseFreeSprite(std::string_view text) {
    // The numbers are the last six fields, so a name may hold a comma of its own.
    std::array<int, 6> values{};
    size_t end = text.size();
    // Walks back one comma per value, from offsetY to x, so "a,b,1,2,3,4,5,6" yields the name
    // "a,b". Fewer than six commas, an empty or non-numeric field, a value outside int, or an
    // empty name gives nullopt.
    for (size_t k = values.size(); k-- > 0;) {
        const size_t comma = end == 0 ? std::string_view::npos : text.rfind(',', end - 1);
        if (comma == std::string_view::npos) return std::nullopt;
        const std::string_view field = text.substr(comma + 1, end - comma - 1);
        const char* last = field.data() + field.size();
        auto [ptr, ec] = std::from_chars(field.data(), last, values[k]);
        if (field.empty() || ec != std::errc() || ptr != last) return std::nullopt;
        end = comma;
    }
    if (end == 0) return std::nullopt;
    SavedFreeSprite p;
    p.name = std::string(text.substr(0, end));
    p.x = values[0];
    p.y = values[1];
    p.opacity = values[2];
    p.zoom = values[3];
    p.offsetX = values[4];
    p.offsetY = values[5];
    return p;
}

std::optional<std::vector<uint8_t>> EncodeSaveFile(const SaveFile& save, std::string* error) {
    // The thumbnail must hold exactly 4 bytes per pixel of the stated size.
    if (!ThumbnailSizeValid(save.width, save.height) ||
        save.thumbnail.size() !=
            4 * static_cast<size_t>(save.width) * static_cast<size_t>(save.height)) {
        SetError(error, "thumbnail does not match its size");
        return std::nullopt;
    }
    std::optional<std::vector<uint8_t>> header = EncodeHeader(save.header, error);
    if (!header) return std::nullopt;
    // Layout: header block, thumbnail, then the banks in VisitSlotBanks order with S0-S499 written
    // twice.
    ByteWriter w;
    w.Bytes(*header);
    w.Bytes(save.thumbnail);
    const VariableBanks& b = save.banks;
    VisitSlotBanks(
        b, [&](const auto& bank) { WriteBank(w, bank); },
        [&] {
            for (size_t i = 0; i < kSCopyInLBlock; ++i) w.I32(b.s[i]);
        });
    return w.Take();
}

std::optional<SaveFile> DecodeSaveFile(std::span<const uint8_t> bytes, int width, int height,
                                       std::string* error) {
    // The length must equal SlotFileSize for this thumbnail size exactly; anything else is
    // refused.
    if (!ThumbnailSizeValid(width, height) || bytes.size() != SlotFileSize(width, height)) {
        SetError(error, "save file has the wrong length");
        return std::nullopt;
    }
    SaveFile save;
    if (!DecodeHeader(bytes.first(kSlotHeaderSize), save.header)) {
        SetError(error, "save header cannot be read");
        return std::nullopt;
    }
    save.width = width;
    save.height = height;
    size_t thumb = 4 * static_cast<size_t>(width) * static_cast<size_t>(height);
    auto pixels = bytes.subspan(kSlotHeaderSize, thumb);
    save.thumbnail.assign(pixels.begin(), pixels.end());
    ByteReader r(bytes.subspan(kSlotHeaderSize + thumb));
    // The S values are taken from the S block, not from the copy after bank L.
    VisitSlotBanks(
        save.banks, [&](auto& bank) { ReadBank(r, bank); }, [&] { r.Skip(kSCopyInLBlock * 4); });
    if (!r.ok()) {
        SetError(error, "save banks cannot be read");
        return std::nullopt;
    }
    return save;
}

bool WriteSaveFile(const fs::path& folder, int slot, const SaveFile& save, std::string* error) {
    if (slot < 1 || slot > kMaxSlot) return SetError(error, "no such save slot");
    std::optional<std::vector<uint8_t>> bytes = EncodeSaveFile(save, error);
    return bytes && WriteFileAtomically(SlotPath(folder, slot), *bytes, error);
}

SlotRead ReadSaveFile(const fs::path& folder, int slot, int width, int height, SaveFile& out,
                      std::string* error) {
    // A slot out of range reads as missing, and no error is set.
    if (slot < 1 || slot > kMaxSlot) return SlotRead::kMissing;
    fs::path path = SlotPath(folder, slot);
    std::error_code ec;
    if (!fs::exists(path, ec)) return SlotRead::kMissing;
    std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path);
    // A file that exists but cannot be read is refused, not treated as missing.
    if (!bytes) {
        SetError(error, "save file cannot be read");
        return SlotRead::kRefused;
    }
    std::optional<SaveFile> save = DecodeSaveFile(*bytes, width, height, error);
    if (!save) return SlotRead::kRefused;
    out = std::move(*save);
    return SlotRead::kLoaded;
}

// G, E and B's kept range belong to the global file and are left alone; only B below
// kBankBKeptFrom is restored. The names-changed S word survives the load: it is kept before S is
// replaced and written back after.
void ApplySlotBanks(const SaveFile& save, VariableStore& store) {
    VariableBanks& b = store.banks();
    const VariableBanks& in = save.banks;
    int32_t kept_s = b.s[sword::kNamesChanged];
    b.v = in.v;
    std::copy_n(in.b.begin(), kBankBKeptFrom, b.b.begin());
    b.f = in.f;
    b.d = in.d;
    b.r = in.r;
    b.l = in.l;
    b.s = in.s;
    b.s[sword::kNamesChanged] = kept_s;
}

// Nearest-neighbour scaling with fixed-point steps of `fraction_bits` bits. Example: 640x480 to
// 160x120 with 16 bits gives step_x = (640 << 16) / 160 = 4 << 16, so x = 3 takes source column
// 12. An invalid target size returns an empty vector; a non-positive source size or a source with
// fewer than sw * sh pixels returns a zero-filled one.
std::vector<uint8_t> ScaleThumbnail(std::span<const uint8_t> source, int source_width,
                                    int source_height, int width, int height, int fraction_bits) {
    if (!ThumbnailSizeValid(width, height)) return {};
    size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    std::vector<uint8_t> out(4 * w * h, 0);
    if (source_width <= 0 || source_height <= 0 || w == 0 || h == 0) return out;
    size_t sw = static_cast<size_t>(source_width), sh = static_cast<size_t>(source_height);
    if (source.size() / 4 / sw < sh) return out;
    uint64_t step_x = (static_cast<uint64_t>(sw) << fraction_bits) / w;
    uint64_t step_y = (static_cast<uint64_t>(sh) << fraction_bits) / h;
    for (size_t y = 0; y < h; ++y) {
        size_t sy = static_cast<size_t>((y * step_y) >> fraction_bits);
        for (size_t x = 0; x < w; ++x) {
            size_t sx = static_cast<size_t>((x * step_x) >> fraction_bits);
            std::copy_n(source.begin() + 4 * (sy * sw + sx), 4, out.begin() + 4 * (y * w + x));
        }
    }
    return out;
}

int SlotsPerPage(int columns, int rows) {
    // Non-positive values fall back to 2 columns and 5 rows, 10 slots.
    return (columns > 0 ? columns : 2) * (rows > 0 ? rows : 5);
}

// Page 1 starts at slot 1, page 3 of 10-slot pages at slot 21; page 0 or below gives 0, which
// RotateSlots refuses.
int RotationBase(int page, int slots_per_page) {
    return page > 0 ? (page - 1) * slots_per_page + 1 : 0;
}

// Works on the ten slots base..base+9, newest first. Example with base 1 and slots 1-3 taken: the
// gap is 4, renames go 3 to 4, 2 to 3, 1 to 2, and slot 1 is free. With all ten taken, the gap is
// base+9 and its save is replaced by the one at base+8. With base free, nothing moves.
bool RotateSlots(const fs::path& folder, int base, std::string* error, const RenameFile& rename) {
    if (base < 1 || base + 9 > kMaxSlot) return SetError(error, "no such save slot");
    std::error_code ec;
    int gap = base + 9;  // all ten taken: the oldest is replaced by the one below it
    for (int slot = base; slot <= base + 9; ++slot) {
        if (!fs::exists(SlotPath(folder, slot), ec)) {
            gap = slot;
            break;
        }
    }
    // Move from the gap downwards, so every rename lands on a free (or the oldest) slot and a
    // failure leaves each save under some slot number.
    for (int slot = gap; slot > base; --slot) {
        fs::path from = SlotPath(folder, slot - 1), to = SlotPath(folder, slot);
        bool moved = rename ? rename(from, to) : (fs::rename(from, to, ec), !ec);
        if (!moved) return SetError(error, "cannot move " + from.filename().string());
    }
    return true;
}

// The new save is first written whole as saveNN.sav.new beside the base slot, then the slots are
// rotated, then it is renamed into the freed base. A failed rotation or final rename removes the
// pending file; a .new left by an interrupted run is moved in by CleanUpInterruptedWrites.
bool WriteRotatedSaveFile(const fs::path& folder, int base, const SaveFile& save,
                          std::string* error, const RenameFile& rename) {
    if (base < 1 || base + 9 > kMaxSlot) return SetError(error, "no such save slot");
    std::optional<std::vector<uint8_t>> bytes = EncodeSaveFile(save, error);
    if (!bytes) return false;
    fs::path pending = SlotPath(folder, base);
    pending += ".new";
    if (!WriteFileAtomically(pending, *bytes, error)) return false;
    std::error_code ec;
    if (!RotateSlots(folder, base, error, rename)) {
        fs::remove(pending, ec);
        return false;
    }
    const fs::path target = SlotPath(folder, base);
    if (rename ? !rename(pending, target) : (fs::rename(pending, target, ec), bool(ec))) {
        fs::remove(pending, ec);
        return SetError(error, "cannot move the new save into " + target.filename().string());
    }
    SyncFolder(folder);
    return true;
}

// Reads only the first kSlotHeadSize bytes. Out of range or absent gives the default summary;
// present but not a regular file, a bad thumbnail size, a length other than SlotFileSize or a
// short read gives kDamaged. The description is the first header string, after the two-byte
// backlog count, up to its NUL or the end of what was read.
SlotSummary ReadSlotSummary(const fs::path& folder, int slot, int width, int height) {
    SlotSummary out;
    if (slot < 1 || slot > kMaxSlot) return out;
    const fs::path path = SlotPath(folder, slot);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) return out;
    out.state = SlotState::kDamaged;
    if (!fs::is_regular_file(status) || !ThumbnailSizeValid(width, height)) return out;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec || size != SlotFileSize(width, height)) return out;
    std::ifstream in(path, std::ios::binary);
    std::array<char, kSlotHeadSize> head{};
    if (!in.read(head.data(), head.size())) return out;
    const std::string_view text(head.data() + 2, head.size() - 2);
    out.description = std::string(text.substr(0, text.find('\0')));
    out.state = SlotState::kSaved;
    return out;
}

// Reads the raw pixels after the header block and sets every fourth byte, A in B, G, R, A order,
// to 255 so the thumbnail shows opaque.
std::optional<std::vector<uint8_t>> ReadSlotThumbnail(const fs::path& folder, int slot, int width,
                                                      int height) {
    if (slot < 1 || slot > kMaxSlot || !ThumbnailSizeValid(width, height)) return std::nullopt;
    std::ifstream in(SlotPath(folder, slot), std::ios::binary);
    if (!in || !in.seekg(static_cast<std::streamoff>(kSlotHeaderSize))) return std::nullopt;
    std::vector<uint8_t> pixels(4 * static_cast<size_t>(width) * static_cast<size_t>(height));
    if (!in.read(reinterpret_cast<char*>(pixels.data()),
                 static_cast<std::streamsize>(pixels.size())))
        return std::nullopt;
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    return pixels;
}

namespace {

bool RealCopy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}
bool RealRename(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
}
bool RealRemove(const fs::path& path) {
    std::error_code ec;
    // fs::remove returns false when nothing was there, so deleting an empty slot fails with an
    // error.
    return fs::remove(path, ec) && !ec;
}

// The steps with the real ones filled in where none is given.
struct Steps {
    // Empty std::function members in `given` are replaced with the real file steps.
    explicit Steps(const SlotFileSteps& given)
        : copy(given.copy ? given.copy : RealCopy),
          rename(given.rename ? given.rename : RealRename),
          remove(given.remove ? given.remove : RealRemove) {}
    std::function<bool(const fs::path&, const fs::path&)> copy;
    RenameFile rename;
    std::function<bool(const fs::path&)> remove;
};

bool ValidSlot(int slot) {
    return slot >= 1 && slot <= kMaxSlot;
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// A name in the save folder that is no slot file's and not in use: a save parked there by an
// interrupted swap is never overwritten.
fs::path FreeSwapName(const fs::path& folder) {
    // Tries save_swap.tmp, then save_swap1.tmp up to save_swap999.tmp; if all exist, the last is
    // returned anyway and MoveSlot refuses it.
    fs::path path = folder / "save_swap.tmp";
    for (int n = 1; Exists(path) && n < 1000; ++n)
        path = folder / ("save_swap" + std::to_string(n) + ".tmp");
    return path;
}

}  // namespace

bool CopySlot(const fs::path& folder, int from, int to, std::string* error,
              const SlotFileSteps& given) {
    if (!ValidSlot(from) || !ValidSlot(to) || from == to)
        return SetError(error, "no such save slot");
    const Steps steps(given);
    const fs::path source = SlotPath(folder, from), target = SlotPath(folder, to);
    if (!Exists(source)) return SetError(error, source.filename().string() + " does not exist");
    // Copying to saveNN.sav.copy and renaming over the target leaves the target either as it was
    // or as a whole copy; a leftover .copy is removed by CleanUpInterruptedWrites.
    fs::path temp = target;
    temp += ".copy";
    if (!steps.copy(source, temp)) {
        steps.remove(temp);
        return SetError(error, "cannot copy " + source.filename().string());
    }
    if (!steps.rename(temp, target)) {
        steps.remove(temp);
        return SetError(error, "cannot replace " + target.filename().string());
    }
    return true;
}

bool MoveSlot(const fs::path& folder, int from, int to, std::string* error,
              const SlotFileSteps& given) {
    if (!ValidSlot(from) || !ValidSlot(to) || from == to)
        return SetError(error, "no such save slot");
    const Steps steps(given);
    const fs::path a = SlotPath(folder, from), b = SlotPath(folder, to);
    if (!Exists(a)) return SetError(error, a.filename().string() + " does not exist");
    // A free target needs a single rename.
    if (!Exists(b)) {
        if (steps.rename(a, b)) return true;
        return SetError(error, "cannot move " + a.filename().string());
    }
    // Swap: a to the side, b into a's place, then a's save into b's.
    const fs::path side = FreeSwapName(folder);
    if (Exists(side)) return SetError(error, "no free name for the swap");
    if (!steps.rename(a, side)) return SetError(error, "cannot move " + a.filename().string());
    // If b cannot move, a's save goes back from the side name; if that fails too, the error names
    // where it is kept.
    if (!steps.rename(b, a)) {
        if (!steps.rename(side, a))
            return SetError(error, "swap failed; " + a.filename().string() + " is kept as " +
                                       side.filename().string());
        return SetError(error, "cannot move " + b.filename().string());
    }
    // When the last step fails, b's save, now at a, goes back to b, then a's save returns from the
    // side name.
    if (!steps.rename(side, b)) {
        if (!steps.rename(a, b) || !steps.rename(side, a))
            return SetError(error, "swap failed; " + a.filename().string() + " is kept as " +
                                       side.filename().string());
        return SetError(error, "cannot move " + a.filename().string());
    }
    return true;
}

bool DeleteSlot(const fs::path& folder, int slot, std::string* error, const SlotFileSteps& given) {
    if (!ValidSlot(slot)) return SetError(error, "no such save slot");
    const fs::path path = SlotPath(folder, slot);
    if (!Steps(given).remove(path))
        return SetError(error, "cannot delete " + path.filename().string());
    return true;
}

namespace {

// "saveNN.sav" for the global file (00) and slots 1-200.
bool IsSaveFileName(std::string_view name) {
    // Two or three digits from 0 to kMaxSlot: save05.sav passes, save5.sav does not.
    constexpr std::string_view kPrefix = "save", kSuffix = ".sav";
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
    const std::string_view digits =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (digits.size() < 2 || digits.size() > 3) return false;
    int slot = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), slot);
    return ec == std::errc() && end == digits.data() + digits.size() && slot >= 0 &&
           slot <= kMaxSlot;
}

// The save file `name` stands for with `suffix` after it ("" when it does not).
std::string_view WithoutSuffix(std::string_view name, std::string_view suffix) {
    // Example: ("save03.sav.new", ".new") gives "save03.sav".
    if (!name.ends_with(suffix)) return {};
    const std::string_view base = name.substr(0, name.size() - suffix.size());
    return IsSaveFileName(base) ? base : std::string_view{};
}

bool IsPlainFile(const fs::directory_entry& entry) {
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link is never taken for a plain file.
    return fs::is_regular_file(entry.symlink_status(ec));
}

}  // namespace

int CleanUpInterruptedWrites(const fs::path& folder) {
    // Entries are collected first and acted on after, so the folder is not changed while it is
    // listed. Temporary files of an atomic write aimed at a save file or a pending save, and .copy
    // leftovers, are removed. A pending .new save is moved into its slot when the slot name is
    // free and removed when a save is already there.
    std::vector<fs::path> stale, pending;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!IsPlainFile(*it)) continue;
        const std::string name = it->path().filename().string();
        const std::string_view written = TemporaryWriteTarget(name);
        if (!written.empty() &&
            (IsSaveFileName(written) || !WithoutSuffix(written, ".new").empty()))
            stale.push_back(it->path());
        else if (!WithoutSuffix(name, ".copy").empty())
            stale.push_back(it->path());
        else if (!WithoutSuffix(name, ".new").empty())
            pending.push_back(it->path());
    }
    int count = 0;
    for (const fs::path& path : stale) {
        std::error_code removeError;
        if (fs::remove(path, removeError)) ++count;
    }
    for (const fs::path& path : pending) {
        // A pending save is whole (it was written like any other file); it was left only when
        // moving it into its slot was cut off.
        fs::path slot = path;
        // Drops ".new", leaving saveNN.sav.
        slot.replace_extension();
        std::error_code statusError, moveError;
        // symlink_status, so even a dangling link at the slot name counts as taken.
        if (fs::exists(fs::symlink_status(slot, statusError)))
            fs::remove(path, moveError);
        else
            fs::rename(path, slot, moveError);
        // A removal and a move each count as one settled file.
        if (!moveError) ++count;
    }
    if (count > 0) SyncFolder(folder);
    return count;
}

// Slots 1 to kMaxSlot only; the global file does not count.
bool AnySlotExists(const fs::path& folder) {
    std::error_code ec;
    for (int slot = 1; slot <= kMaxSlot; ++slot)
        if (fs::exists(SlotPath(folder, slot), ec)) return true;
    return false;
}

void UpdateNoSaveFlag(const fs::path& folder, VariableStore& store) {
    // The word is 1 when no slot file exists, 0 otherwise.
    store.SetS(sword::kNoSaveExists, AnySlotExists(folder) ? 0 : 1);
}

}  // namespace velt
