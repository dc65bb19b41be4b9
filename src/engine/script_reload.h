// Script reload for makers: the game's ".S" sources are compiled again and every script whose
// compiled form changed replaces the one from the script archive for the rest of the run. The
// script that is running goes on at the same source line when that line still has a record, else
// at its start; variables, the scene and the sound stay as they are.
//
// The sources are those of a folder given with `--scripts`, or of the tree `velt-tool build` made
// the game folder from (it notes the tree in the game folder's ".velt-source"); the engine
// follows that note only for the debugger, never in a player's run. Only ".S" files
// lying directly in that folder are read (links that lead out of it are passed over), and
// nothing in the game folder is written: `velt-tool build` makes the change lasting.
//
// Limits: a reloaded script keeps the read-flag numbers of its archive entry, and a choice block
// that is open while its script is replaced keeps the end it had.
#pragma once

#include <filesystem>
#include <string>

namespace velt {

class Engine;

inline constexpr const char* kBuildSourceNote = ".velt-source";

class ScriptReloader {
  public:
    // `scriptsDir`: the tree or its "scripts" folder; empty: the one noted in the game folder.
    ScriptReloader(Engine& engine, const std::filesystem::path& scriptsDir);

    // The folder whose ".S" files are compiled; empty when none is known.
    const std::filesystem::path& scriptsFolder() const { return scripts_; }

    // Compiles, replaces the changed scripts and places the running script again. The report
    // names the scripts replaced and where the script goes on, or the compile errors
    // ("FILE:LINE: message", nothing replaced then). False when nothing could be reloaded.
    bool Reload(std::string* report);

  private:
    Engine& engine_;
    std::filesystem::path tree_;     // the source tree (build.txt lives there)
    std::filesystem::path scripts_;  // its scripts
};

}  // namespace velt
