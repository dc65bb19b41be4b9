/*
 * Turns archive entries and game-folder files into script bytes, pixel buffers, temporary files
 * and music track positions. Each failing call writes its reason into lastError_ and returns a
 * sentinel: nullopt, -1, 1 or an empty string. Pictures are looked up under upper-cased names, and
 * the damage warnings behind DecodeEngineImage are kept to one per record through
 * reportedDamaged_. The movie and append extractions share CopyOut, which stores the last path in
 * lastExtracted_ for DeleteExtractedFile. Loading a script into slot 0 also sets
 * currentReadFlagBase_.
 */
#include "archive/resource_loader.h"

#include <cstdio>
#include <new>
#include <system_error>

#include "archive/image_codec.h"
#include "base/bytes.h"
#include "base/encoding.h"
#include "base/file_io.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/sjis.h"

// Sizes in game data can ask for more memory than there is: every load catches a failed
// allocation and refuses what it was loading, with a message, instead of ending the program.

namespace velt {
namespace fs = std::filesystem;

namespace {

// The size test comes first so that substr never gets a start past the end; for "A.MPG" and
// ".MPG", the comparison starts at index 1.
bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

ResourceLoader::ResourceLoader(const ArchiveSet& archives, MediaLayer& media, fs::path tempDir)
    : archives_(archives), media_(media), tempDir_(std::move(tempDir)) {}

std::optional<CompiledScriptEntry> ResourceLoader::ReadCompiledScript(std::string_view name) {
    EntryRef entry = archives_.FindEntry(LookupKind::kScript, name);
    if (!entry) {
        lastError_ = "no archive holds the script " + std::string(name);
        return std::nullopt;
    }
    try {
        auto data = archives_.ReadEntry(entry, &lastError_);
        if (!data) {
            ReportDamaged(entry, lastError_);
            return std::nullopt;
        }
        // Entries of the script archives are scrambled; append archives hold them plain.
        if (entry.archive >= ArchiveSet::ScriptArchive(1) &&
            entry.archive <= ArchiveSet::ScriptArchive(3)) {
            // The script is descrambled in place, and only for entries of script archives 1 to 3.
            DescrambleScript(*data);
        }
        return CompiledScriptEntry{std::move(*data), archives_.EntryReadFlagBase(entry), entry};
    } catch (const std::bad_alloc&) {
        lastError_ = "not enough memory for the script " + std::string(name);
        return std::nullopt;
    }
}

int ResourceLoader::LoadCompiledScript(std::string_view name, int slot, CompiledScriptEntry* out) {
    auto script = ReadCompiledScript(name);
    // Any failure gives 1, whether the script is missing, damaged or too large for memory.
    if (!script) return 1;
    // Only slot 0 moves the current read-flag base. Loads into other slots leave it as it was.
    if (slot == 0) currentReadFlagBase_ = script->readFlagBase;
    if (out) *out = std::move(*script);
    return 0;
}

void ResourceLoader::ReportDamaged(EntryRef entry, const std::string& why) {
    // insert reports false for a pair already in the set, so each (archive, record) warns only
    // once.
    if (!reportedDamaged_.insert({entry.archive, entry.record}).second) return;
    LogWarning(archives_.ArchiveFileName(entry.archive) + ": " +
               SjisToUtf8Lossy(archives_.EntryName(entry)) + " is damaged and not used: " + why);
}

PixelBufferHandle ResourceLoader::DecodeEngineImage(EntryRef entry) {
    const PixelBufferHandle buffer = DecodeEngineImageOrNothing(entry);
    if (buffer < 0) ReportDamaged(entry, lastError_);
    return buffer;
}

// buffer is declared outside the try so that the catch can free a buffer created before the
// allocation failed. The header is checked before the buffer is made, so the width and height come
// from a checked header. A failed decode deletes the buffer, so no handle is left behind.
PixelBufferHandle ResourceLoader::DecodeEngineImageOrNothing(EntryRef entry) {
    PixelBufferHandle buffer = -1;
    try {
        auto data = archives_.ReadEntry(entry, &lastError_);
        if (!data) return -1;
        auto header = ReadEngineImageHeader(*data, &lastError_);
        if (!header) return -1;
        buffer = media_.CreatePixelBuffer(header->width, header->height);
        if (buffer < 0) {
            lastError_ = "cannot create a pixel buffer";
            return -1;
        }
        uint8_t* pixels = media_.GetPixelBufferData(buffer);
        if (!pixels ||
            !DecodeEngineImagePixels(*data, *header, {pixels, header->PixelBytes()}, &lastError_)) {
            media_.DeletePixelBuffer(buffer);
            return -1;
        }
        return buffer;
    } catch (const std::bad_alloc&) {
        if (buffer >= 0) media_.DeletePixelBuffer(buffer);
        lastError_ = "not enough memory for the picture " + archives_.EntryName(entry);
        return -1;
    }
}

PixelBufferHandle ResourceLoader::LoadLooseImage(std::string_view gamePath) {
    auto path = ResolveGamePath(archives_.gameDir(), gamePath);
    if (!path) {
        lastError_ = "no file " + std::string(gamePath);
        return -1;
    }
    // loaded is declared outside the try so that the catch can delete it.
    PixelBufferHandle loaded = -1;
    try {
        loaded = media_.LoadPixelBufferFile(path->string());
        if (loaded < 0) {
            lastError_ = "cannot read " + path->string();
            return -1;
        }
        int w = 0, h = 0;
        media_.GetPixelBufferSize(loaded, &w, &h);
        // The file's buffer is copied into a new buffer of the same size and then always deleted.
        // The caller gets the copy, or -1 when the copy could not be created.
        PixelBufferHandle copy = media_.CreatePixelBuffer(w, h);
        if (copy >= 0) {
            media_.BlitPixelBuffer(loaded, 0, 0, w, h, copy, 0, 0);
        } else {
            lastError_ = "cannot create a pixel buffer";
        }
        media_.DeletePixelBuffer(loaded);
        return copy;
    } catch (const std::bad_alloc&) {
        if (loaded >= 0) media_.DeletePixelBuffer(loaded);
        lastError_ = "not enough memory for the picture " + path->string();
        return -1;
    }
}

PixelBufferHandle ResourceLoader::LoadFromPictureFolders(const std::string& upperName,
                                                         bool freeAfter) {
    // The loop counts down, so the highest-numbered folder that is present and has the file wins.
    for (int n = ArchiveSet::kFolderCount; n >= 1; --n) {
        if (!archives_.FolderPresent(FolderKind::kPictures, n)) continue;
        PixelBufferHandle buffer =
            LoadLooseImage(archives_.FolderPrefix(FolderKind::kPictures, n) + upperName + ".png");
        if (buffer < 0) continue;
        // With freeAfter set, the returned handle has already been deleted. Callers must only test
        // whether it is negative.
        if (freeAfter) media_.DeletePixelBuffer(buffer);
        return buffer;
    }
    return -1;
}

PixelBufferHandle ResourceLoader::LoadImage(std::string_view name) {
    std::string upper = SjisUpper(name);
    if (EntryRef e = archives_.FindEntry(LookupKind::kAppendImage, upper))
        return DecodeEngineImage(e);
    PixelBufferHandle loose = LoadFromPictureFolders(upper, false);
    if (loose >= 0) return loose;
    if (EntryRef e = archives_.FindEntry(LookupKind::kGraphicsImage, upper))
        return DecodeEngineImage(e);
    // This replaces any "no file" message that the folder search left behind.
    lastError_ = "no picture " + upper;
    return -1;
}

bool ResourceLoader::ImageExists(std::string_view name) {
    if (!name.empty() && name[0] == '#')
        return generatedImageExists_ && generatedImageExists_(name);
    std::string upper = SjisUpper(name);
    // The test runs on the upper-cased name, so "s123" becomes "S123" and counts as a solid
    // colour.
    if (upper.size() == 4 && upper[0] == 'S') return true;
    if (archives_.FindEntry(LookupKind::kAppendImage, upper)) return true;
    // Folder pictures are fully loaded and freed to prove they exist. Archive entries are only
    // looked up, so a damaged entry still counts as existing.
    if (LoadFromPictureFolders(upper, true) >= 0) return true;
    return static_cast<bool>(archives_.FindEntry(LookupKind::kGraphicsImage, upper));
}

int ResourceLoader::SavePixelBufferAsBitmap(const fs::path& path, PixelBufferHandle buffer) {
    int w = 0, h = 0;
    const uint8_t* pixels = media_.GetPixelBufferData(buffer);
    if (!pixels || media_.GetPixelBufferSize(buffer, &w, &h) != 0 || w <= 0 || h <= 0) {
        lastError_ = "no such pixel buffer";
        return -1;
    }
    try {
        // The byte count is computed in size_t so that w*h*4 does not overflow int.
        auto bytes = BitmapFileBytes(w, h, {pixels, size_t(w) * size_t(h) * 4});
        return WriteFileAtomically(path, bytes, &lastError_) ? 0 : -1;
    } catch (const std::bad_alloc&) {
        lastError_ = "not enough memory to write " + path.string();
        return -1;
    }
}

std::vector<uint8_t> BitmapFileBytes(int width, int height, std::span<const uint8_t> pixels) {
    // A 14-byte file header plus a 40-byte info header puts the pixels at offset 54. A 2x2 image
    // has 16 pixel bytes, so the file size is 70.
    constexpr uint32_t kHeaders = 14 + 40;
    ByteWriter out;
    out.Bytes(std::string_view("BM"));
    out.U32(static_cast<uint32_t>(kHeaders + pixels.size()));
    out.U32(0);
    out.U32(kHeaders);
    out.U32(40);
    out.I32(width);
    out.I32(-height);  // rows top to bottom
    out.U16(1);
    out.U16(32);
    out.U32(0);  // uncompressed
    out.U32(static_cast<uint32_t>(pixels.size()));
    // 2835 pixels per metre.
    out.I32(2835);  // 72 dpi
    out.I32(2835);
    // The palette counts (colours used, colours important) stay zero for 32 bits per pixel.
    out.U32(0);
    out.U32(0);
    out.Bytes(pixels);
    return out.Take();
}

std::string ResourceLoader::CopyOut(EntryRef entry, const std::string& fileName,
                                    bool reuseExisting) {
    if (tempDir_.empty()) {
        lastError_ = "no temporary folder";
        return {};
    }
    // The name comes from game data: it must stay inside the temporary folder.
    auto target = GamePathForWriting(tempDir_, fileName);
    if (!target) {
        lastError_ = "refused temporary file name " + fileName;
        return {};
    }
    std::error_code ec;
    // An error while checking counts as not existing, so the entry is copied again.
    bool exists = fs::is_regular_file(*target, ec);
    try {
        if (!(reuseExisting && exists) && !archives_.CopyEntryToFile(entry, *target, &lastError_))
            return {};
    } catch (const std::bad_alloc&) {
        lastError_ = "not enough memory to copy out " + fileName;
        return {};
    }
    // lastExtracted_ is also set when an existing copy is reused, so DeleteExtractedFile removes
    // that copy as well.
    lastExtracted_ = *target;
    return target->string();
}

std::string ResourceLoader::ExtractMovie(std::string_view name, int kind) {
    std::string upper = SjisUpper(name);
    // ".MPG" is stripped before the lookup and added back in lower case: "op.mpg" looks up "OP"
    // and writes "OP.mpg".
    if (EndsWith(upper, ".MPG")) upper.resize(upper.size() - 4);
    // Only kind 0 is MPEG; any other value selects Ogg.
    bool mpeg = kind == 0;
    EntryRef entry =
        archives_.FindEntry(mpeg ? LookupKind::kMpegMovie : LookupKind::kOggMovie, upper);
    if (!entry) {
        lastError_ = "no movie " + upper;
        return {};
    }
    return CopyOut(entry, upper + (mpeg ? ".mpg" : ".ogg"), mpeg);
}

std::string ResourceLoader::ExtractAppendMedia(std::string_view name, int kind) {
    std::string upper = SjisUpper(name);
    // Here kind 0 is Ogg and any other value is MPEG, which is the reverse of ExtractMovie. The
    // file is always copied anew.
    bool ogg = kind == 0;
    EntryRef entry =
        archives_.FindEntry(ogg ? LookupKind::kAppendOgg : LookupKind::kAppendMpeg, upper);
    if (!entry) {
        lastError_ = "no append entry " + upper;
        return {};
    }
    return CopyOut(entry, upper + (ogg ? ".ogg" : ".mpg"), false);
}

void ResourceLoader::DeleteExtractedFile() {
    if (lastExtracted_.empty()) return;
    std::error_code ec;
    // Removal errors are ignored and the path is cleared either way, so a second call does
    // nothing. Files extracted earlier are no longer tracked.
    fs::remove(lastExtracted_, ec);
    lastExtracted_.clear();
}

std::optional<MusicTrack> ResourceLoader::FindMusicTrack(int number) const {
    char name[16];
    // 7 gives "M07" and 123 gives "M123". 16 bytes hold "M" plus any int.
    std::snprintf(name, sizeof name, "M%02d", number);
    EntryRef entry = archives_.FindEntry(LookupKind::kMusic, name);
    // An entry that the index says is not in the file counts as missing. The caller reads the
    // offset and size range itself.
    if (!entry || !archives_.Index(entry.archive)->EntryInFile(entry.record)) return std::nullopt;
    return MusicTrack{archives_.ArchivePath(entry.archive),
                      archives_.ArchiveFileName(entry.archive), archives_.EntryOffset(entry),
                      archives_.EntrySize(entry)};
}

}  // namespace velt
