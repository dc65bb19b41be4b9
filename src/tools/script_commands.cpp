// velt-tool compile and disasm: ".S" sources into compiled scripts (files or a script archive),
// and compiled scripts back into a readable listing.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_index.h"
#include "archive/archive_writer.h"
#include "base/encoding.h"
#include "base/fields.h"
#include "base/file_io.h"
#include "base/sjis.h"
#include "game/installation_settings.h"
#include "script/command_table.h"
#include "script/compiler.h"
#include "script/container.h"
#include "tools/commands.h"

namespace velt::tool {
namespace {

constexpr const char* kCompileUsage =
    "velt-tool compile SRC_DIR OUT_DIR [--all] [OPTIONS]\n"
    "       velt-tool compile SRC_DIR --archive OUT.vlt [OPTIONS]\n"
    "options: --page-wait-mode 0|1|2  --name-brackets 0|1|2  --config _CONFIG.VLT";
constexpr const char* kDisasmUsage = "velt-tool disasm FILE.CMP | ARCHIVE.vlt:NAME";

// One read-flag number per script line; the read-text table holds this many.
constexpr int64_t kReadFlagCount = 524288;

// An empty archive path means directory mode, where out is set; otherwise out stays empty. The two
// optional modes override the config file only when given.
struct CompileArgs {
    std::filesystem::path source;
    std::filesystem::path out;
    std::filesystem::path archive;
    std::filesystem::path config;
    bool all = false;
    std::optional<int> pageWaitMode;
    std::optional<int> nameBracketMode;
};

// Only a single digit 0 to 2 is accepted; "10", "" or "-1" fail and leave mode untouched.
bool ParseMode(const std::string& text, std::optional<int>& mode) {
    if (text.size() != 1 || text[0] < '0' || text[0] > '2') return false;
    mode = text[0] - '0';
    return true;
}

// Options may appear anywhere among the positionals. Unknown "--" options, an option without a
// value, a bad mode or the wrong number of positionals all give nullopt, which RunCompile turns
// into usage text.
std::optional<CompileArgs> ParseCompileArgs(const Args& args) {
    CompileArgs a;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> const std::string* {
            // Advancing i here makes the outer loop step past the consumed value instead of
            // reading it as a positional; null when the option is the last argument.
            return i + 1 < args.size() ? &args[++i] : nullptr;
        };
        if (arg == "--all") {
            a.all = true;
        } else if (arg == "--archive" || arg == "--config" || arg == "--page-wait-mode" ||
                   arg == "--name-brackets") {
            const std::string* v = value();
            if (!v) return std::nullopt;
            // A repeated option keeps its last value.
            if (arg == "--archive") a.archive = *v;
            if (arg == "--config") a.config = *v;
            if (arg == "--page-wait-mode" && !ParseMode(*v, a.pageWaitMode)) return std::nullopt;
            if (arg == "--name-brackets" && !ParseMode(*v, a.nameBracketMode)) return std::nullopt;
        } else if (arg.starts_with("--")) {
            return std::nullopt;
        } else {
            positional.push_back(arg);
        }
    }
    // Archive mode takes SRC_DIR alone; directory mode takes SRC_DIR OUT_DIR, so "compile src out
    // --all" is two positionals.
    const size_t want = a.archive.empty() ? 2 : 1;
    if (positional.size() != want) return std::nullopt;
    a.source = positional[0];
    if (want == 2) a.out = positional[1];
    return a;
}

// Compile errors as "FILE:LINE: message", with the line counted from 1 as editors do.
void PrintErrors(const ScriptCatalogue& catalogue, const std::vector<CompileError>& errors) {
    for (const auto& e : errors) {
        const ScriptCatalogue::Entry* entry = catalogue.Find(e.script);
        // When the catalogue has no entry for the script, its name is shown instead, converted
        // with SjisToUtf8Lossy.
        std::string file = entry ? entry->source.string() : SjisToUtf8Lossy(e.script);
        std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), e.line + 1,
                     SjisToUtf8Lossy(e.message).c_str());
    }
}

// Compiles every catalogue entry in catalogue order and packs those that succeed; failed scripts
// are left out while the rest are still written. Read-flag bases are handed out consecutively:
// scripts of 10 and 4 source lines get bases 0 and 11, and the next base is 16. The result is 1
// whenever any script failed, even though the archive was written.
int CompileToArchive(const CompileArgs& a, const ScriptCatalogue& catalogue,
                     ScriptCompiler& compiler) {
    std::vector<ArchiveEntryInput> entries;
    int64_t nextReadFlag = 0;
    for (const auto& entry : catalogue.entries()) {
        // A nonzero result means this script failed; its messages are printed with the others
        // after the loop.
        if (compiler.CompileSource(entry.name) != 0) continue;  // reported in errors()
        ArchiveEntryInput in;
        in.name = entry.name;
        in.data = WriteContainer(compiler.result());
        // Every line of a code script gets its own read-flag number; tables keep none. The
        // implicit END line after the last source line counts too.
        if (!compiler.result_is_table()) {
            // A base taken after the total has passed kReadFlagCount is never written, because the
            // check below then fails before the archive is built.
            in.readFlagBase = static_cast<int32_t>(nextReadFlag);
            nextReadFlag += int64_t{compiler.result().source_lines} + 1;
        }
        entries.push_back(std::move(in));
    }
    PrintErrors(catalogue, compiler.errors());
    // Errors are printed first, then the total is checked before anything is written; a total of
    // exactly 524288 is still allowed.
    if (nextReadFlag > kReadFlagCount) {
        return Fail("the scripts have " + std::to_string(nextReadFlag) +
                    " lines; read flags exist for " + std::to_string(kReadFlagCount));
    }
    std::string error;
    auto bytes = BuildArchive(ArchiveKind::kScripts, entries, &error);
    if (!bytes) return Fail(a.archive.string() + ": " + error);
    if (!WriteFileAtomically(a.archive, *bytes, &error))
        return Fail(a.archive.string() + ": " + error);
    // The archive is on disk at this point; the exit code only reports whether any script failed.
    return compiler.errors().empty() ? 0 : 1;
}

