// velt-tool pack / list / extract / image: archives of every kind and the engine image format.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "archive/archive_index.h"
#include "archive/archive_writer.h"
#include "archive/image_codec.h"
#include "base/bytes.h"
#include "base/encoding.h"
#include "base/file_io.h"
#include "base/paths.h"
#include "base/sjis.h"
#include "platform/image_file.h"
#include "tools/commands.h"

namespace velt::tool {

namespace fs = std::filesystem;

namespace {

// The pack usage text. Pack prints it for an unknown "--" option, for a missing --kind, or for
// fewer than two positional arguments, since it needs the output archive and at least one input.
constexpr const char* kPackUsage =
    "velt-tool pack --kind scripts|graphics|append|music|ogm|anim [--read-flag-base N] OUT.vlt "
    "INPUT...\n"
    "  compiled scripts get consecutive read-flag ranges from N (default 0; -1: none), one\n"
    "  number per source line; definition tables get none.\n"
    "  INPUT is a file or a folder (its files in name order); NAME=FILE sets the entry name,\n"
    "  otherwise it is the file name without its extension. PNG files become engine images in\n"
    "  graphics and append archives; append entries take their kind from the extension\n"
    "  (.cmp script, .png or other pictures image, .ogg Ogg, .mpg MPEG).";
constexpr const char* kListUsage = "velt-tool list ARCHIVE";
constexpr const char* kExtractUsage =
    "velt-tool extract ARCHIVE [NAME...] -o DIR [--decode]\n"
    "  script entries are written descrambled; --decode writes engine images as PNG.";
constexpr const char* kImageUsage =
    "velt-tool image encode IN.png OUT   (picture -> engine image)\n"
    "       velt-tool image decode IN OUT.png   (engine image -> PNG)";

// Lower-cases byte by byte with the C tolower. Each char goes through unsigned char first because
// tolower is undefined for negative values, and bytes above 0x7F, as in Shift_JIS or UTF-8, are
// negative when char is signed. Here it is only used on file extensions.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The --kind word must match exactly and is case-sensitive: "Graphics" gives nullopt, and Pack
// then fails with "unknown archive kind".
std::optional<ArchiveKind> ParseKind(const std::string& s) {
    static const std::map<std::string, ArchiveKind> kinds = {
        {"scripts", ArchiveKind::kScripts}, {"graphics", ArchiveKind::kGraphics},
        {"append", ArchiveKind::kAppend},   {"music", ArchiveKind::kMusic},
        {"ogm", ArchiveKind::kOggMovies},   {"anim", ArchiveKind::kMpegMovies}};
    auto it = kinds.find(s);
    if (it == kinds.end()) return std::nullopt;
    return it->second;
}

// A picture file as B, G, R, A bytes.
std::optional<DecodedImage> ReadPicture(const std::string& path, std::string* error) {
    auto surface = DecodeImageFile(path);
    if (!surface) {
        *error = "cannot read the picture " + path;
        return std::nullopt;
    }
    Surface s = surface->To32();
    DecodedImage image{s.width, s.height, std::vector<uint8_t>(size_t(s.width) * s.height * 4)};
    for (size_t i = 0; i < s.pixels.size(); ++i) {
        // A picture without an alpha channel gets 0xFF in the top byte of every pixel, so it comes
        // out fully opaque instead of fully transparent.
        uint32_t v = s.hasAlpha ? s.pixels[i] : (s.pixels[i] | 0xFF000000u);
        StoreU32(&image.pixels[i * 4], v);
    }
    return image;
}

// The error text is set in one of two places: by ReadPicture when the file cannot be decoded, or
// here when EncodeEngineImage returns nothing. The message reports that second case as the picture
// being too large.
std::optional<std::vector<uint8_t>> EncodePictureFile(const std::string& path, std::string* error) {
    auto image = ReadPicture(path, error);
    if (!image) return std::nullopt;
    auto encoded = EncodeEngineImage(image->width, image->height, image->pixels);
    if (!encoded) *error = path + ": picture too large for the engine image format";
    return encoded;
}

bool WritePng(const DecodedImage& image, const std::string& path, std::string* error) {
    Surface s(image.width, image.height);
    // This reverses ReadPicture. Each four-byte group is loaded back as one 32-bit pixel, with its
    // alpha kept as stored.
    for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = LoadU32(&image.pixels[i * 4]);
    return SaveSurfacePng(s, path, error);
}

// ---- pack ----

struct PackInput {
    std::string name;  // Shift_JIS
    fs::path file;
};

// An entry name as stored: in the archive's code page, upper-cased as the engine compares it.
std::string StoredName(const std::string& utf8) {
    // When the UTF-8 name cannot be converted to Shift_JIS, the UTF-8 bytes themselves are
    // upper-cased and stored.
    auto sjis = FromUtf8(utf8);
    return SjisUpper(sjis ? *sjis : utf8);
}

// The entry name of a file: its name without the extension.
std::string EntryNameFor(const fs::path& file) {
    // stem() removes only the last extension, so "a.b.png" becomes the entry "A.B".
    return StoredName(file.stem().string());
}

// Adds the entries for one INPUT argument. "NAME=FILE" is split only when the whole argument is
// not an existing path, so a file whose own name contains "=" is still packed as itself. A folder
// adds only its regular files, not its subfolders, each named from its own file; a NAME for a
// folder is refused.
bool CollectInputs(const std::string& arg, std::vector<PackInput>* inputs, std::string* error) {
    std::string name;
    std::string path = arg;
    if (auto eq = arg.find('='); eq != std::string::npos && !fs::exists(arg)) {
        name = StoredName(arg.substr(0, eq));
        path = arg.substr(eq + 1);
    }
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        if (!name.empty()) {
            *error = "NAME=FOLDER is not allowed: " + arg;
            return false;
        }
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(path, ec)) {
            if (e.is_regular_file()) files.push_back(e.path());
        }
        // directory_iterator yields files in no fixed order. Sorting by path gives the name order
        // that the usage text promises and keeps repeated packs identical.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) inputs->push_back({EntryNameFor(f), f});
        return true;
    }
    if (!fs::is_regular_file(path, ec)) {
        *error = "no such file: " + path;
        return false;
    }
    inputs->push_back({name.empty() ? EntryNameFor(path) : name, path});
    return true;
}

