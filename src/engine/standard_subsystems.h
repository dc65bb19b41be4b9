// The engine's own subsystems. Each part lives in its own file: it creates its subsystem,
// installs it into the Engine, enters it in the Engine's standard parts and registers the script
// commands it owns with the part bound.
#pragma once

#include "text/glyph_system.h"

namespace velt {

class Engine;

void InstallStandardSubsystems(Engine& engine);

void InstallScenePart(Engine& engine);  // layers, transitions and the scene commands
void InstallSoundPart(Engine& engine);  // channels, voices, music and the sound commands
void InstallTextPart(Engine& engine);   // glyphs, message text, the message window and its commands
void InstallChoicesPart(Engine& engine);  // choices and click maps
void InstallSavePart(Engine& engine);     // save and load, confirmations, title, system commands
void InstallBacklogPart(Engine& engine);  // the backlog's list and rewind views
void InstallConfigPart(Engine& engine);   // the configuration screen and CONFIG
void InstallViewerPart(Engine& engine);   // the gallery viewer and the seen-picture records
void InstallRollPart(Engine& engine);     // the staff roll (ROLLMODE) of game mode 7
// The selection tree (game mode 9) and the SELTREE command.
void InstallSelectionTreePart(Engine& engine);
// The battle mini-game (game mode 4) and the MAP command.
void InstallBattlePart(Engine& engine);

// The start-up stages of the parts. Engine::RunStartup calls them by name, in this order, each
// at its step of the start-up sequence; each does nothing when its part is not installed.
void SoundStartOutput(Engine& engine);     // the engine's own sound output, before the archives
void SoundOnArchivesOpen(Engine& engine);  // the archives and the loader the sound reads from
void SoundOnLayoutRead(Engine& engine);    // volume rows and voice filters of the system layout
void TextOnLayoutRead(Engine& engine);     // the gaiji pictures the system layout names
void TextSetUpWindow(Engine& engine);      // the window's pictures; the window drawn by the scene
void ChoicesSetUpWindow(Engine& engine);   // choices and click maps drawn by the scene
void TextPrepareFonts(Engine& engine);     // the glyphs, from the font set file or rendered anew
void ViewerOnStartup(Engine& engine);      // the gallery from "_view"

// The message font as the settings choose it (the configuration screen changes the face and bold).
FontChoice FontChoiceFor(Engine& engine);

}  // namespace velt
