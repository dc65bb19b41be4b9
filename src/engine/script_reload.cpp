/*
 * Finds the source tree once, at construction. Each Reload then reads every ".S" file lying
 * directly in the scripts folder, converting UTF-8 sources to Shift_JIS when build.txt asks for
 * it. It compiles all of them with the "_DEF" lines as global defines and keeps only the scripts
 * whose container differs byte for byte from what the runner would load now. Nothing is replaced
 * unless every script compiled. Call-level return positions are remapped through the old code
 * before the runner swaps the containers, and then the running slots are moved to the first record
 * of their old line.
 */
#include "engine/script_reload.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

#include "base/encoding.h"
#include "base/file_io.h"
#include "base/sjis.h"
#include "engine/engine.h"
#include "engine/script_runner.h"
#include "script/compiler.h"
#include "script/container.h"
#include "script/records.h"
#include "script/variables.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

// Strips C-locale whitespace from both ends, e.g. "  key = v \r" gives "key = v".
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The view borrows the vector's bytes without copying and is valid only while the vector lives.
std::string_view AsText(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// build.txt's `script_encoding = utf-8`.
bool Utf8Sources(const fs::path& tree) {
    // With no build.txt the sources are read as Shift_JIS.
    auto bytes = ReadWholeFile(tree / "build.txt");
    if (!bytes) return false;
    for (const std::string& raw : SplitSourceLines(AsText(*bytes))) {
        const std::string line = Trim(raw);
        const size_t eq = line.find('=');
        // Blank lines, '#' comments and lines without '=' are skipped.
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        // The first script_encoding line decides, and only its value is case-folded: " UTF-8 "
        // counts, "utf8" does not.
        if (Trim(line.substr(0, eq)) == "script_encoding")
            return Lower(Trim(line.substr(eq + 1))) == "utf-8";
    }
    return false;
}

struct Source {
    std::string name;  // Shift_JIS, upper case
    fs::path path;
    std::vector<std::string> lines;  // Shift_JIS
};

// The line of the record at `position`; nullopt when no record starts there.
std::optional<uint16_t> LineAt(std::span<const uint8_t> code, uint32_t position) {
    Record r;
    // Fails when `position` is not the start of a readable record, e.g. an offset past the end of
    // the code.
    if (ReadRecord(code, position, r) != RecordStatus::kOk) return std::nullopt;
    return r.line;
}

// The first record of `line`; nullopt when the line has none.
std::optional<uint32_t> FirstRecordOf(std::span<const uint8_t> code, uint16_t line) {
    RecordWalker walker(code);
    Record r;
    // The first match in walk order, so a line with several records gives its earliest.
    while (walker.Next(r))
        if (r.line == line) return r.offset;
    return std::nullopt;
}

}  // namespace

ScriptReloader::ScriptReloader(Engine& engine, const fs::path& scriptsDir) : engine_(engine) {
    std::error_code ec;
    fs::path tree = scriptsDir;
    // If no tree can be found, scripts_ stays empty and Reload reports that no source folder is
    // known.
    if (tree.empty()) {
        // The tree `velt-tool build` noted when it made the game folder.
        auto note = ReadWholeFile(engine.settings().gameFolder / kBuildSourceNote);
        if (!note) return;
        tree = fs::path(Trim(AsText(*note)));
        if (tree.empty()) return;
    }
    // A path holding a "scripts" folder is the tree. Otherwise the path itself is the scripts
    // folder, and its parent is where build.txt is looked for.
    if (fs::is_directory(tree / "scripts", ec)) {
        tree_ = tree;
        scripts_ = tree / "scripts";
    } else if (fs::is_directory(tree, ec)) {
        scripts_ = tree;
        tree_ = tree.parent_path();
    }
}

