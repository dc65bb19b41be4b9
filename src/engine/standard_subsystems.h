// The engine's own subsystems. Each part lives in its own file: it creates its subsystem,
// installs it into the Engine, registers the script commands it owns and, when it needs the
// game's archives, adds a game-data hook.
#pragma once

namespace velt {

class Engine;

void InstallStandardSubsystems(Engine& engine);

void InstallScenePart(Engine& engine);    // layers, transitions and the scene commands
void InstallSoundPart(Engine& engine);    // channels, voices, music and the sound commands
void InstallTextPart(Engine& engine);     // glyphs, message text, the message window and its commands
void InstallChoicesPart(Engine& engine);  // choices and click maps
void InstallSavePart(Engine& engine);     // save and load, confirmations, title, system commands

}  // namespace velt