int8_t AppendKindFor(const fs::path& file) {
    // The extension is compared lower-cased, so ".OGG" counts as Ogg. Every unrecognised extension
    // falls through to an image entry, not only picture extensions.
    std::string ext = Lower(file.extension().string());
    if (ext == ".cmp") return kEntryScript;
    if (ext == ".ogg") return kEntryOgg;
    if (ext == ".mpg" || ext == ".mpeg") return kEntryMpeg;
    return kEntryImage;
}

// Number of source lines a compiled script declares (its read-flag numbers), from its header.
int32_t ScriptLineCount(const std::vector<uint8_t>& container) {
    // The line count is the 16-bit value at byte 12. Data shorter than 16 bytes counts as zero
    // lines, so it still takes one read-flag number.
    return container.size() >= 16 ? LoadU16(container.data() + 12) : 0;
}

// A definition table: a container whose code is the single end byte. Tables keep no read flags.
bool IsDefinitionTable(const std::vector<uint8_t>& container) {
    // All three conditions must hold: at least 17 bytes, the 32-bit value 1 at byte 4, and a zero
    // at byte 16.
    return container.size() >= 17 && LoadU32(container.data() + 4) == 1 && container[16] == 0;
}

// Options may appear in any order among the positionals; the first positional is the output and
// the rest are inputs. All inputs are collected first, so a missing file stops the command before
// anything is read. Then each entry is read or encoded, given its kind and read-flag base, and the
// archive is built and written.
int Pack(const Args& args) {
    std::optional<ArchiveKind> kind;
    int64_t readFlagBase = 0;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--kind" && i + 1 < args.size()) {
            kind = ParseKind(args[++i]);
            if (!kind) return Fail("unknown archive kind " + args[i]);
        } else if (args[i] == "--read-flag-base" && i + 1 < args.size()) {
            char* end = nullptr;
            // Base 10. A non-zero *end means characters trail the number, and the accepted range
            // is -1 to INT32_MAX.
            readFlagBase = std::strtoll(args[++i].c_str(), &end, 10);
            if (*end || readFlagBase < -1 || readFlagBase > INT32_MAX)
                return Fail("bad read-flag base " + args[i]);
        } else if (args[i].starts_with("--")) {
            return Usage(kPackUsage);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (!kind || positional.size() < 2) return Usage(kPackUsage);

    std::vector<PackInput> inputs;
    std::string error;
    for (size_t i = 1; i < positional.size(); ++i) {
        if (!CollectInputs(positional[i], &inputs, &error)) return Fail(error);
    }
    std::vector<ArchiveEntryInput> entries;
    for (const auto& in : inputs) {
        ArchiveEntryInput e;
        e.name = in.name;
        bool png = Lower(in.file.extension().string()) == ".png";
        // PNG files are encoded only for graphics and append archives; in any other kind a .png is
        // stored byte for byte.
        if (png && (*kind == ArchiveKind::kGraphics || *kind == ArchiveKind::kAppend)) {
            auto encoded = EncodePictureFile(in.file.string(), &error);
            if (!encoded) return Fail(error);
            e.data = std::move(*encoded);
        } else {
            auto data = ReadWholeFile(in.file);
            if (!data) return Fail("cannot read " + in.file.string());
            e.data = std::move(*data);
        }
        // Only append archives record a per-entry kind; entries of every other kind get 0.
        e.kind = *kind == ArchiveKind::kAppend ? AppendKindFor(in.file) : 0;
        // Every script gets its own range of read-flag numbers, one per source line.
        bool script = *kind == ArchiveKind::kScripts ||
                      (*kind == ArchiveKind::kAppend && e.kind == kEntryScript);
        // Example: with the base at 100, a script declaring 20 lines gets base 100 and the next
        // script starts at 121 (20 + 1). Definition tables, and every script when the base is -1,
        // get -1 and leave the counter where it is.
        if (script && readFlagBase >= 0 && !IsDefinitionTable(e.data)) {
            e.readFlagBase = static_cast<int32_t>(readFlagBase);
            readFlagBase += ScriptLineCount(e.data) + 1;
            // readFlagBase is 64-bit, so the sum can be checked against INT32_MAX before the next
            // entry casts it down to int32_t.
            if (readFlagBase > INT32_MAX) return Fail("read-flag numbers overflow");
        } else {
            e.readFlagBase = -1;
        }
        entries.push_back(std::move(e));
    }
    auto archive = BuildArchive(*kind, entries, &error);
    if (!archive) return Fail(error);
    // The archive is written only after every entry has been read and encoded, so a failing input
    // leaves any existing output untouched.
    if (!WriteFileAtomically(positional[0], *archive, &error))
        return Fail("cannot write " + positional[0] + ": " + error);
    return 0;
}

