// The script commands of the sound part: CV, SE, SELOOP, SEOFF, LPSEFI, LPSEFO, LPSEXF, MUSIC,
// BGCV, MULTI and SYNC.
#pragma once

namespace velt {

class CommandRegistry;
class Sound;

void RegisterSoundCommands(CommandRegistry& commands, Sound& sound);

}  // namespace velt
