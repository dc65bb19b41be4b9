/*
 * Finds and reads entries in the .vlt archives of one game folder. OpenArchives must run first. It
 * opens each archive slot by reading only the header and index, and it notes which numbered
 * folders have their marker file. FindEntry upper-cases and hashes a name once, then searches the
 * slots for the lookup kind, higher numbers first. ReadEntry and CopyEntryToFile reopen the
 * archive on each call and check the entry against the file's current size.
 */
#include "archive/archive_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "base/paths.h"
#include "base/sjis.h"

namespace velt {
namespace fs = std::filesystem;

namespace {

// Copies go through at most 16 MiB at a time, so a 40 MiB entry moves as 16, 16 and 8 MiB.
constexpr size_t kCopyBlock = 16 * 1024 * 1024;

}  // namespace

// A read-only file descriptor that closes itself.
class ReadOnlyFile {
  public:
    ReadOnlyFile() = default;
    explicit ReadOnlyFile(const fs::path& path) { Open(path); }
    ~ReadOnlyFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    void Open(const fs::path& path) {
        if (fd_ >= 0) ::close(fd_);
        // Any earlier descriptor is closed first; a failed open leaves fd_ at -1, which ok and
        // Size report.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    // The file's size, or -1.
    int64_t Size() const {
        struct stat st {};
        // Anything but a regular file, such as a directory with the archive's name, has no size.
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
        return st.st_size;
    }
    // Reads exactly `size` bytes at `offset`.
    bool ReadAt(uint64_t offset, uint8_t* out, size_t size) const {
        while (size > 0) {
            ssize_t n = ::pread(fd_, out, size, static_cast<off_t>(offset));
            // A read interrupted by a signal is retried, a short read continues where it stopped,
            // and end of file before size bytes is failure.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            out += n;
            offset += static_cast<uint64_t>(n);
            size -= static_cast<size_t>(n);
        }
        return true;
    }

  private:
    int fd_ = -1;
};

namespace {

std::string NumberedName(const char* base, int n) {
    // The first of a series has no number: ("vt_scr", 1) gives vt_scr.vlt, and ("vt_scr", 2) gives
    // vt_scr2.vlt.
    return n <= 1 ? std::string(base) + ".vlt" : std::string(base) + std::to_string(n) + ".vlt";
}

}  // namespace

ArchiveSet::ArchiveSet() {
    for (int n = 1; n <= 9; ++n)
        slots_[AppendArchive(n)].fileName = "vt_apnd" + std::to_string(n) + ".vlt";
    for (int n = 1; n <= 3; ++n) slots_[ScriptArchive(n)].fileName = NumberedName("vt_scr", n);
    for (int n = 1; n <= 10; ++n) slots_[GraphicsArchive(n)].fileName = NumberedName("vt_gra", n);
    slots_[kMusicArchive].fileName = "vt_bgm.vlt";
    slots_[kOggMovieArchive].fileName = "vt_ogm.vlt";
    slots_[kMpegMovieArchive].fileName = "vt_anim.vlt";
    const char* folderBases[3] = {"vt_cv", "vt_se", "vt_pg"};
    for (int k = 0; k < 3; ++k) {
        for (int n = 1; n <= kFolderCount; ++n) {
            std::string marker = NumberedName(folderBases[k], n);
            // Drops ".vlt" and adds a backslash: vt_se3.vlt gives the prefix vt_se3\.
            folders_[k][n - 1].prefix = marker.substr(0, marker.size() - 4) + "\\";
        }
    }
}

bool ArchiveSet::OpenOne(int archive, const fs::path& path, const HeaderCheck& check) {
    Slot& slot = slots_[archive];
    // The index is dropped and the path recorded before anything can fail, so a failed open leaves
    // a path but no index.
    slot.index.reset();
    slot.path = path;
    ReadOnlyFile file(path);
    int64_t fileSize = file.Size();
    // Also catches a missing or non-regular file, whose Size is -1.
    if (fileSize < static_cast<int64_t>(kArchiveHeaderSize)) return false;
    std::vector<uint8_t> data(kArchiveHeaderSize);
    if (!file.ReadAt(0, data.data(), data.size())) return false;
    size_t indexBytes = ArchiveIndex::IndexBytes(data);
    // A header whose record size times count exceeds the file is refused before the buffer grows
    // to that size.
    if (indexBytes > static_cast<uint64_t>(fileSize))
        return false;  // the index lies about its size
    data.resize(indexBytes);
    // resize keeps the 16 header bytes already read; an index of zero records needs no second
    // read.
    if (indexBytes > kArchiveHeaderSize &&
        !file.ReadAt(kArchiveHeaderSize, data.data() + kArchiveHeaderSize,
                     indexBytes - kArchiveHeaderSize)) {
        return false;
    }
    slot.index = ArchiveIndex::Parse(data, static_cast<uint64_t>(fileSize), check);
    return slot.index.has_value();
}

void ArchiveSet::OpenInGameDir(int archive, const HeaderCheck& check) {
    if (auto path = ResolveGamePath(gameDir_, slots_[archive].fileName)) {
        // A file that is there but cannot be read as an archive is damaged: the game goes on
        // without it, and says so.
        if (!OpenOne(archive, *path, check))
            LogWarning(slots_[archive].fileName + " is damaged and not used");
    } else {
        slots_[archive].index.reset();
        slots_[archive].path.clear();
    }
}

int ArchiveSet::OpenArchives(const fs::path& gameDir, const fs::path& discDir) {
    gameDir_ = gameDir;
    for (int n = 1; n <= 9; ++n) OpenInGameDir(AppendArchive(n), AppendArchiveCheck());
    for (int n = 1; n <= 3; ++n) OpenInGameDir(ScriptArchive(n), ScriptArchiveCheck());
    for (int n = 1; n <= 10; ++n) OpenInGameDir(GraphicsArchive(n), GraphicsArchiveCheck());
    OpenInGameDir(kMusicArchive, PlainArchiveCheck());
    OpenInGameDir(kOggMovieArchive, PlainArchiveCheck());
    for (auto& kind : folders_) {
        for (auto& folder : kind) {
            std::string marker = folder.prefix.substr(0, folder.prefix.size() - 1) + ".vlt";
            // Folders are only marked present from their marker file, which is never opened as an
            // archive.
            folder.present = ResolveGamePath(gameDir_, marker).has_value();
        }
    }
    // The MPEG movies may stay on the disc when the game folder has none.
    OpenInGameDir(kMpegMovieArchive, PlainArchiveCheck());
    // The path is empty only when the game folder had no such file. A damaged file keeps the path
    // OpenOne recorded, so the disc is not tried then.
    if (slots_[kMpegMovieArchive].path.empty() && !discDir.empty()) {
        if (auto path = ResolveGamePath(discDir, slots_[kMpegMovieArchive].fileName)) {
            OpenOne(kMpegMovieArchive, *path, PlainArchiveCheck());
        }
    }
    // Only the first script archive is required; any other archive may be missing.
    return ArchivePresent(ScriptArchive(1)) ? 0 : 1;
}

const ArchiveIndex* ArchiveSet::Index(int archive) const {
    const auto& index = slots_.at(archive).index;
    return index ? &*index : nullptr;
}

const ArchiveRecord& ArchiveSet::Record(EntryRef e) const {
    // Throws when the archive has no index; e.record is used unchecked, so it must come from a
    // lookup on that index.
    return slots_.at(e.archive).index.value().record(e.record);
}

EntryRef ArchiveSet::FindIn(int archive, std::string_view upperName, uint64_t hash) const {
    const auto& index = slots_[archive].index;
    if (!index) return {};
    int r = index->Find(upperName, hash);
    return r < 0 ? EntryRef{} : EntryRef{archive, r};
}

EntryRef ArchiveSet::FindInOfKind(int archive, std::string_view upperName, uint64_t hash,
                                  int8_t kind) const {
    const auto& index = slots_[archive].index;
    if (!index) return {};
    int r = index->FindOfKind(upperName, hash, kind);
    return r < 0 ? EntryRef{} : EntryRef{archive, r};
}

EntryRef ArchiveSet::FindInAppend(std::string_view upperName, uint64_t hash, int8_t kind) const {
    // Searched from 9 down to 1, so the highest-numbered append archive holding the name and kind
    // wins.
    for (int n = 9; n >= 1; --n) {
        if (EntryRef e = FindInOfKind(AppendArchive(n), upperName, hash, kind)) return e;
    }
    return {};
}

EntryRef ArchiveSet::FindEntry(LookupKind kind, std::string_view name) const {
    std::string upper = SjisUpper(name);
    uint64_t h = ArchiveIndex::NameHash(upper);
    switch (kind) {
        case LookupKind::kScript:
            // Scripts in append archives come before the script archives, which are searched from
            // 3 down to 1.
            if (EntryRef e = FindInAppend(upper, h, kEntryScript)) return e;
            for (int n = 3; n >= 1; --n) {
                if (EntryRef e = FindIn(ScriptArchive(n), upper, h)) return e;
            }
            return {};
        case LookupKind::kAppendImage:
            return FindInAppend(upper, h, kEntryImage);
        case LookupKind::kGraphicsImage:
            for (int n = 10; n >= 1; --n) {
                if (EntryRef e = FindIn(GraphicsArchive(n), upper, h)) return e;
            }
            return {};
        case LookupKind::kMusic:
            return FindIn(kMusicArchive, upper, h);
        case LookupKind::kMpegMovie:
            return FindIn(kMpegMovieArchive, upper, h);
        case LookupKind::kOggMovie:
            return FindIn(kOggMovieArchive, upper, h);
        case LookupKind::kAppendOgg:
            return FindInAppend(upper, h, kEntryOgg);
        case LookupKind::kAppendMpeg:
            return FindInAppend(upper, h, kEntryMpeg);
    }
    return {};
}

const std::string& ArchiveSet::FolderPrefix(FolderKind kind, int n) const {
    // Unlike FolderPresent, this throws for n outside 1..kFolderCount instead of returning a
    // default.
    return folders_.at(static_cast<int>(kind)).at(n - 1).prefix;
}

bool ArchiveSet::FolderPresent(FolderKind kind, int n) const {
    if (n < 1 || n > kFolderCount) return false;
    return folders_[static_cast<int>(kind)][n - 1].present;
}

// Opens the archive of an entry and checks that the entry lies inside the file as it is now.
// The record, or nullptr with `error` set.
const ArchiveRecord* ArchiveSet::OpenEntry(EntryRef e, ReadOnlyFile* file,
                                           std::string* error) const {
    auto fail = [&](std::string why) -> const ArchiveRecord* {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (!e || !ArchivePresent(e.archive)) return fail("no such entry");
    const ArchiveRecord& r = Record(e);
    // Reopened and sized on each call, so an entry that no longer fits a file changed since
    // OpenArchives is refused, not read short.
    file->Open(slots_[e.archive].path);
    int64_t fileSize = file->Size();
    if (fileSize < 0) return fail("cannot open " + slots_[e.archive].fileName);
    if (r.size < 0 || r.offset < 0 || int64_t{r.offset} + r.size > fileSize) {
        return fail("entry " + r.name + " runs past the end of " + slots_[e.archive].fileName);
    }
    return &r;
}

std::optional<std::vector<uint8_t>> ArchiveSet::ReadEntry(EntryRef e, std::string* error) const {
    ReadOnlyFile file;
    const ArchiveRecord* r = OpenEntry(e, &file, error);
    if (!r) return std::nullopt;
    // A zero-size entry gives an empty vector, since ReadAt with nothing to read succeeds.
    std::vector<uint8_t> data(static_cast<size_t>(r->size));
    if (!file.ReadAt(static_cast<uint64_t>(r->offset), data.data(), data.size())) {
        if (error) *error = "cannot read entry " + r->name + " of " + slots_[e.archive].fileName;
        return std::nullopt;
    }
    return data;
}

bool ArchiveSet::CopyEntryToFile(EntryRef e, const fs::path& target, std::string* error) const {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    ReadOnlyFile file;
    const ArchiveRecord* entry = OpenEntry(e, &file, error);
    if (!entry) return false;
    const ArchiveRecord& r = *entry;
    // Allocated before the file is made: a failing allocation leaves neither file nor handle.
    std::vector<uint8_t> block(std::min<size_t>(kCopyBlock, static_cast<size_t>(r.size)));
    std::FILE* out = std::fopen(target.c_str(), "wb");
    if (!out) return fail("cannot create " + target.string() + ": " + std::strerror(errno));
    uint64_t done = 0;
    bool ok = true;
    while (ok && done < static_cast<uint64_t>(r.size)) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), r.size - done));
        ok = file.ReadAt(r.offset + done, block.data(), n) &&
             std::fwrite(block.data(), 1, n, out) == n;
        done += n;
    }
    // fclose runs before ok is tested, so the handle is always closed, and its result counts
    // because buffered data can fail on the flush.
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::error_code ec;
        // A partial copy is removed; the error_code form keeps a failed removal from throwing.
        fs::remove(target, ec);
        return fail("cannot copy entry " + r.name + " to " + target.string());
    }
    return true;
}

}  // namespace velt