// ---- list / extract ----

// An archive's header and index; entries are read one at a time, so large movie archives are
// never loaded whole.
struct OpenedArchive {
    std::string path;
    ArchiveIndex index;
    char type = 0;  // '0', '1', '2', or 0 for music and movie archives

    // Opens the file again for each entry and reads exactly r.size bytes at r.offset. A failed
    // seek or a short read gives nullopt. Extract checks EntryInFile before calling this.
    std::optional<std::vector<uint8_t>> ReadEntry(const ArchiveRecord& r) const {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> data(static_cast<size_t>(r.size));
        if (!in.seekg(r.offset) || !in.read(reinterpret_cast<char*>(data.data()), r.size))
            return std::nullopt;
        return data;
    }
};

// Reads the fixed-size header and asks IndexBytes how long the index is. It reads that many bytes
// only when they fit within the file size, and lets Parse judge what it gets.
std::optional<OpenedArchive> OpenArchiveFile(const std::string& path, std::string* error) {
    std::error_code ec;
    uint64_t fileSize = fs::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> head(kArchiveHeaderSize);
    if (ec || !in ||
        !in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()))) {
        *error = "cannot read the archive header of " + path;
        return std::nullopt;
    }
    size_t indexBytes = ArchiveIndex::IndexBytes(head);
    std::vector<uint8_t> bytes = head;
    // When the claimed index is longer than the file, only the header is handed to Parse, together
    // with the real file size.
    if (indexBytes <= fileSize) {
        bytes.resize(indexBytes);
        in.read(reinterpret_cast<char*>(bytes.data() + head.size()),
                static_cast<std::streamsize>(indexBytes - head.size()));
    }
    char type = 0;
    HeaderCheck check = PlainArchiveCheck();
    // The header picks the type and the check. "VT" followed by 'E','0' is a script archive. "VT"
    // with any third byte followed by '1' or '2' is a graphics or append archive. Anything else is
    // plain, with type 0.
    if (head[0] == 'V' && head[1] == 'T') {
        switch (head[3]) {
            case '0':
                if (head[2] == 'E') {
                    type = '0';
                    check = ScriptArchiveCheck();
                }
                break;
            case '1':
                type = '1';
                check = GraphicsArchiveCheck();
                break;
            case '2':
                type = '2';
                check = AppendArchiveCheck();
                break;
        }
    }
    auto index = ArchiveIndex::Parse(bytes, fileSize, check, error);
    if (!index) {
        *error = path + ": " + *error;
        return std::nullopt;
    }
    return OpenedArchive{path, std::move(*index), type};
}

