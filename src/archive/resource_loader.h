// Turning archive entries into things the engine uses: compiled scripts, pictures in CPU pixel
// buffers, movies and voices as temporary files, and the place of a music track in its archive.
//
// Pictures are searched in this order, the first source that has the name winning: append
// archives 9..1 (image records), the picture folders 10..1 whose marker file exists (NAME.png),
// then the graphics archives from the highest number down.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_set.h"
#include "platform/media_layer.h"

namespace velt {

// A compiled-script container read out of an archive, descrambled.
struct CompiledScriptEntry {
    std::vector<uint8_t> container;
    int32_t readFlagBase = -1;  // negative: the script keeps no read flags
    EntryRef entry;
};

struct MusicTrack {
    std::filesystem::path archivePath;  // the file to open
    std::string archiveName;            // "vt_bgm.vlt"
    int32_t offset = 0;
    int32_t size = 0;
};

class ResourceLoader {
  public:
    // `tempDir` is the run's private temporary folder (TempFolder).
    ResourceLoader(const ArchiveSet& archives, MediaLayer& media, std::filesystem::path tempDir);

    // The container bytes of a compiled script (compiled-script lookup order); nullopt when no
    // archive holds the name or the entry cannot be read.
    std::optional<CompiledScriptEntry> ReadCompiledScript(std::string_view name);
    // As ReadCompiledScript, for loading into interpreter slot `slot`: loading into slot 0 also
    // makes the entry's read-flag base the current one. 0 on success, 1 when missing.
    int LoadCompiledScript(std::string_view name, int slot, CompiledScriptEntry* out);
    int32_t currentReadFlagBase() const { return currentReadFlagBase_; }

    // A picture as a new pixel buffer, or -1 when it is nowhere, damaged or larger than the memory
    // left (lastError says which).
    PixelBufferHandle LoadImage(std::string_view name);
    // The same search without decoding. Names starting with "#" ask the generated-image lookup;
    // four-character names starting with "S" are solid colours and always exist.
    bool ImageExists(std::string_view name);
    void SetGeneratedImageLookup(std::function<bool(std::string_view)> lookup) {
        generatedImageExists_ = std::move(lookup);
    }
    // A picture file of the game folder (a game-data path such as "vt_pg\BG01.png") copied into a
    // new pixel buffer of the same size; -1 when missing, unreadable or outside the game folder.
    PixelBufferHandle LoadLooseImage(std::string_view gamePath);
    // Decodes one engine-image entry into a new pixel buffer; -1 on any damage.
    PixelBufferHandle DecodeEngineImage(EntryRef entry);
    // Writes a 32-bit bitmap file, rows top to bottom as the buffer holds them. 0 on success.
    int SavePixelBufferAsBitmap(const std::filesystem::path& path, PixelBufferHandle buffer);

    // Copies a movie out of its archive into the temporary folder: kind 0 = MPEG from
    // "vt_anim.vlt" (an existing copy is reused), 1 = Ogg from "vt_ogm.vlt" (always written anew).
    // The file's path, or empty.
    std::string ExtractMovie(std::string_view name, int kind);
    // Copies an append-archive entry of kind Ogg (kind 0) or MPEG (kind 1). Path or empty.
    std::string ExtractAppendMedia(std::string_view name, int kind);
    // Deletes the file the last extraction handed out.
    void DeleteExtractedFile();

    // Record "M%02d" of the music archive; nullopt when the track is missing.
    std::optional<MusicTrack> FindMusicTrack(int number) const;

    // Why the last failing call failed (for logs and tools).
    const std::string& lastError() const { return lastError_; }

    // Warns, once per entry, that an entry an archive holds cannot be used (it is damaged): the
    // game goes on without it, as without a missing one.
    void ReportDamaged(EntryRef entry, const std::string& why);

  private:
    PixelBufferHandle DecodeEngineImageOrNothing(EntryRef entry);
    PixelBufferHandle LoadFromPictureFolders(const std::string& upperName, bool freeAfter);
    std::string CopyOut(EntryRef entry, const std::string& fileName, bool reuseExisting);

    const ArchiveSet& archives_;
    MediaLayer& media_;
    std::filesystem::path tempDir_;
    std::function<bool(std::string_view)> generatedImageExists_;
    std::filesystem::path lastExtracted_;
    int32_t currentReadFlagBase_ = -1;
    std::string lastError_;
    std::set<std::pair<int, int>> reportedDamaged_;  // (archive, record)
};

// The bytes of a 32-bit top-down bitmap file holding B, G, R, A rows.
std::vector<uint8_t> BitmapFileBytes(int width, int height, std::span<const uint8_t> pixels);

}  // namespace velt
