// velt-tool build: a whole game folder from a source tree (layout in docs/build.md). Each output
// file is remade only when something that goes into it changed since the last build.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/image_codec.h"
#include "base/bytes.h"
#include "base/encoding.h"
#include "base/file_io.h"
#include "base/paths.h"
#include "base/sjis.h"
#include "game/config_text.h"
#include "game/installation_settings.h"
#include "platform/audio_wady.h"
#include "platform/audio_wav.h"
#include "platform/image_file.h"
#include "script/compiler.h"
#include "script/container.h"
#include "tools/build_state.h"
#include "tools/commands.h"

namespace velt::tool {
namespace {

namespace fs = std::filesystem;

// Turns a source tree into a game folder through one Builder that RunBuild makes from the command
// line. Run loads the previous BuildState, reads build.txt (a --pictures option then overrides
// it), and calls one builder per kind of output. BuildConfig must come before BuildScripts because
// the compile options are decoded from config_. Every builder hands each output path to Output
// with a digest of its inputs, and Output either keeps the existing file or calls the maker.
// Errors are counted in errors_ rather than stopping the build, and the new state is saved even
// when some outputs failed.
constexpr const char* kBuildUsage =
    "velt-tool build SRC_DIR OUT_DIR [--all] [--pictures archive|folder]\n"
    "  SRC_DIR holds config.txt, scripts/*.S, pictures/ and system/ (PNG), music/ (WAV and\n"
    "  loops.txt), voices/ and effects/ (Ogg), movies/ (.mpg, .ogv), vt_jpg/ (numbered JPEG\n"
    "  frames), and optionally build.txt; see docs/build.md.\n"
    "  Only outputs whose inputs changed are remade; --all remakes every one.";

// Bumped when the tool makes different bytes from the same sources, so old outputs are remade.
constexpr uint64_t kBuildFormat = 1;

// One read-flag number per script line; the read-text table holds this many.
constexpr int64_t kReadFlagCount = 524288;

// Casting to unsigned char keeps bytes above 0x7F, such as Shift_JIS lead bytes, from reaching
// tolower as negative values.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Strips ASCII whitespace from both ends, so " a b \r" becomes "a b". An all-space input gives an
// empty string.
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// The view points into `bytes` and is valid only while that vector is alive and unchanged.
std::string_view AsText(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Accepts only plain decimal digits: no sign, no spaces and no empty text.
bool ParseNumber(const std::string& text, uint32_t* out) {
    // At most 10 digits can never overflow the uint64_t below, since 9999999999 fits easily. A
    // longer text is rejected before any arithmetic is done.
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    // A value of 10 digits can still be above the uint32_t range. For example, "4294967296" gives
    // 0x100000000 and is rejected.
    if (v > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// Pairs a source path with the name it is stored under in archives and scripts. FilesIn is the
// only place that makes these.
struct SourceFile {
    fs::path path;
    std::string name;  // entry name: the file name without its extension, Shift_JIS, upper-cased
};

// One Builder serves one build. Run is meant to be called once, because produced_, now_ and the
// counters only ever grow.
class Builder {
  public:
    Builder(fs::path src, fs::path out, bool all)
        : src_(std::move(src)), out_(std::move(out)), all_(all) {}

    // An empty loosePictures means the value from build.txt, or the archive default, stays in
    // force.
    int Run(std::optional<bool> loosePictures) {
        if (!fs::is_directory(src_)) return Fail("no source folder " + src_.string());
        std::error_code ec;
        fs::create_directories(out_, ec);
        if (!fs::is_directory(out_)) return Fail("cannot create " + out_.string());
        // old_ is only read from. now_ collects the digests of this build and replaces the state
        // file at the end.
        old_ = BuildState::Load(out_);

        ReadSettings();
        if (loosePictures) loosePictures_ = *loosePictures;
        // A bad build.txt stops the build before any output is touched.
        if (errors_) return 1;

        BuildConfig();
        BuildScripts();
        BuildPictures();
        BuildMusic();
        BuildSoundFolder("voices", "vt_cv");
        BuildSoundFolder("effects", "vt_se");
        BuildLooseTextFiles();
        BuildMovies(".mpg", ArchiveKind::kMpegMovies, "vt_anim.vlt");
        BuildMovies(".ogv", ArchiveKind::kOggMovies, "vt_ogm.vlt");
        BuildFrameFolder("vt_jpg");
        // This must run after every builder has added its paths to produced_. Otherwise outputs
        // made in this build would be deleted.
        RemoveStaleOutputs();
        NoteSourceTree();

        std::string error;
        // The state is saved even after errors. Outputs that failed have no entry in now_, so the
        // next build remakes them.
        if (!now_.Save(out_, &error)) return Fail("cannot write the build state: " + error);
        std::printf("velt-tool build: %d made, %d up to date%s\n", made_, kept_,
                    errors_ ? ", with errors" : "");
        return errors_ ? 1 : 0;
    }

  private:
    // "FILE:LINE: message" (without the line when it is 0), as compilers print them.
    void Error(const fs::path& file, int line, const std::string& message) {
        // Every report goes through here, so errors_ counts each one and Run can return 1.
        if (line > 0)
            std::fprintf(stderr, "%s:%d: %s\n", file.string().c_str(), line, message.c_str());
        else
            std::fprintf(stderr, "%s: %s\n", file.string().c_str(), message.c_str());
        ++errors_;
    }

    // `make` writes the output at the path it is given and reports its own errors.
    void Output(const std::string& rel, const std::string& digest,
                const std::function<bool(const fs::path&)>& make) {
        // The path is marked as produced even when `make` fails below. This keeps
        // RemoveStaleOutputs from deleting a file that still exists from the last build.
        produced_.insert(rel);
        const fs::path target = out_ / rel;
        const std::string* before = old_.DigestOf(rel);
        // An output is kept only if --all was not given, the last build recorded the same digest,
        // and the file is still on disk. A deleted output is therefore remade even when nothing
        // changed.
        if (!all_ && before && *before == digest && fs::exists(target)) {
            now_.Set(rel, digest);
            ++kept_;
            return;
        }
        std::error_code ec;
        // A failure here is not reported. `make` then fails to write and reports it.
        fs::create_directories(target.parent_path(), ec);
        // When `make` fails, nothing is recorded in now_. The next build finds no digest for this
        // path and tries again.
        if (make(target)) {
            now_.Set(rel, digest);
            ++made_;
        }
    }

    bool Write(const fs::path& target, std::span<const uint8_t> bytes) {
        std::string error;
        // WriteFileAtomically is given the whole byte span at once.
        if (WriteFileAtomically(target, bytes, &error)) return true;
        Error(target, 0, "cannot write: " + error);
        return false;
    }

    // The files of a source folder with the extension (any letter case), in name order. Names
    // that cannot be entry names are reported.
    std::vector<SourceFile> FilesIn(const std::string& folder, const std::string& ext) {
        std::vector<SourceFile> files;
        const fs::path dir = src_ / folder;
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) return files;
        std::vector<fs::path> paths;
        // The error_code form does not throw. An unreadable folder simply gives no files.
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (e.is_regular_file() && Lower(e.path().extension().string()) == ext)
                paths.push_back(e.path());
        // Sorting fixes the order of archive entries and of digest inputs. It also decides which
        // of two clashing files is kept: the first in path order.
        std::sort(paths.begin(), paths.end());
        std::map<std::string, fs::path> seen;
        for (const fs::path& p : paths) {
            const std::string stem = p.stem().string();
            // The stem must convert to Shift_JIS. Otherwise the name is rejected.
            auto sjis = FromUtf8(stem);
            // A "\" is a folder separator in game paths; such a name could not be found again.
            if (!sjis || stem.empty() || stem.find('\\') != std::string::npos || stem[0] == '.') {
                Error(p, 0,
                      "the file name cannot be an entry name (Shift_JIS, no \"\\\", no leading "
                      "\".\")");
                continue;
            }
            // Upper-casing makes names that differ only by case clash. For example, "bg01.png" and
            // "BG01.PNG" both become BG01, and the second is reported.
            std::string name = SjisUpper(*sjis);
            if (auto it = seen.find(name); it != seen.end()) {
                Error(p, 0, "the same entry name as " + it->second.string());
                continue;
            }
            seen[name] = p;
            files.push_back({p, std::move(name)});
        }
        return files;
    }

    // The kind string keeps outputs with the same inputs but different purposes from sharing a
    // digest.
    Digest Start(std::string_view kind) const {
        Digest d;
        d.Add(kBuildFormat).Add(kind);
        return d;
    }

    // Each file goes into the digest together with its entry name, so renaming a source changes
    // the digest even when its bytes do not.
    void AddFiles(Digest& d, const std::vector<SourceFile>& files) {
        for (const SourceFile& f : files)
            if (!d.AddFile(f.path, f.name)) Error(f.path, 0, "cannot read");
    }

    // build.txt: `pictures = archive|folder`, `script_encoding = shift_jis|utf-8`.
    // Calls `each(line number, name, value)` for every "name = value" line of a side file;
    // blank lines and "#" comments are skipped, other lines are reported with `expected`.
    template <class Each>
    void ReadNameValueLines(const fs::path& file, std::string_view expected, Each each) {
        auto bytes = ReadWholeFile(file);
        if (!bytes) return Error(file, 0, "cannot read");
        // Line numbers are 1-based for error messages.
        const auto lines = SplitSourceLines(AsText(*bytes));
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string line = Trim(lines[i]);
            const int n = static_cast<int>(i) + 1;
            if (line.empty() || line[0] == '#') continue;
            const size_t eq = line.find('=');
            if (eq == std::string::npos) {
                Error(file, n, "expected " + std::string(expected));
                continue;
            }
            // Only the key is trimmed here. The value is passed on raw, and each caller trims it.
            each(n, Trim(line.substr(0, eq)), line.substr(eq + 1));
        }
    }

    void ReadSettings() {
        const fs::path file = src_ / "build.txt";
        if (!fs::exists(file)) return;
        ReadNameValueLines(
            file, "name = value", [&](int n, const std::string& key, const std::string& rawValue) {
                // Values are matched in any letter case, but keys are not. "Pictures = Folder" is
                // unknown, while "pictures = Folder" selects the folder.
                const std::string value = Lower(Trim(rawValue));
                if (key == "pictures" && (value == "archive" || value == "folder")) {
                    loosePictures_ = value == "folder";
                } else if (key == "script_encoding" && (value == "shift_jis" || value == "utf-8")) {
                    utf8Scripts_ = value == "utf-8";
                } else if (key == "pictures" || key == "script_encoding") {
                    Error(file, n, "unknown value " + value + " for " + key);
                } else {
                    Error(file, n, "unknown setting " + key);
                }
            });
    }

    // config.txt -> _CONFIG.VLT. The compiler options of the scripts come from it too.
    void BuildConfig() {
        const fs::path file = src_ / "config.txt";
        auto text = ReadWholeFile(file);
        // Without config_, BuildScripts still runs but uses the default CompileOptions.
        if (!text) return Error(file, 0, "missing: every game needs its settings file");
        std::string error;
        auto bytes = BuildConfigFromText(AsText(*text), &error);
        if (!bytes) {
            // The text form reports "line N: message".
            int line = 0;
            if (error.starts_with("line ")) {
                const size_t colon = error.find(':');
                uint32_t v = 0;
                // ParseNumber rejects an empty number or a number with spaces. In that case the
                // line stays 0 and the message stays unchanged.
                if (colon != std::string::npos && ParseNumber(error.substr(5, colon - 5), &v)) {
                    line = static_cast<int>(v);
                    error = Trim(error.substr(colon + 1));
                }
            }
            return Error(file, line, error);
        }
        // Kept for BuildScripts and for the maker lambda, which reads config_ by reference.
        config_ = *bytes;
        Output("_CONFIG.VLT", Start("config").Add(config_).Hex(),
               [&](const fs::path& target) { return Write(target, config_); });
    }

    // scripts/*.S -> vt_scr.vlt, every code script with its own range of read-flag numbers.
    void BuildScripts() {
        const auto files = FilesIn("scripts", ".s");
        if (files.empty())
            return Error(src_ / "scripts", 0, "no .S scripts: a game needs at least _start.S");
        CompileOptions options;
        // config_ is empty when config.txt was missing or invalid. The default options are used
        // then.
        if (!config_.empty()) {
            const InstallationSettings settings = DecodeInstallationSettings(config_);
            options.pageWaitMode = settings.pageWaitMode;
            options.nameBracketMode = settings.nameBracketMode;
        }
        Digest d = Start("scripts");
        // The options and the encoding go into the digest. Changing them in config.txt or
        // build.txt recompiles the scripts even when no .S file changed.
        d.Add(uint64_t(options.pageWaitMode))
            .Add(uint64_t(options.nameBracketMode))
            .Add(uint64_t(utf8Scripts_));
        AddFiles(d, files);
        Output("vt_scr.vlt", d.Hex(),
               [&](const fs::path& target) { return CompileScripts(files, options, target); });
    }

    // The Shift_JIS lines of a script source; UTF-8 sources are converted line by line.
    std::optional<std::vector<std::string>> ScriptLines(const SourceFile& f) {
        auto bytes = ReadWholeFile(f.path);
        if (!bytes) {
            Error(f.path, 0, "cannot read");
            return std::nullopt;
        }
        std::string_view text = AsText(*bytes);
        // In Shift_JIS mode the lines are used as read, with no check.
        if (!utf8Scripts_) return SplitSourceLines(text);
        // Only a UTF-8 byte order mark is stripped, and only in UTF-8 mode.
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        std::vector<std::string> lines = SplitSourceLines(text);
        bool ok = true;
        for (size_t i = 0; i < lines.size(); ++i) {
            auto sjis = FromUtf8(lines[i]);
            // Every line is checked before giving up, so all bad lines of a file are reported in
            // one build.
            if (!sjis) {
                Error(f.path, static_cast<int>(i) + 1,
                      "not UTF-8, or a character Shift_JIS cannot hold");
                ok = false;
                continue;
            }
            lines[i] = std::move(*sjis);
        }
        if (!ok) return std::nullopt;
        return lines;
    }

    bool CompileScripts(const std::vector<SourceFile>& files, const CompileOptions& options,
                        const fs::path& target) {
        std::map<std::string, std::vector<std::string>> sources;
        std::map<std::string, fs::path> paths;
        bool readable = true;
        // All sources are read before any compile, so _DEF is available as global defines for
        // every script.
        for (const SourceFile& f : files) {
            auto lines = ScriptLines(f);
            if (!lines) {
                readable = false;
                continue;
            }
            sources[f.name] = std::move(*lines);
            paths[f.name] = f.path;
        }
        // One unreadable script stops the archive, but the other scripts have still been read and
        // reported.
        if (!readable) return false;
        // Names are upper-cased entry names, so _start.S in any letter case is found as _START.
        if (sources.find("_START") == sources.end()) {
            Error(src_ / "scripts", 0, "no _start.S: the engine starts there");
            return false;
        }

        ScriptCatalogue none;
        ScriptCompiler compiler(none, options);
        auto def = sources.find("_DEF");
        compiler.SetGlobalDefines(def != sources.end() ? def->second : std::vector<std::string>{});
        std::vector<ArchiveEntryInput> entries;
        int64_t nextReadFlag = 0;
        // Scripts are compiled in FilesIn order, and that order also decides each read-flag base.
        for (const SourceFile& f : files) {
            ArchiveEntryInput in;
            in.name = f.name;
            const CompiledScript script = compiler.CompileLines(f.name, sources[f.name]);
            in.data = WriteContainer(script);
            // The implicit END line after the last source line has a read flag too.
            if (!compiler.result_is_table()) {
                // For example, scripts of 100 and 50 source lines get bases 0 and 101, and
                // nextReadFlag ends at 152. Scripts for which result_is_table() is true get no
                // range.
                in.readFlagBase = static_cast<int32_t>(nextReadFlag);
                nextReadFlag += int64_t{script.source_lines} + 1;
            }
            entries.push_back(std::move(in));
        }
        for (const CompileError& e : compiler.errors())
            Error(paths[e.script], e.line + 1, SjisToUtf8Lossy(e.message));
        if (!compiler.errors().empty()) return false;
        // This is checked only after a clean compile, because the sum is only complete then.
        if (nextReadFlag > kReadFlagCount) {
            Error(src_ / "scripts", 0,
                  "the scripts have " + std::to_string(nextReadFlag) +
                      " lines; read flags exist for " + std::to_string(kReadFlagCount));
            return false;
        }
        std::string error;
        auto archive = BuildArchive(ArchiveKind::kScripts, entries, &error);
        if (!archive) {
            Error(target, 0, error);
            return false;
        }
        return Write(target, *archive);
    }

    // pictures/*.png and system/*.png -> the graphics archive, or loose in vt_pg/ with its marker.
    void BuildPictures() {
        std::vector<SourceFile> files = FilesIn("pictures", ".png");
        // Names from system/ must also differ from those in pictures/. On a clash the pictures/
        // file is kept and the system/ one is reported.
        for (SourceFile& f : FilesIn("system", ".png")) {
            auto same = std::find_if(files.begin(), files.end(),
                                     [&](const SourceFile& p) { return p.name == f.name; });
            if (same != files.end()) {
                Error(f.path, 0, "the same entry name as " + same->path.string());
                continue;
            }
            files.push_back(std::move(f));
        }
        // With no pictures, neither the archive nor the marker is made. Old ones are removed as
        // stale.
        if (files.empty()) return;
        if (loosePictures_) {
            // Each loose picture is its own output, so changing one picture does not rewrite the
            // others.
            for (const SourceFile& f : files) {
                Digest d = Start("loose picture");
                AddFiles(d, {f});
                Output("vt_pg/" + f.path.stem().string() + ".png", d.Hex(),
                       [&](const fs::path& target) {
                           // The picture is decoded only to check it. The bytes written are the
                           // PNG file unchanged, not a re-encoding.
                           if (!DecodeImageFile(f.path.string())) {
                               Error(f.path, 0, "not a picture this tool can read");
                               return false;
                           }
                           auto bytes = ReadWholeFile(f.path);
                           return bytes && Write(target, *bytes);
                       });
            }
            Marker("vt_pg.vlt");
            return;
        }
        Digest d = Start("graphics");
        AddFiles(d, files);
        Output("vt_gra.vlt", d.Hex(), [&](const fs::path& target) {
            std::vector<ArchiveEntryInput> entries;
            bool ok = true;
            // Every picture is tried before failing, so all bad files are reported in one build.
            for (const SourceFile& f : files) {
                auto encoded = EncodePicture(f.path);
                if (!encoded) {
                    ok = false;
                    continue;
                }
                entries.push_back({f.name, std::move(*encoded), 0, -1});
            }
            if (!ok) return false;
            std::string error;
            auto archive = BuildArchive(ArchiveKind::kGraphics, entries, &error);
            if (!archive) {
                Error(target, 0, error);
                return false;
            }
            return Write(target, *archive);
        });
    }

    std::optional<std::vector<uint8_t>> EncodePicture(const fs::path& file) {
        auto surface = DecodeImageFile(file.string());
        if (!surface) {
            Error(file, 0, "not a picture this tool can read");
            return std::nullopt;
        }
        // To32 gives one 32-bit value per pixel. The buffer holds 4 bytes for each.
        const Surface s = surface->To32();
        std::vector<uint8_t> pixels(size_t(s.width) * s.height * 4);
        for (size_t i = 0; i < s.pixels.size(); ++i)
            StoreU32(&pixels[i * 4], s.hasAlpha ? s.pixels[i] : (s.pixels[i] | 0xFF000000u));
        auto encoded = EncodeEngineImage(s.width, s.height, pixels);
        if (!encoded) Error(file, 0, "too large for the engine image format");
        return encoded;
    }

    // The marker file that makes the engine look into a folder of loose files.
    void Marker(const std::string& rel) {
        // The digest depends only on kBuildFormat and the kind. The empty marker is remade only
        // when it is missing, with --all, or after a format change.
        Output(rel, Start("marker").Hex(),
               [&](const fs::path& target) { return Write(target, {}); });
    }

    // `line` is the loops.txt line, kept so that checks made later against the WAV can point at
    // it.
    struct Loop {
        uint32_t start = 0, end = 0;
        int line = 0;
    };

    // music/loops.txt: "M01 = START [END]" in sample frames; END 0 or none is the end.
    std::map<std::string, Loop> ReadLoops(const fs::path& file) {
        std::map<std::string, Loop> loops;
        if (!fs::exists(file)) return loops;
        ReadNameValueLines(
            file, "TRACK = START [END]", [&](int n, std::string track, const std::string& rest) {
                // The track is upper-cased to match entry names, so "m01 = 0" applies to M01.wav.
                for (char& c : track)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                std::vector<std::string> values;
                // Splits on runs of whitespace, so "  100   2000 " gives "100" and "2000".
                for (size_t p = 0; p < rest.size();) {
                    while (p < rest.size() && std::isspace(static_cast<unsigned char>(rest[p])))
                        ++p;
                    size_t q = p;
                    while (q < rest.size() && !std::isspace(static_cast<unsigned char>(rest[q])))
                        ++q;
                    if (q > p) values.push_back(rest.substr(p, q - p));
                    p = q;
                }
                Loop loop;
                loop.line = n;
                // Zero values, more than two, or a part that is not a number all make the line
                // invalid. For example, "M01 = 10 20 30" is rejected.
                if (values.empty() || values.size() > 2 || !ParseNumber(values[0], &loop.start) ||
                    (values.size() == 2 && !ParseNumber(values[1], &loop.end))) {
                    return Error(file, n, "expected TRACK = START [END] in sample frames");
                }
                // A later line for the same track replaces an earlier one.
                loops[track] = loop;
            });
        return loops;
    }

    // The track name of a music file: "M" and two digits, 01 to 99.
    static bool IsTrackName(const std::string& name) {
        // This gets the upper-cased entry name, so m07.wav passes as M07.
        return name.size() == 3 && name[0] == 'M' &&
               std::isdigit(static_cast<unsigned char>(name[1])) &&
               std::isdigit(static_cast<unsigned char>(name[2])) && name != "M00";
    }

    // music/Mnn.wav -> "WADY" entries of vt_bgm.vlt, looping as music/loops.txt says.
    void BuildMusic() {
        const auto files = FilesIn("music", ".wav");
        const fs::path loopFile = src_ / "music" / "loops.txt";
        if (files.empty()) return;
        Digest d = Start("music");
        AddFiles(d, files);
        // loops.txt is in the digest, so editing only the loop points remakes vt_bgm.vlt.
        if (fs::exists(loopFile)) d.AddFile(loopFile, "loops.txt");
        Output("vt_bgm.vlt", d.Hex(), [&](const fs::path& target) {
            // Errors are counted from here, so problems found in loops.txt or the WAVs fail this
            // output only.
            const int errorsBefore = errors_;
            std::map<std::string, Loop> loops = ReadLoops(loopFile);
            std::vector<ArchiveEntryInput> entries;
            for (const SourceFile& f : files) {
                if (!IsTrackName(f.name)) {
                    Error(f.path, 0, "music files are named M01.wav to M99.wav after their track");
                    continue;
                }
                auto bytes = ReadWholeFile(f.path);
                PcmAudio pcm;
                std::string error;
                if (!bytes || !ParseWav(*bytes, &pcm, &error)) {
                    Error(f.path, 0, bytes ? error : "cannot read");
                    continue;
                }
                WadyEncodeOptions options;
                options.channels = pcm.channels;
                options.sampleRate = pcm.sampleRate;
                // A frame holds one sample per channel. For example, 88200 stereo samples are
                // 44100 frames.
                const uint32_t frames = static_cast<uint32_t>(pcm.samples.size() / pcm.channels);
                if (auto it = loops.find(f.name); it != loops.end()) {
                    const Loop& loop = it->second;
                    // For example, with 1000 frames, "200" loops from 200 to the end. "1000" fails
                    // because its start is not before the end, and "200 1200" fails because the
                    // end is past the last frame.
                    const uint32_t end = loop.end == 0 ? frames : loop.end;
                    if (loop.end > frames || loop.start >= end) {
                        Error(loopFile, loop.line,
                              "the loop of " + f.name + " must lie inside its " +
                                  std::to_string(frames) + " sample frames");
                        // Removing handled tracks leaves only tracks with no matching file for the
                        // report below.
                        loops.erase(it);
                        continue;
                    }
                    options.loopStartFrame = loop.start;
                    // loop.end is passed as written, so an END of 0 stays 0 here.
                    options.loopEndFrame = loop.end;
                    loops.erase(it);
                }
                entries.push_back({f.name, EncodeWady(pcm.samples, options), 0, -1});
            }
            // These entries name tracks for which no valid music file was handled above.
            for (const auto& [track, loop] : loops)
                Error(loopFile, loop.line, "no music file " + track + ".wav");
            if (errors_ != errorsBefore) return false;
            std::string error;
            auto archive = BuildArchive(ArchiveKind::kMusic, entries, &error);
            if (!archive) {
                Error(target, 0, error);
                return false;
            }
            return Write(target, *archive);
        });
    }

    // voices/*.ogg and effects/*.ogg are copied into the folder the engine reads them from.
    void BuildSoundFolder(const std::string& folder, const std::string& prefix) {
        const auto files = FilesIn(folder, ".ogg");
        if (files.empty()) return;
        for (const SourceFile& f : files) {
            Digest d = Start("sound");
            AddFiles(d, {f});
            // The output keeps the source stem as spelled, not the upper-cased entry name.
            Output(prefix + "/" + f.path.stem().string() + ".ogg", d.Hex(),
                   [&](const fs::path& target) {
                       auto bytes = ReadWholeFile(f.path);
                       if (!bytes) {
                           Error(f.path, 0, "cannot read");
                           return false;
                       }
                       // An Ogg stream starts with the capture pattern "OggS". A shorter or
                       // different file is rejected.
                       if (bytes->size() < 4 ||
                           std::string_view(AsText(*bytes)).substr(0, 4) != "OggS") {
                           Error(f.path, 0, "not an Ogg file");
                           return false;
                       }
                       return Write(target, *bytes);
                   });
        }
        // The marker is made whenever the folder had any .ogg file, even if some copies failed.
        Marker(prefix + ".vlt");
    }

    // files/*.txt are copied unchanged into the game folder, for the loose text files a game reads
    // from there (the character viewer's message file).
    void BuildLooseTextFiles() {
        for (const SourceFile& f : FilesIn("files", ".txt")) {
            Digest d = Start("text");
            AddFiles(d, {f});
            // These go at the top of the game folder under their full source file name, with no
            // marker.
            Output(f.path.filename().string(), d.Hex(), [&](const fs::path& target) {
                auto bytes = ReadWholeFile(f.path);
                if (!bytes) {
                    Error(f.path, 0, "cannot read");
                    return false;
                }
                return Write(target, *bytes);
            });
        }
    }

    // movies/*.mpg go into "vt_anim.vlt" by their name without the extension, movies/*.ogv into
    // "vt_ogm.vlt" by their name with ".OGV", as the engine looks them up.
    void BuildMovies(const std::string& ext, ArchiveKind kind, const std::string& archiveName) {
        const auto files = FilesIn("movies", ext);
        if (files.empty()) return;
        Digest d = Start("movies");
        AddFiles(d, files);
        Output(archiveName, d.Hex(), [&](const fs::path& target) {
            std::vector<ArchiveEntryInput> entries;
            for (const SourceFile& f : files) {
                auto bytes = ReadWholeFile(f.path);
                // Unlike pictures, the first unreadable movie ends this output at once.
                if (!bytes) {
                    Error(f.path, 0, "cannot read");
                    return false;
                }
                // The suffix is added to the upper-cased entry name. For example, intro.ogv is
                // stored as INTRO.OGV, while intro.mpg is stored as INTRO.
                const std::string name = kind == ArchiveKind::kOggMovies ? f.name + ".OGV" : f.name;
                entries.push_back({name, std::move(*bytes), 0, -1});
            }
            std::string error;
            auto archive = BuildArchive(kind, entries, &error);
            if (!archive) {
                Error(target, 0, error);
                return false;
            }
            return Write(target, *archive);
        });
    }

    // A folder of numbered JPEG pictures (frame animations) is copied as it is.
    void BuildFrameFolder(const std::string& folder) {
        // FilesIn's ".jpg" match means .jpeg files are not picked up.
        for (const SourceFile& f : FilesIn(folder, ".jpg")) {
            Digest d = Start("frames");
            AddFiles(d, {f});
            Output(folder + "/" + f.path.filename().string(), d.Hex(), [&](const fs::path& target) {
                auto bytes = ReadWholeFile(f.path);
                // A JPEG file begins with the bytes FF D8. Anything else is rejected before it is
                // copied.
                if (!bytes || bytes->size() < 2 || (*bytes)[0] != 0xFF || (*bytes)[1] != 0xD8) {
                    Error(f.path, 0, bytes ? "not a JPEG file" : "cannot read");
                    return false;
                }
                return Write(target, *bytes);
            });
        }
    }

    // Files that an earlier build made and this one no longer makes (a deleted picture, pictures
    // moved from the loose folder into the archive) go, so the engine cannot find them.
    // ".velt-source": the source tree's absolute path, so that `velt` can compile the scripts
    // again for a reload. Written only when it changes.
    void NoteSourceTree() {
        std::error_code ec;
        // lexically_normal removes "." and ".." parts, so the same tree always gives the same
        // text.
        const fs::path tree = fs::absolute(src_, ec).lexically_normal();
        if (ec) return;
        const std::string text = tree.string() + "\n";
        const fs::path note = out_ / ".velt-source";
        auto before = ReadWholeFile(note);
        // Equal text leaves the file alone. The result of the write below is not checked.
        if (before && AsText(*before) == text) return;
        WriteFileAtomically(note, std::span<const uint8_t>(
                                      reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }

    void RemoveStaleOutputs() {
        // Only paths recorded by an earlier build are candidates, so files the user put in the
        // output folder by hand are never removed.
        for (const auto& [rel, digest] : old_.outputs()) {
            if (produced_.count(rel)) continue;
            // The state file could have been edited: only paths inside the output folder.
            if (!SplitGamePath(rel) || rel.find('\\') != std::string::npos) continue;
            std::error_code ec;
            // A failed removal is silently ignored.
            fs::remove(out_ / rel, ec);
        }
    }

    fs::path src_, out_;
    bool all_;
    // False means pictures go into vt_gra.vlt unless build.txt or --pictures selects the folder.
    bool loosePictures_ = false;
    // Set only by build.txt. When false, script sources are taken as Shift_JIS bytes without any
    // check.
    bool utf8Scripts_ = false;
    std::vector<uint8_t> config_;
    // old_ is what was loaded, now_ is what will be saved. An output that is neither kept nor made
    // is missing from now_.
    BuildState old_, now_;
    // Every path handed to Output in this build, whether or not it was made successfully.
    std::set<std::string> produced_;
    int errors_ = 0, made_ = 0, kept_ = 0;
};

}  // namespace

int RunBuild(const Args& args) {
    std::vector<std::string> positional;
    bool all = false;
    std::optional<bool> loosePictures;
    // Options and the two folders may come in any order.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--all") {
            all = true;
        } else if (args[i] == "--pictures" && i + 1 < args.size()) {
            const std::string& v = args[++i];
            if (v != "archive" && v != "folder") return Usage(kBuildUsage);
            loosePictures = v == "folder";
        } else if (args[i].starts_with("-")) {
            return Usage(kBuildUsage);
        } else {
            positional.push_back(args[i]);
        }
    }
    // Exactly the source and output folders must be given, in that order.
    if (positional.size() != 2) return Usage(kBuildUsage);
    return Builder(positional[0], positional[1], all).Run(loosePictures);
}

}  // namespace velt::tool