const char* KindName(int8_t kind) {
    switch (kind) {
        case kEntryScript:
            return "script";
        case kEntryImage:
            return "image";
        case kEntryOgg:
            return "ogg";
        case kEntryMpeg:
            return "mpeg";
        default:
            // Kinds that are not one of the four known ones are shown as "?" rather than rejected.
            return "?";
    }
}

// Takes exactly one argument. The kind column is filled only for append archives and the read-flag
// base only for script and append archives. Records that run past the end of the file are still
// listed, with a note.
int List(const Args& args) {
    if (args.size() != 1) return Usage(kListUsage);
    std::string error;
    auto archive = OpenArchiveFile(args[0], &error);
    if (!archive) return Fail(error);
    const char* typeName = archive->type == '0'   ? "scripts"
                           : archive->type == '1' ? "graphics"
                           : archive->type == '2' ? "append"
                                                  : "plain";
    std::printf("# %s archive, %zu records of %u bytes\n", typeName, archive->index.size(),
                archive->index.recordSize());
    std::printf("%-24s %-7s %10s %10s %12s\n", "NAME", "KIND", "SIZE", "OFFSET", "READFLAGBASE");
    for (size_t i = 0; i < archive->index.size(); ++i) {
        const ArchiveRecord& r = archive->index.record(i);
        std::string kind = archive->type == '2' ? KindName(r.kind) : "-";
        std::string base =
            (archive->type == '0' || archive->type == '2') ? std::to_string(r.readFlagBase) : "-";
        std::printf("%-24s %-7s %10d %10d %12s%s\n", SjisToUtf8Lossy(r.name).c_str(), kind.c_str(),
                    r.size, r.offset, base.c_str(),
                    archive->index.EntryInFile(i) ? "" : "  (past the end of the file)");
    }
    return 0;
}

// The extension an extracted entry gets, by what it holds.
std::string ExtensionFor(const OpenedArchive& archive, const ArchiveRecord& r, bool decodedImage) {
    // The image test comes first, so --decode changes only images (.img to .png). Unknown append
    // kinds and plain archives get ".bin".
    bool image = archive.type == '1' || (archive.type == '2' && r.kind == kEntryImage);
    if (image) return decodedImage ? ".png" : ".img";
    if (archive.type == '0' || (archive.type == '2' && r.kind == kEntryScript)) return ".cmp";
    if (archive.type == '2' && r.kind == kEntryOgg) return ".ogg";
    if (archive.type == '2' && r.kind == kEntryMpeg) return ".mpg";
    return ".bin";
}