bool ScriptReloader::Reload(std::string* report) {
    auto say = [&](const std::string& text) {
        if (report) *report += text + "\n";
    };
    ScriptRunner* runner = engine_.parts().runner;
    // `say(...), false` evaluates to false, so each failure both reports and returns.
    if (!runner) return say("reload: no script is running"), false;
    if (scripts_.empty())
        return say("reload: no source folder is known (give --scripts SRC_DIR)"), false;

    // Only ".S" files that really lie in the folder; a link that leads elsewhere is passed over.
    std::error_code ec;
    // Resolved so that the parent comparison below compares real paths.
    const fs::path folder = fs::canonical(scripts_, ec);
    if (ec) return say("reload: cannot open " + scripts_.string()), false;
    const bool utf8 = Utf8Sources(tree_);
    std::vector<Source> sources;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        // The extension is compared case-folded, so "A.S" and "a.s" both count.
        if (Lower(e.path().extension().string()) != ".s" || !e.is_regular_file(ec)) continue;
        const fs::path real = fs::canonical(e.path(), ec);
        // A link resolving outside the folder has another parent and is skipped, as is any entry
        // canonical cannot resolve.
        if (ec || real.parent_path() != folder) continue;
        auto bytes = ReadWholeFile(real);
        auto name = FromUtf8(e.path().stem().string());
        // One unreadable file or unconvertible file name aborts the reload before anything is
        // compiled.
        if (!bytes || !name) {
            say(e.path().string() + ": cannot read");
            return false;
        }
        Source s{SjisUpper(*name), e.path(), {}};
        std::string_view text = AsText(*bytes);
        if (utf8 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        s.lines = SplitSourceLines(text);
        if (utf8) {
            for (size_t i = 0; i < s.lines.size(); ++i) {
                auto sjis = FromUtf8(s.lines[i]);
                if (!sjis) {
                    // Line numbers in the message count from 1.
                    say(e.path().string() + ":" + std::to_string(i + 1) +
                        ": not UTF-8, or a character Shift_JIS cannot hold");
                    return false;
                }
                s.lines[i] = std::move(*sjis);
            }
        }
        sources.push_back(std::move(s));
    }
    if (ec) return say("reload: cannot list " + scripts_.string()), false;
    // Name order makes compile and error report order independent of the directory listing.
    std::sort(sources.begin(), sources.end(),
              [](const Source& a, const Source& b) { return a.name < b.name; });

    const InstallationSettings& settings = engine_.settings();
    CompileOptions options;
    options.pageWaitMode = settings.pageWaitMode;
    options.nameBracketMode = settings.nameBracketMode;
    ScriptCatalogue none;
    // Compiled with the installation's page-wait and name-bracket modes, since the result is
    // compared byte for byte with the loaded container.
    ScriptCompiler compiler(none, options);
    std::vector<std::string> defines;
    for (const Source& s : sources)
        if (s.name == "_DEF") defines = s.lines;
    compiler.SetGlobalDefines(defines);
    std::map<std::string, std::vector<uint8_t>> changed;
    std::map<std::string, std::vector<uint8_t>> before;
    std::map<std::string, fs::path> paths;
    for (const Source& s : sources) {
        // Every script is compiled even after errors, so the report lists all of them.
        std::vector<uint8_t> compiled = WriteContainer(compiler.CompileLines(s.name, s.lines));
        paths[s.name] = s.path;
        std::vector<uint8_t> current = runner->CurrentContainer(s.name);
        // Identical output leaves the script out of `changed`, and it keeps whatever container it
        // has now.
        if (current == compiled) continue;
        before[s.name] = std::move(current);
        changed[s.name] = std::move(compiled);
    }
    // An error in any one script blocks replacing every script, even those that compiled.
    if (!compiler.errors().empty()) {
        for (const CompileError& e : compiler.errors())
            say(paths[e.script].string() + ":" + std::to_string(e.line + 1) + ": " +
                SjisToUtf8Lossy(e.message));
        say("reload: nothing was replaced");
        return false;
    }
    if (changed.empty()) {
        say("reload: no script changed");
        return true;
    }

    // The old code of a replaced script, for finding the lines that positions stood at.
    auto oldCode = [&](const std::string& name) -> std::optional<CompiledScript> {
        CompiledScript script;
        // nullopt when the old container cannot be read, and that call level is then left
        // untouched.
        if (!ReadContainer(before[name], script).ok) return std::nullopt;
        return script;
    };
    ScriptInterpreter& interp = runner->core();
    // Each call level stores its return point as an offset into the old code, which would point
    // into unrelated bytes after the swap.
    for (int level = 0; level < interp.callDepth(); ++level) {
        CallLevel& c = interp.callLevel(level);
        if (!changed.count(c.script)) continue;
        CompiledScript fresh;
        std::optional<CompiledScript> old = oldCode(c.script);
        if (!old || !ReadContainer(changed[c.script], fresh).ok) continue;
        // The caller goes on after its call record, found again by its line.
        RecordWalker walker(old->code);
        Record r;
        std::optional<uint16_t> line;
        while (walker.Next(r))
            if (r.next == c.returnPosition) line = r.line;
        // Reset first, so a level whose line cannot be found returns to the start of the script.
        c.returnPosition = 0;
        if (!line) continue;
        RecordWalker again(fresh.code);
        while (again.Next(r))
            if (r.line == *line) c.returnPosition = r.next;
    }

    // The map iterates by name, so the report lists the scripts alphabetically.
    for (auto& [name, container] : changed) {
        say("reloaded " + SjisToUtf8Lossy(name));
        runner->ReplaceScript(name, container);
    }

    // The running script goes on at the same line, or at its start when the line is gone.
    const bool subScript = engine_.vars().S(sword::kSubScriptFlag) != 0;
    for (int n : {kScenarioSlot, kSubScriptSlot}) {
        if (n == kSubScriptSlot && !subScript) continue;
        ScriptSlot& slot = interp.slot(n);
        if (!changed.count(slot.name)) continue;
        // The line is read from the old code, before the slot's script is swapped.
        const std::optional<uint16_t> line = LineAt(slot.script.code, slot.position);
        CompiledScript fresh;
        if (!ReadContainer(changed[slot.name], fresh).ok) continue;
        slot.script = std::move(fresh);
        const std::optional<uint32_t> at =
            line ? FirstRecordOf(slot.script.code, *line) : std::nullopt;
        // Position 0 is the start, used when the line has no record now or the old position was
        // not a record start.
        slot.position = at.value_or(0);
        const std::string shown = SjisToUtf8Lossy(slot.name);
        if (at)
            say("going on at " + shown + ":" + std::to_string(*line + 1));
        else
            say("going on at the start of " + shown);
    }
    return true;
}

}  // namespace velt
