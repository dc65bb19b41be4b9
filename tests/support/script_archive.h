// Script archives for tests that make a game folder: compiled in memory from source lines, or
// with velt-tool from a folder of ".S" files as a maker would.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_writer.h"
#include "script/compiler.h"
#include "script/container.h"

namespace velt::testing_support {

// `scripts` is any range of (name, source lines) pairs; one catalogue serves them all, as in a
// real compile.
template <class Scripts>
std::optional<std::vector<uint8_t>> CompileScriptArchive(const Scripts& scripts) {
    ScriptCatalogue catalogue;
    ScriptCompiler compiler(catalogue);
    std::vector<ArchiveEntryInput> entries;
    for (const auto& [name, lines] : scripts)
        entries.push_back({name, WriteContainer(compiler.CompileLines(name, lines))});
    return BuildArchive(ArchiveKind::kScripts, entries);
}

// Runs `velt-tool compile` on `sourceDir` into `archive`; empty on success, else the command line
// (for the failure message).
inline std::string CompileWithTool(const std::string& toolPath,
                                   const std::filesystem::path& sourceDir,
                                   const std::filesystem::path& archive) {
    const std::string cmd =
        toolPath + " compile " + sourceDir.string() + " --archive " + archive.string();
    return std::system(cmd.c_str()) == 0 ? std::string() : cmd;
}

}  // namespace velt::testing_support