// Tries the script archive header and then the append archive header; the first that parses
// decides the kind. In an append archive only script records match, and only script archive
// entries are descrambled.
std::optional<std::vector<uint8_t>> ReadArchiveEntry(const std::filesystem::path& archive,
                                                     std::string_view name, std::string& error) {
    auto data = ReadWholeFile(archive);
    if (!data) {
        error = "cannot read " + archive.string();
        return std::nullopt;
    }
    // If the name is not valid UTF-8 its bytes are used as given; either way lookup is on the
    // upper-cased form.
    const std::string upper = SjisUpper(FromUtf8(name).value_or(std::string(name)));
    struct Kind {
        HeaderCheck check;
        bool scrambled;
        bool append;
    };
    const Kind kinds[] = {{ScriptArchiveCheck(), true, false}, {AppendArchiveCheck(), false, true}};
    for (const Kind& k : kinds) {
        auto index = ArchiveIndex::Parse(*data, data->size(), k.check);
        // The header does not match this kind, so the next kind is tried.
        if (!index) continue;
        int i = k.append ? index->FindOfKind(upper, kEntryScript) : index->Find(upper);
        // Once a header has parsed, a missing name is final and the other kind is not tried.
        if (i < 0) {
            error = "no script " + std::string(name) + " in " + archive.string();
            return std::nullopt;
        }
        // Checked before slicing, so offset and size stay inside data and the iterator range
        // cannot run past the buffer.
        if (!index->EntryInFile(static_cast<size_t>(i))) {
            error = "entry " + std::string(name) + " lies outside " + archive.string();
            return std::nullopt;
        }
        const ArchiveRecord& r = index->record(static_cast<size_t>(i));
        std::vector<uint8_t> entry(data->begin() + r.offset, data->begin() + r.offset + r.size);
        if (k.scrambled) DescrambleScript(entry);
        return entry;
    }
    error = archive.string() + " is not a script or append archive";
    return std::nullopt;
}

}  // namespace

// Settings read from --config give the defaults, and the command-line modes are applied after them
// so they win.
int RunCompile(const Args& args) {
    auto a = ParseCompileArgs(args);
    if (!a) return Usage(kCompileUsage);

    CompileOptions options;
    if (!a->config.empty()) {
        auto bytes = ReadWholeFile(a->config);
        if (!bytes) return Fail("cannot read " + a->config.string());
        InstallationSettings settings = DecodeInstallationSettings(*bytes);
        options.pageWaitMode = settings.pageWaitMode;
        options.nameBracketMode = settings.nameBracketMode;
    }
    if (a->pageWaitMode) options.pageWaitMode = *a->pageWaitMode;
    if (a->nameBracketMode) options.nameBracketMode = *a->nameBracketMode;

    ScriptCatalogue catalogue;
    std::string error;
    if (!ScriptCatalogue::FromFolder(a->source, catalogue, &error)) return Fail(error);
    ScriptCompiler compiler(catalogue, options);
    // Archive mode compiles every script through CompileSource; --all affects only directory mode.
    if (!a->archive.empty()) return CompileToArchive(*a, catalogue, compiler);

    std::error_code ec;
    // The error code is not checked because is_directory below catches both a failed create and an
    // existing path that is not a folder.
    std::filesystem::create_directories(a->out, ec);
    if (!std::filesystem::is_directory(a->out)) return Fail("cannot create " + a->out.string());
    // --all recompiles every script; otherwise CompileMode::kIfStale is passed.
    const CompileMode mode = a->all ? CompileMode::kAlways : CompileMode::kIfStale;
    // An up-to-date script is skipped; unreadable sources and compile errors land in errors().
    for (const auto& entry : catalogue.entries()) compiler.CompileScript(entry.name, mode, a->out);
    PrintErrors(catalogue, compiler.errors());
    return compiler.errors().empty() ? 0 : 1;
}

int RunDisasm(const Args& args) {
    if (args.size() != 1) return Usage(kDisasmUsage);
    const std::string& target = args[0];
    std::optional<std::vector<uint8_t>> bytes;
    std::string error;
    size_t colon = target.rfind(':');
    // An existing file wins even if its path holds a colon; otherwise the split is at the last
    // colon, so "data/vt_scr.vlt:_START" reads entry "_START" from "data/vt_scr.vlt".
    if (std::filesystem::is_regular_file(target) || colon == std::string::npos) {
        bytes = ReadWholeFile(target);
        if (!bytes) return Fail("cannot read " + target);
    } else {
        bytes = ReadArchiveEntry(target.substr(0, colon),
                                 std::string_view(target).substr(colon + 1), error);
        if (!bytes) return Fail(error);
    }
    CompiledScript script;
    ContainerReadResult read = ReadContainer(*bytes, script);
    if (!read.ok) return Fail(target + ": " + read.error);
    // The disassembly is passed through SjisToUtf8Lossy before being written to stdout.
    std::string listing = SjisToUtf8Lossy(Disassemble(script));
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    return 0;
}

}  // namespace velt::tool
