// The script commands of the sound part: CV, SE, SELOOP, SEOFF, LPSEFI, LPSEFO, LPSEXF, MUSIC,
// BGCV, MULTI and SYNC.
#pragma once

namespace velt {

class CommandRegistry;

void RegisterSoundCommands(CommandRegistry& commands);

}  // namespace velt
