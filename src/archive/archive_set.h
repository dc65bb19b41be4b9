// The archives of a game and the folder sets, opened once at start-up.
//
// Several archives of one kind are searched in a fixed order so that later ones (a higher number,
// or an append archive) replace entries of earlier ones:
//   scripts:  append archives 9..1 (kind 0 records), then vt_scr3, vt_scr2, vt_scr
//   images:   append archives 9..1 (kind 1 records), then the marked picture folders 10..1 (done
//             by the resource loader), then vt_gra10 .. vt_gra2, vt_gra
//   music:    vt_bgm; movies: vt_anim (MPEG) and vt_ogm (Ogg)
// Within one archive the first record of a name wins. Names are compared upper-cased.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_index.h"

namespace velt {

struct EntryRef {
    int archive = -1;
    int record = -1;
    explicit operator bool() const { return archive >= 0 && record >= 0; }
    bool operator==(const EntryRef&) const = default;
};

enum class LookupKind {
    kScript,         // append (kind 0), then the script archives
    kAppendImage,    // append archives only, kind 1
    kGraphicsImage,  // graphics archives only
    kMusic,          // vt_bgm.vlt
    kMpegMovie,      // vt_anim.vlt
    kOggMovie,       // vt_ogm.vlt
    kAppendOgg,      // append archives, kind 2
    kAppendMpeg,     // append archives, kind 7
};

class ReadOnlyFile;

enum class FolderKind { kVoices = 0, kSoundEffects = 1, kPictures = 2 };

class ArchiveSet {
  public:
    // Archive slots.
    static constexpr int kArchiveCount = 25;
    static constexpr int AppendArchive(int n) { return n - 1; }         // n = 1..9
    static constexpr int ScriptArchive(int n) { return 9 + n - 1; }     // 1 = vt_scr.vlt, 2, 3
    static constexpr int GraphicsArchive(int n) { return 12 + n - 1; }  // 1 = vt_gra.vlt, 2..10
    static constexpr int kMusicArchive = 22;
    static constexpr int kOggMovieArchive = 23;
    static constexpr int kMpegMovieArchive = 24;
    static constexpr int kFolderCount = 10;

    ArchiveSet();

    // Opens every archive of the game folder (and "vt_anim.vlt" from the disc folder when the
    // game folder has none) and the folder markers. 0, or 1 when "vt_scr.vlt" is missing or
    // malformed. Missing or malformed archives are skipped; their lookups simply fail.
    int OpenArchives(const std::filesystem::path& gameDir,
                     const std::filesystem::path& discDir = {});

    EntryRef FindEntry(LookupKind kind, std::string_view name) const;

    const std::filesystem::path& gameDir() const { return gameDir_; }
    // The archive's file name as the engine knows it ("vt_scr.vlt") and the file actually opened.
    const std::string& ArchiveFileName(int archive) const { return slots_.at(archive).fileName; }
    const std::filesystem::path& ArchivePath(int archive) const { return slots_.at(archive).path; }
    bool ArchivePresent(int archive) const { return slots_.at(archive).index.has_value(); }
    const ArchiveIndex* Index(int archive) const;

    // The stored fields of a found entry.
    int32_t EntryOffset(EntryRef e) const { return Record(e).offset; }
    int32_t EntrySize(EntryRef e) const { return Record(e).size; }
    int32_t EntryReadFlagBase(EntryRef e) const { return Record(e).readFlagBase; }
    int8_t EntryKind(EntryRef e) const { return Record(e).kind; }
    const std::string& EntryName(EntryRef e) const { return Record(e).name; }

    bool MusicArchivePresent() const { return ArchivePresent(kMusicArchive); }
    bool OggMovieArchivePresent() const { return ArchivePresent(kOggMovieArchive); }
    bool MpegMovieArchivePresent() const { return ArchivePresent(kMpegMovieArchive); }
    // Append archive n (1..9) opened with a valid header; scripts see these as S41..S49.
    bool AppendPresent(int n) const { return n >= 1 && n <= 9 && ArchivePresent(AppendArchive(n)); }

    // Folder n (1..10): "vt_cv\", "vt_cv2\" ... and whether its marker file exists.
    const std::string& FolderPrefix(FolderKind kind, int n) const;
    bool FolderPresent(FolderKind kind, int n) const;

    // Reads a whole entry with one seek and one read. nullopt (with `error`) when the archive
    // cannot be opened or the entry does not lie inside the file.
    std::optional<std::vector<uint8_t>> ReadEntry(EntryRef e, std::string* error = nullptr) const;
    // Copies an entry into a new file in blocks of 16 MiB. false (with `error`) on failure; a
    // partly written file is removed.
    bool CopyEntryToFile(EntryRef e, const std::filesystem::path& target,
                         std::string* error = nullptr) const;

  private:
    struct Slot {
        std::string fileName;
        std::filesystem::path path;
        std::optional<ArchiveIndex> index;
    };
    struct Folder {
        std::string prefix;
        bool present = false;
    };

    bool OpenOne(int archive, const std::filesystem::path& path, const HeaderCheck& check);
    void OpenInGameDir(int archive, const HeaderCheck& check);
    const ArchiveRecord& Record(EntryRef e) const;
    const ArchiveRecord* OpenEntry(EntryRef e, ReadOnlyFile* file, std::string* error) const;
    EntryRef FindIn(int archive, std::string_view upperName, uint64_t hash) const;
    EntryRef FindInOfKind(int archive, std::string_view upperName, uint64_t hash,
                          int8_t kind) const;
    EntryRef FindInAppend(std::string_view upperName, uint64_t hash, int8_t kind) const;

    std::filesystem::path gameDir_;
    std::array<Slot, kArchiveCount> slots_;
    std::array<std::array<Folder, kFolderCount>, 3> folders_;
};

}  // namespace velt