// The first non-option word is the archive and later ones are entry names. Names go through
// StoredName so they match the stored upper-case Shift_JIS form. "-o DIR" and "--decode" may
// appear anywhere.
int Extract(const Args& args) {
    std::string archivePath, outDir;
    bool decode = false;
    std::vector<std::string> names;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) {
            outDir = args[++i];
        } else if (args[i] == "--decode") {
            decode = true;
        } else if (args[i].starts_with("-")) {
            return Usage(kExtractUsage);
        } else if (archivePath.empty()) {
            archivePath = args[i];
        } else {
            names.push_back(StoredName(args[i]));
        }
    }
    if (archivePath.empty() || outDir.empty()) return Usage(kExtractUsage);
    std::string error;
    auto archive = OpenArchiveFile(archivePath, &error);
    if (!archive) return Fail(error);
    std::error_code ec;
    fs::create_directories(outDir, ec);
    // The error from create_directories is ignored; whether the folder exists afterwards decides
    // success.
    if (!fs::is_directory(outDir)) return Fail("cannot create " + outDir);

    std::vector<size_t> chosen;
    // With no names given, every named record is extracted once. Records with empty names are
    // skipped, and for a repeated name only the first record is kept. With names given, each must
    // be found, or the command stops before writing anything.
    if (names.empty()) {
        std::set<std::string> seen;
        for (size_t i = 0; i < archive->index.size(); ++i) {
            const std::string& n = archive->index.record(i).name;
            if (n.empty()) continue;
            if (!seen.insert(n).second) {
                std::fprintf(stderr,
                             "velt-tool: %s: a later record of the same name is hidden, skipped\n",
                             SjisToUtf8Lossy(n).c_str());
                continue;
            }
            chosen.push_back(i);
        }
    } else {
        for (const auto& n : names) {
            int i = archive->index.Find(n);
            if (i < 0) return Fail("no entry " + SjisToUtf8Lossy(n) + " in " + archivePath);
            chosen.push_back(static_cast<size_t>(i));
        }
    }
    // Per-entry failures are reported and counted, and the remaining entries are still extracted;
    // the result is 1 if any entry failed.
    int failures = 0;
    for (size_t i : chosen) {
        const ArchiveRecord& r = archive->index.record(i);
        std::string shown = SjisToUtf8Lossy(r.name);
        auto fail = [&](const std::string& why) {
            std::fprintf(stderr, "velt-tool: %s: %s\n", shown.c_str(), why.c_str());
            ++failures;
        };
        if (!archive->index.EntryInFile(i)) {
            fail("entry runs past the end of the archive");
            continue;
        }
        auto read = archive->ReadEntry(r);
        if (!read) {
            fail("cannot read the entry");
            continue;
        }
        std::vector<uint8_t>& data = *read;
        // Script archive entries are descrambled before they are written, so the extracted .cmp
        // files hold the descrambled code.
        if (archive->type == '0') DescrambleScript(data);
        bool image = archive->type == '1' || (archive->type == '2' && r.kind == kEntryImage);
        // Entry names are data: they must not reach outside the output folder.
        auto target =
            GamePathForWriting(outDir, r.name + ExtensionFor(*archive, r, decode && image));
        if (!target) {
            fail("the name is not usable as a file name in " + outDir);
            continue;
        }
        // Only images are decoded. With --decode, non-image entries are still written as their raw
        // bytes.
        if (decode && image) {
            auto decoded = DecodeEngineImage(data, &error);
            if (!decoded) {
                fail(error);
                continue;
            }
            if (!WritePng(*decoded, target->string(), &error)) fail(error);
        } else if (!WriteFileAtomically(*target, data, &error)) {
            fail(error);
        }
    }
    return failures ? 1 : 0;
}

// ---- image ----

int Image(const Args& args) {
    // Takes exactly three arguments: the verb, the input and the output. An unknown verb prints
    // the usage.
    if (args.size() != 3) return Usage(kImageUsage);
    std::string error;
    if (args[0] == "encode") {
        auto encoded = EncodePictureFile(args[1], &error);
        if (!encoded) return Fail(error);
        if (!WriteFileAtomically(args[2], *encoded, &error))
            return Fail("cannot write " + args[2] + ": " + error);
        return 0;
    }
    if (args[0] == "decode") {
        auto data = ReadWholeFile(args[1]);
        if (!data) return Fail("cannot read " + args[1]);
        auto decoded = DecodeEngineImage(*data, &error);
        if (!decoded) return Fail(args[1] + ": " + error);
        if (!WritePng(*decoded, args[2], &error))
            return Fail("cannot write " + args[2] + ": " + error);
        return 0;
    }
    return Usage(kImageUsage);
}

}  // namespace

// The public entry points only forward to the commands kept in the anonymous namespace.
int RunPack(const Args& args) {
    return Pack(args);
}
int RunList(const Args& args) {
    return List(args);
}
int RunExtract(const Args& args) {
    return Extract(args);
}
int RunImage(const Args& args) {
    return Image(args);
}

}  // namespace velt::tool
