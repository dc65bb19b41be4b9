// A script archive compiled from source lines in memory, for tests that make a game folder.
#pragma once

#include <cstdint>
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

}  // namespace velt::testing_support
